#!/usr/bin/env python3
"""project-setup's level files against other writers and file system limits, end to end.

Two hosts on one project, each in its own Xvfb: both add a part table file and the second also
sets an option; the second's Apply asks about its ppt in the conflict box, where it takes the
first's (whose text stays byte for byte), and saves the option. Then a host under a file size limit: its Apply fails with "File too large",
the host lives on with its edits, and neither the project file nor a temporary file changes.
Waits only for windows, files and log lines, each with a deadline.
"""

import argparse
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import MAIN, SKIP, Failure, Session, read, wait_for  # noqa: E402

ADD = "Add Physical Part Table"
OPTION = "Perform Case Sensitive Row Match"


def applied(line):
    return line.startswith("WriteToCPM returned ")


def notice(line):
    return line.startswith("change notice MSG_SET_MODIFIED: wParam 1, lParam 0")


def add_file(session, main, page, path, notices):
    session.click(main, session.find(page, action="Command24136"))
    dialog = session.window(ADD)
    dialog_map = session.widget_map(ADD)
    session.type_into(dialog, dialog_map, '"' + path + '"')
    session.click(dialog, session.find(dialog_map, text="&OK"))
    session.wait_log("the change notice of adding " + path, notice, count=notices)


def saving_failed_box(session):
    """Waits for the "Saving failed" box, closes it; the text it showed."""
    box = session.window("Saving failed")
    box_map = session.widget_map("Saving failed")
    shown = " ".join(w.get("text", "") for w in box_map["widgets"])
    session.click(box, session.find_ok(box_map))
    return shown


def second_bar(session):
    """The newest widget map line of the main window, when it shows the bar above the page."""
    session.check_app_running()
    entries = [json.loads(line) for line in read(session.map).splitlines()]
    entries = [e for e in entries if e["title"] == MAIN]
    if entries and any(w.get("name") == "reloadBar" for w in entries[-1]["widgets"]):
        session.map_lines_seen = len(read(session.map).splitlines())
        return entries[-1]
    return None


def project_entries(session):
    return sorted(name for name in os.listdir(session.project))


def two_hosts(args):
    first, second = Session(args), Session(args)
    failed = True
    try:
        for session in (first, second):
            session.start_xvfb()
        first.start_app()
        second.start_app(demo=os.path.dirname(first.project))
        board = os.path.join(first.project, "board.cpm")
        shutil.copy(os.path.join(first.project, "lib", "extra.ptf"),
                    os.path.join(first.project, "lib", "other.ptf"))
        windows = [(s, s.window(MAIN), s.widget_map(MAIN)) for s in (first, second)]
        (_, main1, page1), (_, main2, page2) = windows
        for session in (first, second):
            session.wait_log("the loaded level files", lambda l: l.startswith("module "))
        entries = project_entries(first)

        add_file(first, main1, page1, os.path.join(first.project, "lib", "extra.ptf"), 1)
        first.click(main1, first.find(page1, name="apply"))
        first.wait_log("the first host's save",
                       lambda l: l.startswith("saved " + board + ": ppt"))
        theirs = read(board)
        # The second host sees the first's save: its bar comes above the page, which moves.
        page2 = wait_for("the second host's bar", lambda: second_bar(second))

        add_file(second, main2, page2, os.path.join(first.project, "lib", "other.ptf"), 1)
        second.click(main2, second.find(page2, text=OPTION))
        second.wait_log("the change notice of the option", notice, count=2)
        second.click(main2, second.find(page2, name="apply"))
        # The first host's ppt meets the second's: the second is asked, and takes theirs.
        box = second.window("Conflicting changes")
        box_map = second.widget_map("Conflicting changes")
        if second.find(box_map, name="conflictName0").get("text") != "GLOBAL.ppt (board.cpm)":
            raise Failure("the conflict box shows %r" % box_map["widgets"])
        second.wait_log("the conflict in the log",
                        lambda l: l.startswith("conflict: " + board + ": GLOBAL.ppt on disk "))
        second.click(box, second.find(box_map, name="takeTheirs0"))
        second.click(box, second.find(box_map, name="conflictAccept"))
        second.wait_log("the second host's save",
                        lambda l: l.startswith("saved " + board + ": match_case_sensitive_ptf"))
        expected = theirs.replace('match_case_sensitive_ptf = "OFF"',
                                  'match_case_sensitive_ptf = "ON"')
        if expected == theirs:
            raise Failure("the demo's board.cpm has no match_case_sensitive_ptf = \"OFF\"")
        wait_for("the option saved beside the first host's ppt", lambda: read(board) == expected)
        if '"./lib/extra.ptf"' not in theirs or "other.ptf" in read(board):
            raise Failure("board.cpm holds:\n" + read(board))
        if project_entries(first) != sorted(entries + []):
            raise Failure("the project directory holds %r" % project_entries(first))
        failed = False
    finally:
        second.close(failed)
        first.close(failed)


def file_size_limit(args):
    session = Session(args)
    failed = True
    try:
        session.start_xvfb()
        demo = os.path.join(session.root, "demo")
        shutil.copytree(args.demo, demo)
        board = os.path.join(demo, "board", "board.cpm")
        with open(board, "a", encoding="utf-8") as f:
            f.write("# padding, so that the log and the widget map stay below the limit\n" +
                    "#" * 200000 + "\n")
        before = read(board)
        limit = len(before.encode()) + 8
        session.start_app(demo=demo, file_size_limit=limit)
        main = session.window(MAIN)
        page = session.widget_map(MAIN)
        entries = project_entries(session)
        add_file(session, main, page, os.path.join(session.project, "lib", "extra.ptf"), 1)
        session.click(main, session.find(page, name="apply"))
        shown = saving_failed_box(session)
        if "File too large" not in shown:
            raise Failure("the box shows: " + shown)
        session.wait_log("the failed save in the log",
                         lambda l: l.startswith("save failed: ") and "File too large" in l)
        session.check_app_running()
        if read(board) != before:
            raise Failure("board.cpm changed")
        if project_entries(session) != entries:
            raise Failure("the project directory holds %r" % project_entries(session))
        # The edits are still there: Apply tries again, and fails the same way.
        session.click(main, session.find(page, name="apply"))
        saving_failed_box(session)
        session.wait_log("the second failed save",
                         lambda l: l.startswith("save failed: ") and "File too large" in l, 2)
        failed = False
    finally:
        session.close(failed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    for name, case in (("two hosts on one project", two_hosts),
                       ("a file size limit", file_size_limit)):
        try:
            case(args)
        except Failure as failure:
            print("FAILED %s: %s" % (name, failure), file=sys.stderr)
            return 1
        print("passed:", name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
