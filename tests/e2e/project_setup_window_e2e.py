#!/usr/bin/env python3
"""The setup window in use, end to end in a private Xvfb, one case a run (--case):

  log      after Apply at scale 1, the log pane shows its last line;
  levels   with 300 part table files, the Levels view shows the ppt row's name and every column
           inside the window;
  tooltip  the tool tip of a part table entry with a long path is no wider than the screen;
  grow     a bigger window gives bigger lists, the options still below them;
  variables  the Levels view's Variables part lists $ZEL_INST_DIR with its value;
  expand   the "Show expanded paths" switch changes what the part table list shows, and not
           what Apply writes (the same bytes as with the switch off).

Reads the windows' state from the widget map, asking for it again (SIGUSR1) after an action.
Waits only for windows, files and map lines, each with a deadline.
"""

import argparse
import json
import os
import re
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import MAIN, SKIP, Failure, Session, read, wait_for  # noqa: E402

SCREEN = (1024, 768)
OPTION = "Perform Case Sensitive Row Match"


def current_map(session, title):
    """The widget map of `title` as the window is now."""
    session.map_lines_seen = len(read(session.map).splitlines())
    session.app.send_signal(signal.SIGUSR1)
    return session.widget_map(title)


def demo_with_ppt(session, entries):
    """A copy of the demo whose project level lists `entries` as its part table files."""
    demo = os.path.join(session.root, "demo")
    shutil.copytree(session.args.demo, demo)
    path = os.path.join(demo, "board", "board.cpm")
    text = read(path)
    listed = "ppt = [\n" + "".join("    %s,\n" % json.dumps(e) for e in entries) + "]\n"
    changed = re.sub(r"^ppt = \[.*?^\]\n", lambda _: listed, text, flags=re.S | re.M)
    if changed == text:
        raise Failure("the demo's board.cpm has no ppt list to replace")
    with open(path, "w", encoding="utf-8") as f:
        f.write(changed)
    return demo


def log_follows(session):
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    session.click(main, session.find(page, text=OPTION))
    session.wait_log("the change notice of the option",
                     lambda l: l.startswith("change notice MSG_SET_MODIFIED: wParam 1"))
    session.click(main, session.find(page, name="apply"))
    session.wait_log("the save", lambda l: l.startswith("saved "))
    last = session.log_lines()[-1]
    pane = session.find(current_map(session, MAIN), name="log")
    if pane.get("lastLine") != last:
        raise Failure("the pane ends with %r, the log with %r" % (pane.get("lastLine"), last))
    if not pane.get("endInView"):
        raise Failure("the log pane's last line %r is not in view" % last)


def levels_fit(session):
    folder = "./parts/" + "generated_tables_of_the_board_" * 2
    session.start_xvfb()
    session.start_app(demo=demo_with_ppt(
        session, ["%s/table_%03d.ptf" % (folder, i) for i in range(300)]))
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    session.click(main, session.find(page, name="levels"))
    session.window("Levels")
    levels = session.widget_map("Levels")
    if levels["w"] > SCREEN[0] or levels["h"] > SCREEN[1]:
        raise Failure("the Levels window %dx%d is larger than the screen" %
                      (levels["w"], levels["h"]))
    table = session.find(levels, name="levels")
    top, bottom = table["cellsY"], table["cellsY"] + table["cellsH"]
    left, right = table["cellsX"], table["cellsX"] + table["cellsW"]
    if right > levels["w"] or bottom > levels["h"]:
        raise Failure("the table's cells %r reach past the window %dx%d" %
                      ((left, top, right, bottom), levels["w"], levels["h"]))
    ppt = next((r for r in table["rows"] if r["text"] == "ppt"), None)
    if ppt is None:
        raise Failure("no ppt row in %r" % table["rows"])
    if ppt["labelY"] < top or ppt["labelY"] + ppt["labelH"] > bottom:
        raise Failure("the ppt row's name at %d..%d is outside the cells' %d..%d" %
                      (ppt["labelY"], ppt["labelY"] + ppt["labelH"], top, bottom))
    if ppt["h"] > table["cellsH"]:
        raise Failure("the ppt row is %d pixels high, the table shows %d" %
                      (ppt["h"], table["cellsH"]))
    for column in table["columns"]:
        if column["x"] < left or column["x"] + column["w"] > right:
            raise Failure("column %r at %d..%d is outside the cells' %d..%d" %
                          (column["text"], column["x"], column["x"] + column["w"], left, right))


def tooltip_fits(session):
    long_path = "/" + "d" * 40 + "/" + "p" * 300 + ".ptf"
    session.start_xvfb()
    session.start_app(demo=demo_with_ppt(session, [long_path, "./parts/passives.ptf"]))
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    lists = [w for w in page["widgets"] if w["class"] == "QListWidget" and w.get("items")]
    entries = next((w for w in lists if w["items"] and w["items"][0] == long_path), None)
    if entries is None:
        raise Failure("no list starts with the long path: %r" % lists)
    session.xdotool("windowfocus", "--sync", main)
    # Onto the first entry, then a step within it: the tool tip comes for a resting pointer.
    for dx in (30, 40):
        session.xdotool("mousemove", "--window", main, "--sync",
                        str(entries["x"] + dx), str(entries["y"] + 10))

    def tip():
        session.check_app_running()
        for line in read(session.map).splitlines():
            entry = json.loads(line)
            if entry["class"] == "QTipLabel" and "Not found" in entry.get("text", ""):
                return entry
        return None
    shown = wait_for("the entry's tool tip", tip)
    if shown["w"] > SCREEN[0]:
        raise Failure("the tool tip is %d pixels wide on a %d pixel screen" %
                      (shown["w"], SCREEN[0]))


