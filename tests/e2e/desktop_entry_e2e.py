#!/usr/bin/env python3
"""The desktop entry's command, started as a menu starts it, in a private Xvfb: in a directory
that is no project, a message box says what is wrong; closing it ends the program with code 1,
the same text on stderr, and nothing written."""

import argparse
import configparser
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import SKIP, Failure, Session, read, wait_for  # noqa: E402


def exec_words(desktop_file):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_file, encoding="utf-8")
    return shlex.split(entry["Desktop Entry"]["Exec"])


def run(session, args):
    words = exec_words(args.desktop)
    if os.path.basename(words[0]) != "project-setup":
        raise Failure("the desktop entry runs %r, not project-setup" % words)
    session.start_xvfb()
    # A menu starts the program in the user's home directory, which holds no project.
    home = os.path.join(session.root, "home")
    runtime = os.path.join(session.root, "run")
    os.mkdir(home)
    os.mkdir(runtime, 0o700)
    session.env = {
        "PATH": os.path.dirname(args.app) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
        "DISPLAY": session.display,
        "QT_QPA_PLATFORM": "xcb",
        "TMPDIR": session.root,
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "LANG": "C.UTF-8",
    }
    session.env.update({k: v for k, v in os.environ.items()
        if k.endswith("SAN_OPTIONS") or k == "PPTSETUP_SAVE_PARSE_BACK"})
    err = os.path.join(session.root, "app.err")
    session.app = subprocess.Popen(words, env=session.env, cwd=home,
                                   stdout=open(os.path.join(session.root, "app.out"), "w"),
                                   stderr=open(err, "w"))
    box = session.window("Project Setup")
    # The box's default button, OK, takes Return.
    session.xdotool("windowfocus", "--sync", box)
    session.xdotool("key", "Return")
    wait_for("project-setup to exit", lambda: session.app.poll() is not None)
    problems = []
    if session.app.returncode != 1:
        problems.append("exit code %d, expected 1" % session.app.returncode)
    said = read(err)
    if not said.startswith("project-setup: ") or "--project" not in said:
        problems.append("stderr does not say how to choose a project: %r" % said)
    # Hidden entries are the desktop services' (D-Bus keeps its machine id there).
    written = [name for name in os.listdir(home) if not name.startswith(".")]
    if written:
        problems.append("files written in the home directory: %s" % written)
    if problems:
        raise Failure("; ".join(problems))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--desktop", required=True)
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
        print("passed: the desktop entry's start without a project shows a box")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
