#!/usr/bin/env python3
"""project-setup config: the settings read and changed from a script, with no display.

Each case runs the real program on a fresh copy of the demo project, with neither DISPLAY nor
QT_QPA_PLATFORM set, and checks the exit code, stdout and stderr, the level files afterwards
(read back with Python's own TOML reader) and the refusal log.
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import tomllib

LEVEL_FILES = {"install": "install/zel.cpm", "site": "site/site.cpm",
               "project": "board/board.cpm", "user": "user/user.cpm"}


class Run:
    """One program run on its own copy of the demo project."""

    def __init__(self, args, setup=None):
        self.app = args.app
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-config-"))
        self.demo = os.path.join(self.root, "demo")
        self.args_demo = args.demo
        shutil.copytree(args.demo, self.demo)
        if setup:
            setup(self)
        self.before = snapshot(self.demo)

    def path(self, level):
        return os.path.join(self.demo, LEVEL_FILES[level])

    def write(self, level, text):
        with open(self.path(level), "w", encoding="utf-8") as f:
            f.write(text)

    def text(self, level):
        with open(self.path(level), "rb") as f:
            return f.read()

    def toml(self, level):
        with open(self.path(level), "rb") as f:
            return tomllib.load(f)

    def log(self):
        try:
            with open(os.path.join(self.root, "cpm.log"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def changed(self):
        after = snapshot(self.demo)
        return sorted(k for k in set(after) | set(self.before)
                      if after.get(k) != self.before.get(k))

    def config(self, *words, levels=True, limit=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": self.root,
               "HOME": self.root, "LANG": "C.UTF-8"}
        env.update({k: v for k, v in os.environ.items()
                    if k.endswith("SAN_OPTIONS") or k in ("FONTCONFIG_FILE", "PPTSETUP_SAVE_PARSE_BACK")})
        command = [self.app, "config"]
        if levels:
            command += ["--project", os.path.join(self.demo, "board"),
                        "--install", os.path.join(self.demo, "install"),
                        "--site", os.path.join(self.demo, "site"),
                        "--user", os.path.join(self.demo, "user")]
        result = subprocess.run(command + list(words), env=env, cwd=self.root,
                                capture_output=True, timeout=60,
                                preexec_fn=address_space(limit) if limit else None)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def snapshot(directory):
    files = {}
    for base, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(base, name)
            info = os.stat(path)
            # A huge (sparse) file is told by its size and time, not read.
            if info.st_size > 1 << 20:
                files[os.path.relpath(path, directory)] = (info.st_size, info.st_mtime_ns)
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, directory)] = f.read()
    return files


def address_space(kib):
    """As `ulimit -v KIB` in the child. AddressSanitizer reserves more than any such limit for
    its shadow at start, so none under it."""
    def limit():
        if "ASAN_OPTIONS" not in os.environ:
            resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
    return limit


def quoted(words):
    return "".join(' "%s"' % w for w in words)


def log_block(header, levels, directive, winning, winning_file):
    """A refusal's block in cpm.log, built from its documented format."""
    text = "Error" + "-" * 54 + "\n\n" + header + "\nDirective Value at\n"
    for name, values, controls in levels:
        text += "\t%s: %s" % (name, quoted(values))
        if controls:
            text += " ( %s ) " % quoted(controls)
        text += "\n"
    text += '\nThe winning value for the directive "%s" is %s\nread from "%s"\n' % (
        directive, quoted(winning), winning_file)
    return (text + "-" * 59 + "\n\n\n").encode()


def header_a(program, directive, value):
    return ('The directive "%s:%s"\ncannot be set to value "%s"\n'
            "because of the following control settings.\n" % (program, directive, value))


def only_line_changed(old, new, key):
    """Every byte of `old` outside the line that starts with `key` is still in `new`."""
    start = old.index(b"\n" + key + b" = ") + 1
    end = old.index(b"\n", start) + 1
    tail = len(old) - end
    if new[:start] != old[:start] or new[len(new) - tail:] != old[end:]:
        return ["bytes outside the %s line changed:\n%s" % (key.decode(), new.decode())]
    return []