LISTS = (24009, 24010, 24011)
OPTIONS = (24006, 24007, 24008)


def by_id(entry, control):
    return next(w for w in entry["widgets"] if w.get("id") == control)


def map_when(session, title, what, predicate):
    """Asks for the widget map of `title` until `predicate` holds for it."""
    def probe():
        entry = current_map(session, title)
        return entry if predicate(entry) else None
    return wait_for(what, probe)


def lists_grow(session):
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    before = session.widget_map(MAIN)
    size = (before["w"] + 300, before["h"] + 150)
    if size[0] > SCREEN[0] or size[1] > SCREEN[1]:
        raise Failure("the window %dx%d leaves no room to grow on the screen" %
                      (before["w"], before["h"]))
    session.xdotool("windowsize", "--sync", main, str(size[0]), str(size[1]))
    after = map_when(session, MAIN, "the window at %dx%d" % size,
                     lambda e: (e["w"], e["h"]) == size)
    lowest = 0
    for control in LISTS:
        old, new = by_id(before, control), by_id(after, control)
        if new["w"] < old["w"] + 250 or new["h"] <= old["h"] + 40:
            raise Failure("list %d went from %dx%d to %dx%d in a window 300x150 bigger" %
                          (control, old["w"], old["h"], new["w"], new["h"]))
        lowest = max(lowest, new["y"] + new["h"])
    for control in OPTIONS:
        box = by_id(after, control)
        if box["y"] < lowest:
            raise Failure("option %d at y %d is not below the lists (they end at %d)" %
                          (control, box["y"], lowest))


def levels_variables(session):
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    session.click(main, session.find(page, name="levels"))
    session.window("Levels")
    levels = session.widget_map("Levels")
    table = session.find(levels, name="variables")
    install = os.path.join(session.root, "demo", "install")
    rows = {row[0]: row for row in table["cells"]}
    if "$ZEL_INST_DIR" not in rows:
        raise Failure("the Variables part lists no $ZEL_INST_DIR: %r" % table["cells"])
    if rows["$ZEL_INST_DIR"][1] != install:
        raise Failure("$ZEL_INST_DIR is %r, the installation %r" %
                      (rows["$ZEL_INST_DIR"][1], install))
    if "board.cpm: ppt" not in rows["$ZEL_INST_DIR"][2]:
        raise Failure("$ZEL_INST_DIR is used in %r, not board.cpm's ppt" %
                      rows["$ZEL_INST_DIR"][2])


def remove_last_and_apply(session, expanded):
    """In a fresh run, with the switch turned on when `expanded`, removes the last part table
    file and applies; the project level file's bytes."""
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    stored = "$ZEL_INST_DIR/share/parts/standard.ptf"
    shown = os.path.join(session.root, "demo", "install", "share", "parts", "standard.ptf")
    if by_id(page, 24009)["items"][0] != stored:
        raise Failure("the list starts with %r, not %r" % (by_id(page, 24009)["items"][0], stored))
    if expanded:
        switch = session.find(page, name="expandPaths")
        if switch.get("checked"):
            raise Failure("the switch is on without --expand")
        session.click(main, switch)
        session.wait_log("the page made anew", lambda l: l == "page shown with values expanded")
        page = map_when(session, MAIN, "the expanded list",
                        lambda e: by_id(e, 24009)["items"][:1] == [shown])
    session.click(main, by_id(page, 24009))
    session.xdotool("windowfocus", "--sync", main)
    session.xdotool("key", "End")
    page = map_when(session, MAIN, "the last entry current", lambda e: True)
    session.click(main, session.find(page, action="Command24137"))
    page = map_when(session, MAIN, "two part table files left",
                    lambda e: len(by_id(e, 24009)["items"]) == 2)
    if by_id(page, 24009)["items"][0] != (shown if expanded else stored):
        raise Failure("the list now starts with %r" % by_id(page, 24009)["items"][0])
    session.click(main, session.find(page, name="apply"))
    session.wait_log("the save", lambda l: l.startswith("saved "))
    with open(os.path.join(session.project, "board.cpm"), "rb") as f:
        return f.read()


def switch_keeps_writes(session):
    plain = Session(session.args, screen=session.screen)
    try:
        reference = remove_last_and_apply(plain, expanded=False)
        plain.close(False)
    except Failure:
        plain.close(True)
        raise
    written = remove_last_and_apply(session, expanded=True)
    if b"passives" in written or b"$ZEL_INST_DIR/share/parts/standard.ptf" not in written:
        raise Failure("board.cpm after the removal:\n%s" % written.decode())
    if written != reference:
        raise Failure("with the switch on, Apply wrote\n%s\nwith it off\n%s" %
                      (written.decode(), reference.decode()))


CASES = {"log": log_follows, "levels": levels_fit, "tooltip": tooltip_fits, "grow": lists_grow,
         "variables": levels_variables, "expand": switch_keeps_writes}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    session = Session(args, screen="%dx%dx24" % SCREEN)
    failed = True
    try:
        CASES[args.case](session)
        failed = False
        print("project-setup window, %s: passed" % args.case)
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
