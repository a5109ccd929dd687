#!/usr/bin/env python3
"""project-setup with expansion on (--expand), end to end in a private Xvfb: saves keep what was
written.

On a copy of the demo project, whose board.cpm lists its part table files one entry a line with
an environment reference and a comment on that reference's line: the page shows the reference
expanded; adding a file through the add dialog and Apply sends and saves the reference as
written, and board.cpm changes by the added entry's line only. Moving the reference down a row
and Apply moves its line, comment and all, and changes nothing else. Editing the reference in
place (F2, which edits it as written) and Apply changes its line only where it was edited: the
reference and the comment stay.
The reference and its line are read from the copied file, not assumed. Waits only for windows,
files and log lines, each with a deadline.
"""

import argparse
import difflib
import os
import shutil
import sys
import tomllib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import (  # noqa: E402
    MAIN, RECEIVED, SKIP, Failure, Session, read, wait_for, words_of)

ADD = "Add Physical Part Table"


def notice(line):
    return line.startswith("change notice MSG_SET_MODIFIED: wParam 1, lParam 0")


def received(line):
    return line.startswith(RECEIVED)


def reference_entry(text):
    """The first ppt entry that names an environment variable, and the one line of `text` that
    holds it (with its comment); Failure when the demo has none such."""
    entries = tomllib.loads(text)["GLOBAL"]["ppt"]
    for entry in entries:
        if "$" not in entry:
            continue
        lines = [line for line in text.splitlines(keepends=True) if '"' + entry + '"' in line]
        if len(lines) == 1 and "#" in lines[0].split('"' + entry + '"', 1)[1]:
            return entries, entry, lines[0]
    raise Failure("the demo's board.cpm lists no ppt entry with an environment reference and a "
                  "comment on its own line; this test needs one:\n" + text)


def sent_ppt(line):
    words = words_of(line, RECEIVED)
    if "-ppt" not in words:
        raise Failure("setOptions words %r carry no -ppt" % words)
    start = words.index("-ppt") + 1
    end = next((i for i in range(start, len(words)) if words[i].startswith("-")), len(words))
    return words[start:end]


def one_change(before, after):
    """The diff of two texts by lines, without the equal runs."""
    a, b = before.splitlines(keepends=True), after.splitlines(keepends=True)
    return [(tag, a[i1:i2], b[j1:j2])
            for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b).get_opcodes()
            if tag != "equal"]


