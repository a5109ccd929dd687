#!/usr/bin/env python3
"""project-setup at twice the scale on a 1600x1000 screen, in a private Xvfb.

The setup window must lie within the screen, be resizable, and show OK, Apply and Cancel; a click
on Cancel (where the window says it is) must end the program. Waits only for windows and the
program's exit, each with a deadline.
"""

import argparse
import os
import re
import shutil
import sys

from project_setup_e2e import SKIP, Failure, MAIN, Session, wait_for

SCREEN = (1600, 1000)
SCALE = 2


def run(session):
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    shell = dict(line.split("=", 1) for line in
                 session.xdotool("getwindowgeometry", "--shell", main).splitlines())
    x, y, w, h = (int(shell[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    if x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
        raise Failure("the window %dx%d at %d,%d leaves the %dx%d screen" %
                      (w, h, x, y, SCREEN[0], SCREEN[1]))
    if (page["w"] * SCALE, page["h"] * SCALE) != (w, h):
        raise Failure("not at scale %d: the window is %dx%d, %dx%d on the screen" %
                      (SCALE, page["w"], page["h"], w, h))
    for name in ("ok", "apply", "cancel", "editDirectives"):
        b = session.find(page, name=name)
        if b["x"] < 0 or b["y"] < 0 or b["x"] + b["w"] > page["w"] or b["y"] + b["h"] > page["h"]:
            raise Failure("%s lies outside the window: %r" % (name, b))
    hints = session.xprop(main, "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    if minimum and (int(minimum[1]) > SCREEN[0] or int(minimum[2]) > SCREEN[1]):
        raise Failure("the window cannot shrink to the screen: " + hints)
    if maximum and minimum and maximum.groups() == minimum.groups():
        raise Failure("the window is not resizable: " + hints)

    cancel = session.find(page, name="cancel")
    session.xdotool("mousemove", "--window", main, "--sync",
                    str((cancel["x"] + cancel["w"] // 2) * SCALE),
                    str((cancel["y"] + cancel["h"] // 2) * SCALE), "click", "1")
    wait_for("project-setup to exit", lambda: session.app.poll() is not None)
    if session.app.returncode != 0:
        raise Failure("project-setup exited with %d" % session.app.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xprop"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    session = Session(args, screen="%dx%dx24" % SCREEN, env={"QT_SCALE_FACTOR": str(SCALE)})
    failed = True
    try:
        run(session)
        failed = False
        print("project-setup at scale %d: passed" % SCALE)
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