def expect(problems, what, got, wanted):
    if got != wanted:
        problems.append("%s: got %r, expected %r" % (what, got, wanted))


# ---- cases: each takes a Run and returns a list of problems ----

def case_get(run):
    problems = []
    table = [
        # words, exit code, stdout
        (["get", "merge_ppt"], 0, "ON\n"),
        (["get", "global.MERGE_PPT"], 0, "ON\n"),
        (["get", "ppt"], 0, "$ZEL_INST_DIR/share/parts/standard.ptf\n./parts/connectors.ptf\n"
                            "./parts/passives.ptf\n"),
        (["--expand", "get", "ppt"], 0, run.demo + "/install/share/parts/standard.ptf\n"
                                        "./parts/connectors.ptf\n./parts/passives.ptf\n"),
        (["get", "include_ppt"], 0, ""),  # given as [] by zel.cpm: set, with no values
        (["get", "use_library_ppt"], 0, "ON\n"),
        (["get", "TESSELLARIUM.grid"], 0, "0.05\n"),
        (["get", "no_such_directive"], 3, ""),
        (["get", "NOPROGRAM.ppt"], 3, ""),
    ]
    for words, code, out in table:
        rc, stdout, stderr = run.config(*words)
        expect(problems, " ".join(words) + " exit", rc, code)
        expect(problems, " ".join(words) + " stdout", stdout, out)
        if code == 3 and "is not set at any level" not in stderr:
            problems.append("%s: stderr %r" % (" ".join(words), stderr))
    return problems


def lock_only_and_empty(run):
    # Control words alone give no values; "[]" in the project file does.
    run.write("site", open(run.path("site"), encoding="utf-8").read() +
              'locked_only = "lock"\n')
    text = open(run.path("project"), encoding="utf-8").read()
    run.write("project", text.replace("[TESSELLARIUM]", "[TESSELLARIUM]\nempty = []", 1))


def case_set_nowhere(run):
    problems = []
    for words, code in [(["get", "locked_only"], 3), (["get", "TESSELLARIUM.empty"], 0)]:
        rc, stdout, _ = run.config(*words)
        expect(problems, " ".join(words), (rc, stdout), (code, ""))
    rc, stdout, _ = run.config("list", "--show-origin")
    if "locked_only" in stdout or "board.cpm\tTESSELLARIUM.empty = []\n" not in stdout:
        problems.append("list: %r" % stdout)
    return problems


def case_list(run):
    rc, stdout, stderr = run.config("list", "--show-origin")
    wanted = (
        'board.cpm\tGLOBAL.ppt = ["$ZEL_INST_DIR/share/parts/standard.ptf", '
        '"./parts/connectors.ptf", "./parts/passives.ptf"]\n'
        'board.cpm\tGLOBAL.exclude_ppt = ["OBSOLETE_RESISTORS"]\n'
        'zel.cpm\tGLOBAL.include_ppt = []\n'
        'user.cpm\tGLOBAL.use_library_ppt = ["ON"]\n'
        'site.cpm\tGLOBAL.merge_ppt = ["ON"]\n'
        'board.cpm\tGLOBAL.match_case_sensitive_ptf = ["OFF"]\n'
        'zel.cpm\tTESSELLARIUM.grid = ["0.05"]\n'
        'board.cpm\tTESSELLARIUM.board_outline = ["outline.dxf"]\n')
    problems = []
    expect(problems, "list --show-origin", (rc, stdout), (0, wanted))
    rc, plain, _ = run.config("list")
    expect(problems, "list", plain, "".join(l.split("\t", 1)[1] + "\n"
                                           for l in wanted.splitlines()))
    return problems


