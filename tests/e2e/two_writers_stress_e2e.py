#!/usr/bin/env python3
"""Two writers on one project file, end to end in Xvfb: 60 rounds of the window's Apply of one
directive against a `project-setup config set` of another, started at the same moment. In every
round both writes must be in the file and both writers must say they saved. Depends on the
saves' cross-process lock: without it, a writer that read the file before the other renamed its
new one loses the other's change.
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from conflicts_e2e import OPTION, has, main_map, start  # noqa: E402
from project_setup_e2e import SKIP, Failure, read, wait_for  # noqa: E402

ROUNDS = 60


def stress(args):
    session, main, page = start(args)
    failed = True
    try:
        demo = os.path.dirname(session.project)
        board = os.path.join(session.project, "board.cpm")
        # A change to the site file that the window never saves keeps the bar above the page
        # shown, so that the page stays where it is through the rounds.
        with open(os.path.join(demo, "site", "site.cpm"), "a", encoding="utf-8") as f:
            f.write("# touched\n")
        page = main_map(session, "the bar above the page", lambda e: has(e, name="reloadBar"))
        option = session.find(page, text=OPTION)
        apply = session.find(page, name="apply")
        checked = option["checked"]
        for round_ in range(ROUNDS):
            session.click(main, option)
            checked = not checked
            session.wait_log("round %d's change notice" % round_,
                             lambda l: l.startswith("change notice MSG_SET_MODIFIED: wParam 1"),
                             count=round_ + 1)
            value = "R%d" % round_
            writer = subprocess.Popen(
                [args.app, "config", "--project", session.project,
                 "--install", os.path.join(demo, "install"),
                 "--site", os.path.join(demo, "site"), "--user", os.path.join(demo, "user"),
                 "set", "exclude_ppt", value],
                env=session.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            session.click(main, apply)
            out, err = writer.communicate(timeout=30)
            if writer.returncode != 0:
                raise Failure("round %d: config exited %d: %s" % (round_, writer.returncode, err))
            session.wait_log("round %d's save" % round_,
                             lambda l: l.startswith("saved " + board + ": match_case_sensitive"),
                             count=round_ + 1)
            if any(l.startswith("conflict: ") for l in session.log_lines()):
                raise Failure("round %d: the window met a conflict: a write was lost" % round_)
            stored = session.project_file()["GLOBAL"]
            expected = {"match_case_sensitive_ptf": "ON" if checked else "OFF",
                        "exclude_ppt": [value]}
            got = {k: stored.get(k) for k in expected}
            if got != expected:
                raise Failure("round %d: board.cpm holds %r, expected %r\n%s"
                              % (round_, got, expected, read(board)))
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
    try:
        stress(args)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed: %d rounds of two writers" % ROUNDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
