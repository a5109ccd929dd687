#!/usr/bin/env python3
"""project-setup against another writer, end to end in Xvfb, driven by xdotool.

The conflict box: it appears again on a second and a third Apply, Cancel in it leaves every file
byte-identical, Keep mine writes mine and Take theirs shows theirs on the page and writes
nothing for that directive. Reload: an outside `config set` shows the bar above the page, and
its Reload (and then F5) shows the new value on the page. Closing with unapplied changes asks: Cancel keeps
the window, Discard leaves every file byte-identical, Apply saves. Waits only for windows, files
and log lines, each with a deadline.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import MAIN, SKIP, Failure, Session, read, wait_for  # noqa: E402

OPTION = "Perform Case Sensitive Row Match"
EXCLUDE = "Exclude Physical Part Table"
EXCLUDE_LIST = 24010
CONFLICTS = "Conflicting changes"
MATCH_LINE = 'match_case_sensitive_ptf = "OFF"'
THEIR_MATCH_LINE = "match_case_sensitive_ptf = 'OFF'  # theirs"


def notice(line):
    return line.startswith("change notice MSG_SET_MODIFIED: wParam 1, lParam 0")


def main_map(session, what, predicate=lambda entry: True):
    """Waits for a new widget map line of the main window that satisfies `predicate`."""
    def probe():
        session.check_app_running()
        lines = read(session.map).splitlines()
        for index in range(session.map_lines_seen, len(lines)):
            entry = json.loads(lines[index])
            if entry["title"] == MAIN and predicate(entry):
                session.map_lines_seen = index + 1
                return entry
        return None
    return wait_for(what, probe)


def has(entry, **match):
    return any(all(w.get(k) == v for k, v in match.items()) for w in entry["widgets"])


def button(entry, text):
    for widget in entry["widgets"]:
        if widget["class"] == "QPushButton" and widget.get("text", "").replace("&", "") == text:
            return widget
    raise Failure("no button '%s' in '%s'" % (text, entry["title"]))


def level_files(session):
    """Every file under the demo copy with its bytes: what "nothing written" compares."""
    files = {}
    for directory, _, names in os.walk(os.path.dirname(session.project)):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[path] = f.read()
    return files


def config(session, *words):
    demo = os.path.dirname(session.project)
    result = subprocess.run(
        [session.args.app, "config", "--project", session.project,
         "--install", os.path.join(demo, "install"), "--site", os.path.join(demo, "site"),
         "--user", os.path.join(demo, "user"), *words],
        env=session.env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failure("config %s: %d %s" % (" ".join(words), result.returncode, result.stderr))


def replace_in(path, old, new):
    text = read(path)
    if old not in text:
        raise Failure("%s holds no %r" % (path, old))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


def start(args):
    session = Session(args)
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    session.wait_log("the loaded level files", lambda l: l.startswith("module "))
    return session, main, page


def conflict_box(session, apply_count):
    """Waits for the conflict box; its window id and map, rows by directive."""
    box = session.window(CONFLICTS)
    box_map = session.widget_map(CONFLICTS)
    rows = {}
    for widget in box_map["widgets"]:
        name = widget.get("name", "")
        if name.startswith("conflictName"):
            index = name[len("conflictName"):]
            directive = widget["text"].split(" ")[0]
            rows[directive] = {
                "index": index,
                "disk": session.find(box_map, name="conflictDisk" + index)["text"],
                "mine": session.find(box_map, name="conflictMine" + index)["text"]}
    expected = {
        "GLOBAL.exclude_ppt": {"disk": '["THEIRS_EX"]', "mine": '["OBSOLETE_RESISTORS", "MINE_EX"]'},
        "GLOBAL.match_case_sensitive_ptf": {"disk": '["OFF"]', "mine": '["ON"]'}}
    shown = {d: {"disk": r["disk"], "mine": r["mine"]} for d, r in rows.items()}
    if shown != expected:
        raise Failure("Apply %d: the box shows %r" % (apply_count, shown))
    return box, box_map, rows


def conflicts(args):
    session, main, page = start(args)
    failed = True
    try:
        board = os.path.join(session.project, "board.cpm")
        # Mine: the option on and one exclusion more.
        session.click(main, session.find(page, text=OPTION))
        session.wait_log("the change notice of the option", notice, count=1)
        session.click(main, session.find(page, action="Command24138"))
        dialog = session.window(EXCLUDE)
        dialog_map = session.widget_map(EXCLUDE)
        session.type_into(dialog, dialog_map, "MINE_EX")
        session.click(dialog, session.find(dialog_map, text="&OK"))
        session.wait_log("the change notice of the exclusion", notice, count=2)
        # Theirs: another program changes both directives.
        config(session, "set", "exclude_ppt", "THEIRS_EX")
        replace_in(board, MATCH_LINE, THEIR_MATCH_LINE)
        before = level_files(session)
        # The bar comes above the page, which moves.
        page = main_map(session, "the bar above the page", lambda e: has(e, name="reloadBar"))

        for count in (1, 2):
            session.click(main, session.find(page, name="apply"))
            box, box_map, _ = conflict_box(session, count)
            if session.find(box_map, name="conflictAccept")["enabled"]:
                raise Failure("the box's Save is enabled before any choice")
            session.click(box, session.find(box_map, name="conflictCancel"))
            session.wait_log("Cancel in the box", lambda l: l == "conflicts: nothing saved",
                             count=count)
            if level_files(session) != before:
                raise Failure("Cancel in the box changed a file")

        session.click(main, session.find(page, name="apply"))
        box, box_map, rows = conflict_box(session, 3)
        session.click(box, session.find(
            box_map, name="keepMine" + rows["GLOBAL.exclude_ppt"]["index"]))
        session.click(box, session.find(
            box_map, name="takeTheirs" + rows["GLOBAL.match_case_sensitive_ptf"]["index"]))
        session.click(box, session.find(box_map, name="conflictAccept"))
        session.wait_log("the save after the choices",
                         lambda l: l.startswith("saved " + board + ": exclude_ppt"))
        text = read(board)
        if THEIR_MATCH_LINE not in text:
            raise Failure("Take theirs wrote the option:\n" + text)
        if session.project_file()["GLOBAL"]["exclude_ppt"] != ["OBSOLETE_RESISTORS", "MINE_EX"]:
            raise Failure("Keep mine did not write mine:\n" + text)
        shown = main_map(session, "the page made anew with theirs",
                         lambda e: has(e, text=OPTION, checked=False))
        if session.find(shown, id=EXCLUDE_LIST).get("items") != ["OBSOLETE_RESISTORS", "MINE_EX"]:
            raise Failure("the page's exclusions: %r" % session.find(shown, id=EXCLUDE_LIST))
        failed = False
    finally:
        session.close(failed)


def reload(args):
    session, main, page = start(args)
    failed = True
    try:
        board = os.path.join(session.project, "board.cpm")
        if session.find(page, text=OPTION).get("checked") is not False:
            raise Failure("the option starts checked")
        config(session, "set", "match_case_sensitive_ptf", "ON")
        shown = main_map(session, "the bar above the page", lambda e: has(e, name="reloadBar"))
        told = session.find(shown, name="reloadBarText")
        if not told["text"].startswith("board.cpm changed on disk") or told["toolTip"] != board:
            raise Failure("the bar says %r (tool tip %r)" % (told["text"], told["toolTip"]))
        session.click(main, session.find(shown, name="reloadBarReload"))
        session.wait_log("the reload", lambda l: l == "reloaded the level files")
        main_map(session, "the page made anew with the new value",
                 lambda e: has(e, text=OPTION, checked=True) and not has(e, name="reloadBar"))
        # F5 reloads too.
        config(session, "set", "match_case_sensitive_ptf", "OFF")
        main_map(session, "the bar again", lambda e: has(e, name="reloadBar"))
        session.xdotool("windowfocus", "--sync", main)
        session.xdotool("key", "--window", main, "F5")
        session.wait_log("the reload by F5", lambda l: l == "reloaded the level files", count=2)
        main_map(session, "the page made anew by F5",
                 lambda e: has(e, text=OPTION, checked=False) and not has(e, name="reloadBar"))
        failed = False
    finally:
        session.close(failed)


def close_box(session):
    box = session.window("Unapplied changes")
    return box, session.widget_map("Unapplied changes")


def closing(args):
    for answer in ("Discard", "Apply"):
        session, main, page = start(args)
        failed = True
        try:
            session.click(main, session.find(page, text=OPTION))
            session.wait_log("the change notice of the option", notice, count=1)
            before = level_files(session)
            # Cancel in the question keeps the window and the change.
            session.click(main, session.find(page, name="cancel"))
            box, box_map = close_box(session)
            session.click(box, button(box_map, "Cancel"))
            session.wait_log("the close cancelled", lambda l: l == "close cancelled")
            session.check_app_running()
            session.click(main, session.find(page, name="cancel"))
            box, box_map = close_box(session)
            session.click(box, button(box_map, answer))
            wait_for("project-setup to exit", lambda: session.app.poll() is not None)
            if session.app.returncode != 0:
                raise Failure("project-setup exited with %d" % session.app.returncode)
            if answer == "Discard" and level_files(session) != before:
                raise Failure("Discard changed a file")
            if answer == "Apply" and session.project_file()["GLOBAL"].get(
                    "match_case_sensitive_ptf") != "ON":
                raise Failure("Apply in the question did not save:\n" +
                              read(os.path.join(session.project, "board.cpm")))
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
    for name, case in (("the conflict box", conflicts), ("reload", reload),
                       ("closing with unapplied changes", closing)):
        try:
            case(args)
        except Failure as failure:
            print("FAILED %s: %s" % (name, failure), file=sys.stderr)
            return 1
        print("passed:", name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