def case_json(run):
    problems = []
    rc, stdout, _ = run.config("list", "--json")
    entries = json.loads(stdout)
    expect(problems, "list --json exit", rc, 0)
    by_name = {(e["program"], e["directive"]): e for e in entries}
    expect(problems, "list --json names", len(by_name), 8)
    expect(problems, "merge_ppt", by_name[("GLOBAL", "merge_ppt")],
           {"program": "GLOBAL", "directive": "merge_ppt", "values": ["ON"], "level": 1,
            "file": "site.cpm", "path": run.path("site"),
            "writable": {"project": False, "user": False},
            "closed_by": {"project": {"reason": "lock", "files": ["site.cpm"],
                                      "paths": [run.path("site")]},
                          "user": {"reason": "lock", "files": ["site.cpm"],
                                   "paths": [run.path("site")]}},
            "ignored": []})
    expect(problems, "include_ppt values", by_name[("GLOBAL", "include_ppt")]["values"], [])
    rc, stdout, _ = run.config("--expand", "get", "ppt", "--json")
    entry = json.loads(stdout)
    expect(problems, "get --json", (entry["values"][0], entry["level"], entry["file"]),
           (run.demo + "/install/share/parts/standard.ptf", 2, "board.cpm"))
    return problems


TRICKY = ["My Tables/b.ptf", 'say "hi"', "back\\slash", "$HOME/parts/x.ptf",
          "${NOT_SET_ANYWHERE}/y.ptf",
          "Grüße/Ω-Widerstände.ptf", "-dash", "tab\there"]


def case_set_free(run):
    problems = []
    old = run.text("project")
    old_toml = run.toml("project")
    rc, stdout, stderr = run.config("set", "exclude_ppt", *TRICKY)
    expect(problems, "exit", rc, 0)
    if "saved %s: GLOBAL.exclude_ppt (rewritten)" % run.path("project") not in stdout:
        problems.append("stdout %r" % stdout)
    new_toml = run.toml("project")
    expect(problems, "exclude_ppt in the file", new_toml["GLOBAL"]["exclude_ppt"], TRICKY)
    old_toml["GLOBAL"]["exclude_ppt"] = TRICKY
    expect(problems, "the rest of the file", new_toml, old_toml)
    problems += only_line_changed(old, run.text("project"), b"exclude_ppt")
    expect(problems, "files changed", run.changed(), ["board/board.cpm"])
    expect(problems, "log", run.log(), None)
    # Read back as stored, then expanded.
    rc, stdout, _ = run.config("get", "exclude_ppt")
    expect(problems, "get", stdout, "".join(v + "\n" for v in TRICKY))
    rc, stdout, _ = run.config("--expand", "get", "exclude_ppt", "--json")
    # A reference that cannot be expanded is handed out as stored.
    expect(problems, "expanded", json.loads(stdout)["values"][3:5],
           [run.root + "/parts/x.ptf", "${NOT_SET_ANYWHERE}/y.ptf"])
    return problems


def case_set_one_value(run):
    problems = []
    old = run.text("project")
    rc, _, _ = run.config("set", "MATCH_CASE_SENSITIVE_PTF", "ON")
    expect(problems, "exit", rc, 0)
    expect(problems, "value", run.toml("project")["GLOBAL"]["match_case_sensitive_ptf"], "ON")
    problems += only_line_changed(old, run.text("project"), b"match_case_sensitive_ptf")
    # The value in force already: nothing is written.
    before = run.text("project")
    rc, stdout, _ = run.config("set", "match_case_sensitive_ptf", "on")
    expect(problems, "again", (rc, run.text("project")), (0, before))
    if "nothing to save" not in stdout:
        problems.append("again: stdout %r" % stdout)
    return problems


