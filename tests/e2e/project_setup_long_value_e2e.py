#!/usr/bin/env python3
"""project-setup on a project whose part table list holds a value of 10 MB, end to end in a
private Xvfb: the row shows the value's beginning and an ellipsis, and a move of the long entry
and Apply save it whole.

On a copy of the demo project, board.cpm gets one more ppt entry, a path of 10 MB on its own
line. The page's list shows it shortened; moving it up a row (Alt+Up) and Apply saves board.cpm
with the two lines swapped and nothing else changed, the long value byte for byte. Waits only for
windows, files and log lines, each with a deadline.
"""

import argparse
import os
import shutil
import sys
import tomllib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import MAIN, SKIP, Failure, Session, read, wait_for  # noqa: E402

ELLIPSIS = "\u2026"
SHOWN_MOST = 4000  # bytes of a long entry the row shows


def run(session, args):
    session.start_xvfb()
    demo = os.path.join(session.root, "demo")
    shutil.copytree(args.demo, demo)
    board = os.path.join(demo, "board", "board.cpm")
    text = read(board)
    entries = tomllib.loads(text)["GLOBAL"]["ppt"]
    long_value = "./parts/" + "long_part_table_name_" * (10 * 1024 * 1024 // 21) + ".ptf"
    last = '"' + entries[-1] + '"'
    lines = text.splitlines(keepends=True)
    at = next((i for i, line in enumerate(lines) if line.lstrip().startswith(last)), None)
    if at is None:
        raise Failure("the demo's board.cpm does not list ppt one entry a line:\n" + text)
    indent = lines[at][:len(lines[at]) - len(lines[at].lstrip())]
    lines.insert(at + 1, indent + '"' + long_value + '",\n')
    if not lines[at].rstrip().split("#")[0].rstrip().endswith(","):
        raise Failure("the demo's last ppt entry has no comma: %r" % lines[at])
    original = "".join(lines)
    with open(board, "w") as f:
        f.write(original)
    if tomllib.loads(original)["GLOBAL"]["ppt"] != entries + [long_value]:
        raise Failure("the long entry did not go into board.cpm's ppt list")

    session.start_app(demo=demo, options=["--expand"])
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    lists = [w for w in page["widgets"]
             if w["class"] == "QListWidget" and len(w.get("items", [])) == len(entries) + 1]
    if len(lists) != 1:
        raise Failure("no list with the %d ppt entries: %r" % (
            len(entries) + 1, [len(w.get("items", [])) for w in page["widgets"]
                               if w["class"] == "QListWidget"]))
    ppt_list = lists[0]
    shown = ppt_list["items"][-1]
    if not shown.endswith(ELLIPSIS) or len(shown.encode()) > SHOWN_MOST + 3 or \
            not long_value.startswith(shown[:-1]):
        raise Failure("the long entry shows as %r... (%d characters)" % (shown[:60], len(shown)))

    # Move the long entry up a row and Apply: the two lines swap, the long one whole.
    session.click(main, ppt_list)
    session.xdotool("windowfocus", main)
    session.xdotool("key", "End")
    session.xdotool("key", "alt+Up")
    session.wait_log("the change notice of the move",
                     lambda l: l.startswith("change notice MSG_SET_MODIFIED"))
    session.click(main, session.find(page, name="apply"))
    session.wait_log("the save of board.cpm", lambda l: l.startswith("saved " + board + ": ppt"))
    moved = entries[:-1] + [long_value, entries[-1]]
    wait_for("the moved list in board.cpm",
             lambda: tomllib.loads(read(board))["GLOBAL"]["ppt"] == moved)
    expected = lines[:]
    expected[at], expected[at + 1] = expected[at + 1], expected[at]
    if read(board) != "".join(expected):
        raise Failure("the move changed more than the order of two lines of board.cpm")

    session.click(main, session.find(page, name="cancel"))
    wait_for("project-setup to exit", lambda: session.app.poll() is not None)
    if session.app.returncode != 0:
        raise Failure("project-setup exited with %d" % session.app.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    session = Session(args)
    failed = True
    try:
        run(session, args)
        failed = False
        print("project-setup with a 10 MB value, end to end: passed")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
