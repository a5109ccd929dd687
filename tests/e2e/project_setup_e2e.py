#!/usr/bin/env python3
"""project-setup end to end, in a private Xvfb, driven by real input events (xdotool).

On a copy of the demo project: add a part table file through the add dialog, set an option,
Apply; add two exclusions whose names are Tcl syntax, Apply; edit directives, accepted and
rejected, Apply; clear the site-locked option, Apply.
Checks the project's level file, the log pane's lines (the app copies them to --log), the
refusal box and its block in cpm.log. Waits only for windows, files and log lines, each with a
deadline; never sleeps a fixed time. Everything it starts and makes is removed when it ends.
"""

import argparse
import json
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tomllib

DEADLINE = 30.0  # seconds for any one window, file or line to appear
SKIP = 77


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=DEADLINE):
    """Polls `probe` until it returns something true; that value, or Failure at the deadline."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class Session:
    def __init__(self, args, screen="1280x1024x24", env=None):
        self.args = args
        self.screen = screen
        self.extra_env = env or {}
        # Real path: the page compares added paths with the current directory as the system gives it.
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-e2e-"))
        self.xvfb = None
        self.app = None
        self.env = None
        self.map_lines_seen = 0

    # ---- set-up and clean-up ----

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.root, "xvfb.err"), "w"))
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n"):
            remaining = end - time.monotonic()
            if remaining <= 0 or self.xvfb.poll() is not None:
                raise Failure("Xvfb did not start: " + read(os.path.join(self.root, "xvfb.err")))
            ready, _, _ = select.select([read_end], [], [], remaining)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb closed its display pipe")
                number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def start_app(self, demo=None, file_size_limit=None, options=()):
        """Starts project-setup on a fresh copy of the demo, or on the `demo` given (another
        session's); `file_size_limit` in bytes sets RLIMIT_FSIZE for it; `options` go after the
        usual ones."""
        if demo is None:
            demo = os.path.join(self.root, "demo")
            shutil.copytree(self.args.demo, demo)
        self.project = os.path.join(demo, "board")
        self.tmp = os.path.join(self.root, "tmp")
        runtime = os.path.join(self.root, "run")
        os.mkdir(self.tmp)
        os.mkdir(runtime, 0o700)
        self.log = os.path.join(self.root, "app.log")
        self.map = os.path.join(self.root, "widgets.jsonl")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "TMPDIR": self.tmp,
            "HOME": self.root,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
        }
        self.env.update(self.extra_env)
        # A sanitized build reads its options (and suppressions) from the environment, and the
        # parse-back of every save under them; the tests
        # choose the fonts (FONTCONFIG_FILE) so that text measures the same on every machine.
        self.env.update({k: v for k, v in os.environ.items()
                         if k.endswith("SAN_OPTIONS") or k in ("FONTCONFIG_FILE", "PPTSETUP_SAVE_PARSE_BACK")})
        self.app = subprocess.Popen(
            [self.args.app, "--project", self.project,
             "--install", os.path.join(demo, "install"),
             "--site", os.path.join(demo, "site"),
             "--user", os.path.join(demo, "user"),
             "--log", self.log, "--widget-map", self.map, *options],
            env=self.env, cwd=self.root,
            preexec_fn=None if file_size_limit is None else lambda: resource.setrlimit(
                resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit)),
            stdout=open(os.path.join(self.root, "app.out"), "w"),
            stderr=open(os.path.join(self.root, "app.err"), "w"))

    def close(self, failed):
        for process in (self.app, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if failed:
            for name in ("app.log", "app.err", "app.out", "xvfb.err"):
                text = read(os.path.join(self.root, name))
                if text:
                    sys.stderr.write("---- " + name + "\n" + text + "\n")
        shutil.rmtree(self.root, ignore_errors=True)

    # ---- driving ----

    def xdotool(self, *words):
        try:
            result = subprocess.run(["xdotool", *words], env=self.env, capture_output=True,
                                    text=True, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("timed out: xdotool " + " ".join(words))
        if result.returncode != 0:
            raise Failure("xdotool " + " ".join(words) + ": " + result.stderr.strip())
        return result.stdout.strip()

    def xprop(self, wid, name):
        try:
            result = subprocess.run(["xprop", "-id", wid, name], env=self.env,
                                    capture_output=True, text=True, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("timed out: xprop " + name)
        if result.returncode != 0:
            raise Failure("xprop " + name + ": " + result.stderr.strip())
        return result.stdout

    def window(self, title):
        """Waits for a window of exactly that title to be mapped; its id."""
        self.check_app_running()
        return self.xdotool("search", "--sync", "--onlyvisible", "--name",
                            "^" + title + "$").split()[0]

    def widget_map(self, title):
        """Waits for a new widget map line of the window `title`; returns it."""
        def probe():
            self.check_app_running()
            lines = read(self.map).splitlines()
            for index in range(self.map_lines_seen, len(lines)):
                entry = json.loads(lines[index])
                if entry["title"] == title:
                    self.map_lines_seen = index + 1
                    return entry
            return None
        return wait_for("the widget map of '" + title + "'", probe)

    @staticmethod
    def find(entry, **match):
        for widget in entry["widgets"]:
            if all(widget.get(key) == value for key, value in match.items()):
                return widget
        raise Failure("no widget %r in '%s'" % (match, entry["title"]))

    @staticmethod
    def find_ok(entry):
        for widget in entry["widgets"]:
            if widget["class"] == "QPushButton" and widget.get("text", "").replace("&", "") == "OK":
                return widget
        raise Failure("no OK button in '%s'" % entry["title"])

    def click(self, wid, widget):
        x = widget["x"] + widget["w"] // 2
        y = widget["y"] + widget["h"] // 2
        self.xdotool("mousemove", "--window", wid, "--sync", str(x), str(y), "click", "1")

    def type_into(self, wid, entry, text):
        self.click(wid, self.find(entry, **{"class": "QLineEdit"}))
        self.xdotool("windowfocus", wid)
        self.xdotool("type", "--delay", "10", "--", text)

    def check_app_running(self):
        if self.app.poll() is not None:
            raise Failure("project-setup exited early with code %d" % self.app.returncode)

    def log_lines(self):
        return read(self.log).splitlines()

    def wait_log(self, what, predicate, count=1):
        """Waits until `count` log lines satisfy `predicate`; returns them."""
        def probe():
            self.check_app_running()
            found = [line for line in self.log_lines() if predicate(line)]
            return found if len(found) >= count else None
        return wait_for(what, probe)

    def project_file(self):
        with open(os.path.join(self.project, "board.cpm"), "rb") as f:
            return tomllib.load(f)


def words_of(line, prefix):
    return json.loads(line[len(prefix):])


RECEIVED = "Tcl setOptions received: "
MAIN = "Project Setup - board"
STANDARD = "$ZEL_INST_DIR/share/parts/standard.ptf"


def run(session):
    session.start_xvfb()
    session.start_app()
    main = session.window(MAIN)
    page = session.widget_map(MAIN)
    # Each list's label and each option's box tells where its values in force come from.
    for text, told in [
            ("Physical Part Table Files", "Values from board.cpm (project level)"),
            ("Include Part Tables", "Values from zel.cpm (installation level)"),
            ("Use Cell Level Physical Part Table Files", "Values from user.cpm (user level)"),
            ("Merge Physical Part Table Files", "Values from site.cpm (site level)\n"
             "Locked by site.cpm: changes here cannot be saved")]:
        widget = session.find(page, text=text)
        if widget.get("accessibleDescription") != told or not widget.get("toolTip"):
            raise Failure("'%s' tells %r (tool tip %r), expected %r"
                          % (text, widget.get("accessibleDescription"), widget.get("toolTip"),
                             told))
    notices = lambda line: line.startswith("change notice MSG_SET_MODIFIED: wParam 1, lParam 0")
    applied = lambda line: line.startswith("WriteToCPM returned ")
    received = lambda line: line.startswith(RECEIVED)

    # 1. Add a part table file through the add dialog, set an option, Apply.
    session.click(main, session.find(page, action="Command24136"))
    add = session.window("Add Physical Part Table")
    add_map = session.widget_map("Add Physical Part Table")
    extra = os.path.join(session.project, "lib", "extra.ptf")
    session.type_into(add, add_map, '"' + extra + '"')
    session.click(add, session.find(add_map, text="&OK"))
    session.wait_log("the change notice of the addition", notices, count=1)
    session.click(main, session.find(page, text="Perform Case Sensitive Row Match"))
    session.wait_log("the change notice of the option", notices, count=2)
    session.click(main, session.find(page, name="apply"))
    session.wait_log("the first commit", applied, count=1)
    line = session.wait_log("the first setOptions command", received, count=1)[0]
    expected = ["ppt", "-match_case_sensitive_ptf", "on",
                "-ppt", STANDARD, "./parts/connectors.ptf", "./parts/passives.ptf",
                "./lib/extra.ptf"]
    if words_of(line, RECEIVED) != expected:
        raise Failure("setOptions words %r, expected %r" % (words_of(line, RECEIVED), expected))
    if not any(l.startswith("setOptions command received: setOptions ppt")
               for l in session.log_lines()):
        raise Failure("the command as received is not in the log")
    stored = wait_for("the saved project file",
                      lambda: (lambda g: g if g.get("match_case_sensitive_ptf") == "ON" else None)(
                          session.project_file()["GLOBAL"]))
    if stored["ppt"] != expected[4:]:
        raise Failure("board.cpm holds ppt = %r" % stored["ppt"])
    text = read(os.path.join(session.project, "board.cpm"))
    if not text.startswith("# board.cpm") or 'board_outline = "outline.dxf"' not in text:
        raise Failure("the save did not keep the rest of board.cpm:\n" + text)

    # 2. Names that are Tcl syntax stay single words and run nothing.
    hostile = ["[exec touch pwned]", "{a b}"]
    for index, name in enumerate(hostile):
        session.click(main, session.find(page, action="Command24138"))
        dialog = session.window("Exclude Physical Part Table")
        dialog_map = session.widget_map("Exclude Physical Part Table")
        session.type_into(dialog, dialog_map, name)
        session.click(dialog, session.find(dialog_map, text="&OK"))
        session.wait_log("the change notice of exclusion %d" % index, notices, count=3 + index)
    session.click(main, session.find(page, name="apply"))
    line = session.wait_log("the second setOptions command", received, count=2)[1]
    words = words_of(line, RECEIVED)
    tail = ["-exclude_ppt", "OBSOLETE_RESISTORS"] + hostile
    if words[-len(tail):] != tail:
        raise Failure("setOptions words %r do not end with %r" % (words, tail))
    stored = wait_for("the saved exclusions",
                      lambda: (lambda g: g if g.get("exclude_ppt") == tail[1:] else None)(
                          session.project_file()["GLOBAL"]))
    for directory, _, files in os.walk(session.root):
        if "pwned" in files:
            raise Failure("a word ran as a command: " + os.path.join(directory, "pwned"))

    # 3. Edit directives: an accepted edit reaches the page and, with Apply, the file; a rejected
    # one shows PPTSTP-102 and changes nothing.
    session.click(main, session.find(page, name="editDirectives"))
    edit = session.window("Edit directives")
    edit_map = session.widget_map("Edit directives")
    validated = lambda line: line.startswith('ValidateDirectiveAndUpdateCPM("ppt") returned ')
    session.click(edit, session.find(edit_map, name="directiveEdits"))
    session.xdotool("windowfocus", edit)
    session.xdotool("type", "--delay", "10", "--", "include_ppt {My Part} LIB_X")
    session.click(edit, session.find(edit_map, name="validate"))
    line = session.wait_log("the accepted validation", validated, count=1)[0]
    if not line.endswith("returned 1: accepted"):
        raise Failure(line)
    changed = [l for l in session.log_lines() if l.startswith("changed names: ")]
    if not changed or "include_ppt" not in changed[-1].split(": ", 1)[1].split(","):
        raise Failure("the validation named %r" % changed)
    session.click(edit, session.find(edit_map, name="directiveEdits"))
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "--", "use_library_ppt yes")
    session.click(edit, session.find(edit_map, name="validate"))
    rejection = session.window("Project Setup")
    rejection_map = session.widget_map("Project Setup")
    if "not acceptable" not in " ".join(w.get("text", "") for w in rejection_map["widgets"]):
        raise Failure("the rejection box shows %r" % rejection_map["widgets"])
    session.click(rejection, session.find_ok(rejection_map))
    line = session.wait_log("the rejected validation", validated, count=2)[1]
    if not line.endswith("returned 0: rejected, the store is as it was"):
        raise Failure(line)
    session.click(edit, session.find(edit_map, name="close"))
    session.click(main, session.find(page, name="apply"))
    wait_for("the validated include_ppt in board.cpm",
             lambda: session.project_file()["GLOBAL"].get("include_ppt") == ["My Part", "LIB_X"])
    if session.project_file()["GLOBAL"].get("use_library_ppt") is not None:
        raise Failure("the rejected use_library_ppt reached board.cpm")

    # 4. The site sets merge_ppt ON and locks it: clearing the box is refused with its box and
    # its block in cpm.log, and nothing reaches the project file.
    session.click(main, session.find(page, text="Merge Physical Part Table Files"))
    session.wait_log("the change notice of merge_ppt", notices, count=5)
    session.click(main, session.find(page, name="apply"))
    box = session.window("Project Directive Settings")
    box_map = session.widget_map("Project Directive Settings")
    shown = " ".join(w.get("text", "") for w in box_map["widgets"])
    if "merge_ppt" not in shown or "site.cpm" not in shown:
        raise Failure("the refusal box shows: " + shown)
    cpm_log = os.path.join(session.tmp, "cpm.log")
    block = wait_for("the refusal block in cpm.log",
                     lambda: read(cpm_log) if '"GLOBAL:merge_ppt"' in read(cpm_log) else None)
    if 'cannot be set to value "OFF"' not in block or '"lock"' not in block:
        raise Failure("cpm.log holds:\n" + block)
    session.click(box, session.find_ok(box_map))
    line = session.wait_log("the fourth commit", applied, count=4)[3]
    site = os.path.join(session.root, "demo", "site", "site.cpm")
    if not line.endswith("; 1 write refused, 1 by site.cpm (%s)" % site):
        raise Failure("the commit's line does not name the refusing level file: " + line)
    session.wait_log("the page shown again from the store",
                     lambda l: l.startswith("page shown again from the store after 1 write"))
    if "merge_ppt" in session.project_file()["GLOBAL"]:
        raise Failure("the refused merge_ppt reached board.cpm")

    # 5. Cancel closes the window and the program ends well.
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
        run(session)
        failed = False
        print("project-setup end to end: passed")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