def case_set_locked(run):
    problems = []
    rc, stdout, stderr = run.config("set", "merge_ppt", "OFF")
    expect(problems, "exit", rc, 1)
    expect(problems, "stderr", stderr, "The directive merge_ppt cannot be set to value OFF "
                                       "because the directive \nis locked at site.cpm\n"
                                       "project-setup: project-level writes of merge_ppt are "
                                       'locked by "lock" in site.cpm\n')
    expect(problems, "files changed", run.changed(), [])
    wanted = log_block(header_a("GLOBAL", "merge_ppt", "OFF"),
                       [("zel.cpm", ["OFF"], []), ("site.cpm", ["ON"], ["lock"]),
                        ("board.cpm", [], []), ("user.cpm", [], [])],
                       "merge_ppt", ["ON"], "site.cpm")
    expect(problems, "cpm.log", run.log(), wanted)
    # unset is refused the same way, with the "cannot be modified" texts.
    rc, _, stderr = run.config("unset", "merge_ppt")
    expect(problems, "unset exit", rc, 1)
    expect(problems, "unset stderr", stderr, "The directive merge_ppt cannot be modified "
                                             "because the directive \nis locked at site.cpm\n"
                                             "project-setup: project-level writes of merge_ppt "
                                             'are locked by "lock" in site.cpm\n')
    header_b = ('The value of directive "GLOBAL:merge_ppt"\ncannot be modified because of '
                "the following control settings.\n")
    second = log_block(header_b, [("zel.cpm", ["OFF"], []), ("site.cpm", ["ON"], ["lock"]),
                                  ("board.cpm", [], []), ("user.cpm", [], [])],
                       "merge_ppt", ["ON"], "site.cpm")
    expect(problems, "cpm.log after both", run.log(), wanted + second)
    expect(problems, "files changed", run.changed(), [])
    return problems


def case_append(run):
    problems = []
    rc, _, _ = run.config("append", "ppt", "lib/extra.ptf", "Ümlaut dir/x.ptf")
    expect(problems, "exit", rc, 0)
    expect(problems, "ppt", run.toml("project")["GLOBAL"]["ppt"],
           ["$ZEL_INST_DIR/share/parts/standard.ptf", "./parts/connectors.ptf",
            "./parts/passives.ptf", "lib/extra.ptf", "Ümlaut dir/x.ptf"])
    # include_ppt is in force from zel.cpm: the project file gains it, after what it inherits.
    old = run.text("project")
    rc, stdout, _ = run.config("append", "include_ppt", "KEEP_ME")
    expect(problems, "include exit", rc, 0)
    if "GLOBAL.include_ppt (added)" not in stdout:
        problems.append("include stdout %r" % stdout)
    # One value is written as a string, as the window saves it.
    expect(problems, "include_ppt", run.toml("project")["GLOBAL"]["include_ppt"], "KEEP_ME")
    new = run.text("project")
    cut = old.index(b"\n\n[TESSELLARIUM]") + 1
    expect(problems, "added line", new, old[:cut] + b'include_ppt = "KEEP_ME"\n' + old[cut:])
    expect(problems, "zel.cpm", run.toml("install")["GLOBAL"]["include_ppt"], [])
    return problems


def case_unset(run):
    problems = []
    old = run.text("project")
    rc, _, _ = run.config("unset", "Exclude_PPT")
    expect(problems, "exit", rc, 0)
    expect(problems, "exclude_ppt", run.toml("project")["GLOBAL"]["exclude_ppt"], [])
    problems += only_line_changed(old, run.text("project"), b"exclude_ppt")
    rc, stdout, _ = run.config("get", "exclude_ppt")
    expect(problems, "get after unset", (rc, stdout), (0, ""))
    # Nothing left to take away: no file is written.
    after = run.text("project")
    # GLOBAL takes only its known names; another program's name that no level sets.
    for name in ("exclude_ppt", "TOOL.never_named"):
        rc, stdout, _ = run.config("unset", name)
        expect(problems, "unset %s again" % name, (rc, run.text("project")), (0, after))
        if "nothing to save" not in stdout:
            problems.append("unset %s: stdout %r" % (name, stdout))
    expect(problems, "files changed", run.changed(), ["board/board.cpm"])
    # Values in force from a lower level: the project level then gives none.
    rc, _, _ = run.config("unset", "TESSELLARIUM.grid")
    expect(problems, "unset of an installation value", rc, 0)
    expect(problems, "grid", run.toml("project")["TESSELLARIUM"]["grid"], [])
    expect(problems, "zel.cpm grid", run.toml("install")["TESSELLARIUM"]["grid"], "0.05")
    rc, stdout, _ = run.config("list", "--show-origin")
    if "board.cpm\tTESSELLARIUM.grid = []\n" not in stdout:
        problems.append("list after unset: %r" % stdout)
    return problems