def run(session, args):
    session.start_xvfb()
    demo = os.path.join(session.root, "demo")
    shutil.copytree(args.demo, demo)
    install = os.path.join(demo, "install")
    board = os.path.join(demo, "board", "board.cpm")
    original = read(board)
    entries, reference, reference_line = reference_entry(original)
    expanded = reference.replace("${ZEL_INST_DIR}", install).replace("$ZEL_INST_DIR", install)
    if "$" in expanded:
        raise Failure("the demo's reference %r names a variable other than ZEL_INST_DIR" %
                      reference)

    session.start_app(demo=demo, options=["--expand"])
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    session.wait_log("the load with expansion on", lambda l: "values expanded" in l)
    # The page shows the reference expanded, as before.
    lists = [w for w in page["widgets"] if w["class"] == "QListWidget"]
    shown = [w for w in lists if expanded in w.get("items", [])]
    if len(shown) != 1 or reference in shown[0]["items"]:
        raise Failure("no list shows %r expanded to %r: %r" %
                      (reference, expanded, [w.get("items") for w in lists]))
    ppt_list = shown[0]

    # 1. Add a file through the add dialog, Apply: the reference goes out and is saved as written.
    session.click(main, session.find(page, action="Command24136"))
    dialog = session.window(ADD)
    dialog_map = session.widget_map(ADD)
    session.type_into(dialog, dialog_map, '"' + os.path.join(session.project, "lib", "extra.ptf")
                      + '"')
    session.click(dialog, session.find(dialog_map, text="&OK"))
    session.wait_log("the change notice of the addition", notice, count=1)
    session.click(main, session.find(page, name="apply"))
    line = session.wait_log("the first setOptions command", received, count=1)[0]
    added = "./lib/extra.ptf"
    if sent_ppt(line) != entries + [added]:
        raise Failure("setOptions sent -ppt %r, expected the stored texts %r" %
                      (sent_ppt(line), entries + [added]))
    session.wait_log("the save of board.cpm", lambda l: l.startswith("saved " + board + ": ppt"))
    saved = read(board)
    changes = one_change(original, saved)
    if len(changes) != 1 or changes[0][0] != "insert" or len(changes[0][2]) != 1:
        raise Failure("board.cpm changed by more than one added line:\n" + "".join(
            difflib.unified_diff(original.splitlines(True), saved.splitlines(True))))
    new_line = changes[0][2][0]
    if tomllib.loads("x = [" + new_line + "]")["x"] != [added]:
        raise Failure("the added line is %r" % new_line)
    if tomllib.loads(saved)["GLOBAL"]["ppt"] != entries + [added]:
        raise Failure("board.cpm lists ppt = %r" % tomllib.loads(saved)["GLOBAL"]["ppt"])
    if reference_line not in saved.splitlines(keepends=True):
        raise Failure("the line %r is gone from board.cpm:\n%s" % (reference_line, saved))

    # 2. Move the reference down a row (a move is no change of its text), Apply: its line moves
    # whole, and every other line stays.
    session.click(main, ppt_list)
    session.xdotool("windowfocus", main)
    session.xdotool("key", "Home")
    session.xdotool("key", "alt+Down")
    session.wait_log("the change notice of the move", notice, count=2)
    session.click(main, session.find(page, name="apply"))
    line = session.wait_log("the second setOptions command", received, count=2)[1]
    at = entries.index(reference)
    moved = entries + [added]
    moved[at], moved[at + 1] = moved[at + 1], moved[at]
    if sent_ppt(line) != moved:
        raise Failure("setOptions sent -ppt %r after the move, expected %r" % (sent_ppt(line),
                                                                                moved))
    wait_for("the moved list in board.cpm",
             lambda: tomllib.loads(read(board))["GLOBAL"]["ppt"] == moved)
    lines = saved.splitlines(keepends=True)
    row = lines.index(reference_line)
    lines[row], lines[row + 1] = lines[row + 1], lines[row]
    if read(board) != "".join(lines):
        raise Failure("the move changed more than the order of two lines:\n" + "".join(
            difflib.unified_diff(saved.splitlines(True), read(board).splitlines(True))))

    # 3. Edit the reference in place (F2): the editor holds it as written, and after Return and
    # Apply it goes out and is saved with the reference, on its own line with its comment,
    # changed only where it was edited.
    before_edit = read(board)
    session.click(main, ppt_list)
    session.xdotool("windowfocus", main)
    session.xdotool("key", "Home")
    for _ in range(at + 1):
        session.xdotool("key", "Down")
    session.xdotool("key", "F2")
    session.xdotool("key", "End")
    session.xdotool("key", "Left", "Left", "Left", "Left")
    session.xdotool("type", "--delay", "10", "--", "_v2")
    session.xdotool("key", "Return")
    session.wait_log("the change notice of the edit", notice, count=3)
    session.click(main, session.find(page, name="apply"))
    line = session.wait_log("the third setOptions command", received, count=3)[2]
    edited = reference[:-4] + "_v2" + reference[-4:]
    expected = [edited if entry == reference else entry for entry in moved]
    if sent_ppt(line) != expected:
        raise Failure("setOptions sent -ppt %r after the edit, expected %r" % (sent_ppt(line),
                                                                               expected))
    wait_for("the edited list in board.cpm",
             lambda: tomllib.loads(read(board))["GLOBAL"]["ppt"] == expected)
    lines = before_edit.splitlines(keepends=True)
    row = lines.index(reference_line)
    lines[row] = reference_line.replace('"' + reference + '"', '"' + edited + '"')
    if read(board) != "".join(lines):
        raise Failure("the edit changed more than the edited part of its line:\n" + "".join(
            difflib.unified_diff(before_edit.splitlines(True), read(board).splitlines(True))))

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
        print("project-setup with expansion on, end to end: passed")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