def case_user_level_allowed(run):
    # zel.cpm holds "allow_user_cpm" for use_library_ppt.
    problems = []
    old = run.text("user")
    rc, stdout, stderr = run.config("set", "--user-level", "use_library_ppt", "OFF")
    expect(problems, "exit", rc, 0)
    expect(problems, "user.cpm", run.toml("user")["GLOBAL"]["use_library_ppt"], "OFF")
    problems += only_line_changed(old, run.text("user"), b"use_library_ppt")
    expect(problems, "files changed", run.changed(), ["user/user.cpm"])
    rc, stdout, _ = run.config("get", "use_library_ppt", "--json")
    expect(problems, "in force", (json.loads(stdout)["values"], json.loads(stdout)["file"]),
           (["OFF"], "user.cpm"))
    return problems


def case_user_level_refused(run):
    # ppt has no "allow_user_cpm" at the installation or site level.
    problems = []
    rc, stdout, stderr = run.config("set", "--user-level", "ppt", "mine.ptf")
    expect(problems, "exit", rc, 1)
    expect(problems, "stderr", stderr, "The directive ppt cannot be set to value mine.ptf "
                                       "because the directive \nis locked at \n"
                                       "project-setup: user-level writes of ppt need "
                                       "allow_user_cpm in zel.cpm or site.cpm\n")
    expect(problems, "files changed", run.changed(), [])
    in_force = ["$ZEL_INST_DIR/share/parts/standard.ptf", "./parts/connectors.ptf",
                "./parts/passives.ptf"]
    wanted = log_block(header_a("GLOBAL", "ppt", "mine.ptf"),
                       [("zel.cpm", [], []), ("site.cpm", [], []),
                        ("board.cpm", in_force, []), ("user.cpm", [], [])],
                       "ppt", in_force, "board.cpm")
    expect(problems, "cpm.log", run.log(), wanted)
    return problems


def case_project_level_under_user_value(run):
    # The user's value stays in force; the project file gets the project's value.
    problems = []
    rc, stdout, stderr = run.config("set", "use_library_ppt", "OFF")
    expect(problems, "exit", rc, 0)
    expect(problems, "board.cpm", run.toml("project")["GLOBAL"]["use_library_ppt"], "OFF")
    if "values stay in force" not in stderr:
        problems.append("no note on stderr: %r" % stderr)
    rc, stdout, _ = run.config("get", "use_library_ppt")
    expect(problems, "in force", stdout, "ON\n")
    expect(problems, "files changed", run.changed(), ["board/board.cpm"])
    return problems


def case_new_program(run):
    problems = []
    rc, stdout, _ = run.config("set", "Router.Mode", "fast lane")
    expect(problems, "exit", rc, 0)
    expect(problems, "section", run.toml("project").get("Router"), {"Mode": "fast lane"})
    rc, stdout, _ = run.config("get", "ROUTER.mode")
    expect(problems, "get", stdout, "fast lane\n")
    return problems


def break_project(run):
    run.write("project", "# broken\n[GLOBAL]\nppt = 3\n")


def case_malformed(run):
    problems = []
    for words in (["get", "ppt"], ["list"], ["set", "ppt", "a.ptf"]):
        rc, stdout, stderr = run.config(*words)
        expect(problems, " ".join(words) + " exit", rc, 2)
        if run.path("project") + ":3:" not in stderr:
            problems.append("%s: stderr %r" % (" ".join(words), stderr))
    expect(problems, "files changed", run.changed(), [])
    return problems


def case_cannot_save(run):
    problems = []
    # "control" is no directive of GLOBAL; another program's name is refused by the save.
    rc, _, stderr = run.config("set", "TOOL.control", "x")
    expect(problems, "exit", rc, 2)
    if run.path("project") not in stderr or "cannot save" not in stderr:
        problems.append("stderr %r" % stderr)
    expect(problems, "files changed", run.changed(), [])
    return problems


def read_only_project(run):
    os.chmod(run.path("project"), 0o444)


def case_read_only(run):
    # Refused as for any user, root included: nobody may write the file.
    problems = []
    rc, stdout, stderr = run.config("set", "match_case_sensitive_ptf", "ON")
    expect(problems, "exit", rc, 2)
    expect(problems, "stdout", stdout, "")
    wanted = ("project-setup: cannot save: %s: the file is read-only for this user (mode 0444, "
              % run.path("project"))
    if not stderr.startswith(wanted) or "it was not replaced" not in stderr:
        problems.append("stderr %r" % stderr)
    expect(problems, "files changed", run.changed(), [])
    expect(problems, "mode", os.stat(run.path("project")).st_mode & 0o7777, 0o444)
    return problems


def case_usage(run):
    problems = []
    table = [
        ([], "a command is needed"),
        (["frob"], "unknown command: frob"),
        (["get"], "get takes one NAME"),
        (["set", "ppt"], "set takes a NAME and at least one VALUE"),
        (["unset", "--show-origin", "ppt"], "--show-origin is for get and list"),
        (["get", "ppt", "merge_ppt"], "get takes one NAME"),
        (["set", "--show-origin", "ppt", "x"], "--show-origin is for get and list"),
        (["set", "--json", "ppt", "x"], "--json is for get and list"),
        (["list", "--user-level"], "--user-level is for set, append, unset and reset"),
        (["--screenshot", "x.png", "list"], "unknown option: --screenshot"),
        (["get", ".ppt"], "is no directive name"),
        (["--project"], "--project needs a value"),
    ]
    for words, message in table:
        rc, _, stderr = run.config(*words)
        expect(problems, "%r exit" % words, rc, 2)
        if message and message not in stderr:
            problems.append("%r: stderr %r" % (words, stderr))
    rc, stdout, _ = run.config("--help", levels=False)
    expect(problems, "help exit", rc, 0)
    for text in ("get NAME", "list", "--show-origin", "--json", "set NAME VALUE...",
                 "append NAME VALUE...", "unset NAME", "--user-level", "Exit status",
                 "4  another program kept the level file locked", "PROJECT_SETUP_LOCK_WAIT_MS"):
        if text not in stdout:
            problems.append("help lacks %r" % text)
    rc, _, stderr = run.config("--project", run.root + "/nowhere", "list", levels=False)
    expect(problems, "missing project exit", rc, 2)
    expect(problems, "files changed", run.changed(), [])
    return problems


def case_value_after_name(run):
    problems = []
    rc, _, _ = run.config("set", "exclude_ppt", "--json", "--user-level")
    expect(problems, "exit", rc, 0)
    expect(problems, "values", run.toml("project")["GLOBAL"]["exclude_ppt"],
           ["--json", "--user-level"])
    rc, _, _ = run.config("set", "--", "include_ppt", "--x")
    expect(problems, "after --", run.toml("project")["GLOBAL"]["include_ppt"], "--x")
    return problems


def put_in_global(run, level, line):
    """`line` becomes line 3 of the level's file, just under its [GLOBAL] header."""
    text = open(run.path(level), encoding="utf-8").read()
    run.write(level, text.replace("[GLOBAL]\n", "[GLOBAL]\n" + line + "\n", 1))


def lock_at_installation(run, level, line):
    text = open(run.path(level), encoding="utf-8").read()
    run.write(level, text.replace('use_library_ppt = "allow_user_cpm"',
                                  'use_library_ppt = "allow_user_cpm"\n' + line))


def case_locks_bind_reading(run):
    """Each row edits a fresh copy of the demo, then reads the directive back."""
    problems = []
    rows = [
        # name, edits (level, how, line), directive, values in force, their file,
        # (level, line) of each value ignored, the file that locks them
        ("OFF in user.cpm under the site's lock",
         [("user", put_in_global, 'merge_ppt = "OFF"')], "merge_ppt", ["ON"], "site.cpm",
         [("user", 3)], "site.cpm"),
        ("OFF in the project file under the site's lock",
         [("project", put_in_global, 'merge_ppt = "OFF"')], "merge_ppt", ["ON"], "site.cpm",
         [("project", 3)], "site.cpm"),
        ("use_library_ppt in user.cpm, which zel.cpm opens", [], "use_library_ppt", ["ON"],
         "user.cpm", [], None),
        ("a lock at the installation level",
         [("install", lock_at_installation, 'merge_ppt = "lock"'),
          ("project", put_in_global, 'merge_ppt = "ON"'),
          ("user", put_in_global, 'merge_ppt = "ON"')],
         "merge_ppt", ["OFF"], "zel.cpm", [("site", 4), ("project", 3), ("user", 3)],
         "zel.cpm"),
    ]
    for name, edits, directive, values, origin, ignored, lock in rows:
        shutil.rmtree(run.demo)
        shutil.copytree(run.args_demo, run.demo)
        run.before = snapshot(run.demo)
        for level, how, line in edits:
            how(run, level, line)
        rc, stdout, stderr = run.config("get", directive)
        expect(problems, name + ": get", (rc, stdout), (0, "".join(v + "\n" for v in values)))
        warnings = ["project-setup: warning: %s:%d:1: %s is ignored: %s locks it" %
                    (run.path(level), line, directive, lock) for level, line in ignored]
        expect(problems, name + ": warnings",
               [l for l in stderr.splitlines() if "is ignored" in l], warnings)
        rc, stdout, _ = run.config("list", "--show-origin")
        line = "%s\tGLOBAL.%s = [%s]\n" % (origin, directive,
                                           ", ".join('"%s"' % v for v in values))
        if line not in stdout:
            problems.append("%s: list --show-origin lacks %r: %r" % (name, line, stdout))
        rc, stdout, _ = run.config("get", directive, "--json")
        entry = json.loads(stdout)
        expect(problems, name + ": --json", (entry["values"], entry["file"]), (values, origin))
        expect(problems, name + ": --json ignored",
               [(i["file"], i["locked_by"]) for i in entry["ignored"]],
               [(os.path.basename(run.path(level)), lock) for level, _ in ignored])
        # Reading changed nothing: the ignored values stay in their files.
        expect(problems, name + ": files", run.changed(),
               sorted(LEVEL_FILES[level] for level, _, _ in edits))
    return problems


def case_user_value_not_opened(run):
    problems = []
    run.write("user", open(run.path("user"), encoding="utf-8").read() + 'ppt = "mine.ptf"\n')
    rc, stdout, stderr = run.config("get", "ppt", "--json")
    entry = json.loads(stdout)
    expect(problems, "in force", (rc, entry["file"]), (0, "board.cpm"))
    expect(problems, "ignored", entry["ignored"],
           [{"level": 3, "file": "user.cpm", "path": run.path("user"), "values": ["mine.ptf"],
             "locked_by": None}])
    wanted = ("project-setup: warning: %s:4:1: ppt is ignored: user.cpm values count only "
              "where zel.cpm or site.cpm gives allow_user_cpm\n" % run.path("user"))
    if wanted not in stderr:
        problems.append("stderr %r" % stderr)
    return problems


def nul_in_project_value(run):
    put_in_global(run, "project", 'include_ppt = ["ok.ptf", "a\\u0000b.ptf"]')


def case_nul(run):
    problems = []
    rc, _, stderr = run.config("get", "include_ppt")
    expect(problems, "exit", rc, 2)
    wanted = ("%s:3:26: value 2 of directive 'include_ppt' in [GLOBAL] holds U+0000 (NUL); "
              "values cannot hold it" % run.path("project"))
    if wanted not in stderr:
        problems.append("stderr %r" % stderr)
    return problems


def huge_project_file(run):
    os.truncate(run.path("project"), 20 * 1000 ** 3)


def case_huge_file(run):
    problems = []
    for words in (["get", "ppt"], ["list"], ["set", "ppt", "a.ptf"]):
        # A program that tried to hold the whole 20 GB would fail in 4 GB.
        rc, stdout, stderr = run.config(*words, limit=4000000)
        expect(problems, " ".join(words) + " exit", rc, 2)
        wanted = ("%s: too large to be a level file: 20000000000 bytes, more than the "
                  "67108864 bytes (64 MiB) a level file may hold" % run.path("project"))
        if wanted not in stderr:
            problems.append("%s: stderr %r" % (" ".join(words), stderr))
    expect(problems, "files changed", run.changed(), [])
    return problems


def many_values_project_file(run):
    # Under the size cap, but its four million values need far more memory than the limit below
    # leaves (the program itself runs in less than 150 MB).
    with open(run.path("project"), "w", encoding="utf-8") as f:
        f.write("[GLOBAL]\nppt = [" + ", ".join('"%07d.ptf"' % i for i in range(4000000)) + "]\n")


def case_out_of_memory(run):
    if "ASAN_OPTIONS" in os.environ:
        return []  # no address space limit under AddressSanitizer
    problems = []
    rc, _, stderr = run.config("get", "ppt", limit=400000)
    expect(problems, "exit", rc, 2)
    wanted = "%s: out of memory while reading it (%d bytes)" % (
        run.path("project"), os.path.getsize(run.path("project")))
    if wanted not in stderr:
        problems.append("stderr %r" % stderr)
    expect(problems, "files changed", run.changed(), [])
    return problems


CASES = [
    ("locks bind reading", None, case_locks_bind_reading),
    ("a user value without allow_user_cpm", None, case_user_value_not_opened),
    ("a 20 GB file under a 4 GB address space", huge_project_file, case_huge_file),
    ("a NUL in a value", nul_in_project_value, case_nul),
    ("out of memory in a file under the cap", many_values_project_file, case_out_of_memory),
    ("get", None, case_get),
    ("set nowhere and set empty", lock_only_and_empty, case_set_nowhere),
    ("list --show-origin", None, case_list),
    ("--json", None, case_json),
    ("set of a free directive", None, case_set_free),
    ("set of one value", None, case_set_one_value),
    ("set of the site-locked option", None, case_set_locked),
    ("append", None, case_append),
    ("unset", None, case_unset),
    ("--user-level allowed", None, case_user_level_allowed),
    ("--user-level without allow_user_cpm", None, case_user_level_refused),
    ("project level under a user value", None, case_project_level_under_user_value),
    ("a new program", None, case_new_program),
    ("malformed level file", break_project, case_malformed),
    ("a file that cannot be saved", None, case_cannot_save),
    ("a read-only project file", read_only_project, case_read_only),
    ("usage errors", None, case_usage),
    ("values after NAME", None, case_value_after_name),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    failed = 0
    for name, setup, case in CASES:
        run = Run(args, setup)
        try:
            problems = case(run)
        except Exception as error:  # a crash of one case is that case's failure
            problems = ["%s: %s" % (type(error).__name__, error)]
        finally:
            run.close()
        if problems:
            failed += 1
            print("FAILED %s:\n  %s" % (name, "\n  ".join(problems)), file=sys.stderr)
        else:
            print("passed:", name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
