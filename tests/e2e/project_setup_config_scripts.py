#!/usr/bin/env python3
"""project-setup config as scripts use it: one table row per behaviour a script relies on.

Each row runs the real program on a fresh copy of the demo project, with no display, and checks
the exit code, stdout and stderr exactly, and the level files afterwards: the files that change
are exactly the ones named, each byte for byte as the row's edit of the old text gives it, and
read back with Python's own TOML reader.
"""

import argparse
import os
import subprocess
import sys
import tomllib

from project_setup_config import Run, log_block, header_a

MISSING = object()

BOARD = "board/board.cpm"
USER = "user/user.cpm"
SITE = "site/site.cpm"

PPT_LINES = ('# the installation\'s standard part table\n'
             'ppt = [\n'
             '    "$ZEL_INST_DIR/share/parts/standard.ptf",   # the installation\'s standard part table\n'
             '    "./parts/connectors.ptf",\n'
             '    "./parts/passives.ptf",\n'
             ']\n')
IN_FORCE_PPT = ["$ZEL_INST_DIR/share/parts/standard.ptf", "./parts/connectors.ptf",
                "./parts/passives.ptf"]


def replaced(old, new):
    """An edit of a file's text: `old` (which must stand there once) becomes `new`."""
    def edit(text):
        assert text.count(old.encode()) == 1, "%r is not in the file once" % old
        return text.replace(old.encode(), new.encode())
    return edit


class Row:
    def __init__(self, name, words, rc, stdout="", stderr="", files=None, toml=(), setup=None,
                 cwd="root", project="{demo}/board", out="pipe", after=(), log=None):
        self.name = name
        self.words = words
        self.rc = rc
        self.stdout = stdout
        self.stderr = stderr
        self.files = files or {}   # file: edit of its old bytes
        self.toml = toml           # (file, section, directive, value or MISSING)
        self.setup = setup
        self.cwd = cwd             # "root", "demo" or "board"
        self.project = project     # None: no --project
        self.out = out             # "pipe", "full", "closed" or "broken"
        self.after = after         # (words, rc, stdout) run afterwards
        self.log = log             # what cpm.log must hold: None nothing, True something


def execute(args, run, row, words, out):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": run.root,
           "HOME": run.root, "LANG": "C.UTF-8"}
    env.update({k: v for k, v in os.environ.items()
        if k.endswith("SAN_OPTIONS") or k == "PPTSETUP_SAVE_PARSE_BACK"})
    command = [args.app, "config"]
    if row.project is not None:
        command += ["--project", row.project.format(demo=run.demo)]
    for option, folder in (("--install", "install"), ("--site", "site"), ("--user", "user")):
        command += [option, os.path.join(run.demo, folder)]
    command += words
    cwd = {"root": run.root, "demo": run.demo, "board": os.path.join(run.demo, "board")}[row.cwd]
    kwargs = dict(env=env, cwd=cwd, stderr=subprocess.PIPE, timeout=60)
    if out == "pipe":
        result = subprocess.run(command, stdout=subprocess.PIPE, **kwargs)
        return result.returncode, result.stdout, result.stderr
    if out == "full":
        with open("/dev/full", "wb") as full:
            result = subprocess.run(command, stdout=full, **kwargs)
    elif out == "closed":
        result = subprocess.run(command, preexec_fn=lambda: os.close(1), **kwargs)
    else:  # broken: the reader is gone before the program starts
        reader, writer = os.pipe()
        os.close(reader)
        try:
            result = subprocess.run(command, stdout=writer, **kwargs)
        finally:
            os.close(writer)
    return result.returncode, None, result.stderr


def check_row(args, row):
    run = Run(args, row.setup)
    problems = []
    try:
        old = dict(run.before)
        fill = {"demo": run.demo, "root": run.root}
        rc, stdout, stderr = execute(args, run, row, row.words, row.out)
        if rc != row.rc:
            problems.append("exit %r, expected %r" % (rc, row.rc))
        wanted_out = row.stdout(run) if callable(row.stdout) else row.stdout.format(**fill)
        if stdout is not None and stdout != wanted_out.encode():
            problems.append("stdout %r, expected %r" % (stdout, wanted_out.encode()))
        if stderr != row.stderr.format(**fill).encode():
            problems.append("stderr %r, expected %r" % (stderr, row.stderr.format(**fill)))
        changed = run.changed()
        if changed != sorted(row.files):
            problems.append("files changed %r, expected %r" % (changed, sorted(row.files)))
        for name, edit in row.files.items():
            path = os.path.join(run.demo, name)
            now = open(path, "rb").read() if os.path.exists(path) else None
            wanted = edit(old.get(name, b""))
            if now != wanted:
                problems.append("%s:\n%s\nexpected:\n%s" % (name, now, wanted))
        for name, section, directive, value in row.toml:
            with open(os.path.join(run.demo, name), "rb") as f:
                got = tomllib.load(f).get(section, {}).get(directive, MISSING)
            if got != value:
                problems.append("%s [%s] %s: %r, expected %r" % (
                    name, section, directive, "missing" if got is MISSING else got,
                    "missing" if value is MISSING else value))
        log = run.log()
        if row.log is None and log is not None:
            problems.append("cpm.log written: %r" % log)
        if row.log is True and not log:
            problems.append("no cpm.log block")
        if isinstance(row.log, bytes) and log != row.log:
            problems.append("cpm.log %r, expected %r" % (log, row.log))
        for words, code, out in row.after:
            rc, stdout, stderr = execute(args, run, row, words, "pipe")
            if (rc, stdout) != (code, out.format(**fill).encode()):
                problems.append("then %s: %r %r %r" % (" ".join(words), rc, stdout, stderr))
    except Exception as error:  # a crash of one row is that row's failure
        problems.append("%s: %s" % (type(error).__name__, error))
    finally:
        run.close()
    return problems


# ---- setups ----

def without_user_file(run):
    os.remove(run.path("user"))


def user_gives_ppt(run):
    run.write("user", open(run.path("user"), encoding="utf-8").read() + 'ppt = "mine.ptf"\n')


def project_gives_merge(run):
    text = open(run.path("project"), encoding="utf-8").read()
    run.write("project", text.replace('match_case_sensitive_ptf = "OFF"\n',
                                      'match_case_sensitive_ptf = "OFF"\nmerge_ppt = "OFF"\n'))


def commented_ppt(run):
    text = open(run.path("project"), encoding="utf-8").read()
    run.write("project", text.replace("ppt = [", "# the installation's standard part table\n"
                                                 "ppt = [", 1))


def newline_value(run):
    text = open(run.path("project"), encoding="utf-8").read()
    run.write("project", text.replace('exclude_ppt = ["OBSOLETE_RESISTORS"]',
                                      'exclude_ppt = ["two\\nlines", "one"]'))


# ---- the table ----

NO_SPACE = "project-setup: cannot write standard output: No space left on device\n"
CLOSED = "project-setup: standard output is closed\n"
USER_REASON = ("project-setup: user-level writes of ppt need allow_user_cpm in zel.cpm or "
               "site.cpm\n")
MERGE_LOCK = 'project-setup: project-level writes of merge_ppt are locked by "lock" in site.cpm\n'
BOARD_HEAD = "--- {demo}/board/board.cpm\n+++ {demo}/board/board.cpm\n"
AROUND_EXCLUDE = ('@@ -5,7 +5,7 @@\n     "./parts/connectors.ptf",\n     "./parts/passives.ptf",\n'
                  ' ]\n-exclude_ppt = ["OBSOLETE_RESISTORS"]\n+%s\n match_case_sensitive_ptf = "OFF"\n'
                  ' \n [TESSELLARIUM]\n')
GLOBAL_NEAREST = "project-setup config: GLOBAL has no directive %s; did you mean %s?\n"
OPTION = "project-setup config: %s takes one value, ON or OFF (any letter case); %s\n"


def json_get(program, directive, values, level, file, path, writable, closed):
    import json
    return json.dumps({"program": program, "directive": directive, "values": values,
                       "level": level, "file": file, "path": path, "writable": writable,
                       "closed_by": closed, "ignored": []}, ensure_ascii=False) + "\n"


def closed(reason, files, demo):
    paths = {"zel.cpm": "install/zel.cpm", "site.cpm": "site/site.cpm"}
    return {"reason": reason, "files": files,
            "paths": [os.path.join(demo, paths[f]) for f in files]}


ROWS = [
    # Output errors: a message and exit 6; a broken pipe stays SIGPIPE.
    Row("get into a full disk", ["get", "ppt"], 6, stderr=NO_SPACE, out="full"),
    Row("list into a full disk", ["list"], 6, stderr=NO_SPACE, out="full"),
    Row("get with stdout closed", ["get", "ppt"], 6, stderr=CLOSED, out="closed"),
    Row("no write with stdout closed", ["set", "exclude_ppt", "A"], 6, stderr=CLOSED,
        out="closed"),
    Row("list into a broken pipe", ["list"], -13, out="broken"),
    Row("a quiet write into a full disk saves", ["set", "--quiet", "exclude_ppt", "A"], 0,
        out="full", files={BOARD: replaced('["OBSOLETE_RESISTORS"]', '["A"]')},
        toml=[(BOARD, "GLOBAL", "exclude_ppt", ["A"])]),

    # The default project: the current directory, whatever the slashes.
    Row("no --project inside board", ["get", "merge_ppt"], 0, "ON\n", cwd="board", project=None),
    Row("--project .", ["get", "merge_ppt"], 0, "ON\n", cwd="board", project="."),
    Row("--project board/", ["get", "merge_ppt"], 0, "ON\n", cwd="demo", project="board/"),
    Row("--project ./board//", ["get", "merge_ppt"], 0, "ON\n", cwd="demo",
        project="./board//"),
    Row("a write without --project", ["set", "--quiet", "exclude_ppt", "A"], 0, cwd="board",
        project=None, files={BOARD: replaced('["OBSOLETE_RESISTORS"]', '["A"]')}),

    # -h everywhere (checked against --help in main); after a write's NAME it is a value.
    Row("set NAME -h is a value", ["set", "exclude_ppt", "-h"], 0,
        "saved {demo}/board/board.cpm: GLOBAL.exclude_ppt (rewritten)\n",
        files={BOARD: replaced('["OBSOLETE_RESISTORS"]', '["-h"]')},
        toml=[(BOARD, "GLOBAL", "exclude_ppt", ["-h"])]),

    # A refusal's reason after the store's text and its cpm.log block.
    Row("user level without allow_user_cpm", ["set", "--user-level", "ppt", "u.ptf"], 1,
        stderr="The directive ppt cannot be set to value u.ptf because the directive \n"
               "is locked at \n" + USER_REASON,
        log=log_block(header_a("GLOBAL", "ppt", "u.ptf"),
                      [("zel.cpm", [], []), ("site.cpm", [], []),
                       ("board.cpm", IN_FORCE_PPT, []), ("user.cpm", [], [])],
                      "ppt", IN_FORCE_PPT, "board.cpm")),
    Row("locked at the site", ["set", "merge_ppt", "OFF"], 1,
        stderr="The directive merge_ppt cannot be set to value OFF because the directive \n"
               "is locked at site.cpm\n" + MERGE_LOCK, log=True),

    # Names GLOBAL does not know, and the options' words.
    Row("typo in GLOBAL", ["set", "mege_ppt", "ON"], 2,
        stderr=GLOBAL_NEAREST % ("mege_ppt", "merge_ppt")),
    Row("typo with a program", ["append", "GLOBAL.Exclude_PTT", "x"], 2,
        stderr=GLOBAL_NEAREST % ("Exclude_PTT", "exclude_ppt")),
    Row("typo in reset", ["reset", "--dry-run", "match_case_sensitive"], 2,
        stderr=GLOBAL_NEAREST % ("match_case_sensitive", "match_case_sensitive_ptf")),
    Row("an option is not maybe", ["set", "match_case_sensitive_ptf", "maybe"], 2,
        stderr=OPTION % ("match_case_sensitive_ptf", "'maybe' is neither")),
    Row("an option takes one value", ["set", "use_library_ppt", "ON", "OFF"], 2,
        stderr=OPTION % ("use_library_ppt", "2 were given")),
    Row("append to an option", ["append", "--user-level", "use_library_ppt", "ON"], 2,
        stderr=OPTION % ("use_library_ppt", "append makes a list of it")),
    Row("an option in any letter case", ["set", "--quiet", "match_case_sensitive_ptf", "On"], 0,
        files={BOARD: replaced('match_case_sensitive_ptf = "OFF"',
                               'match_case_sensitive_ptf = "On"')}),
    Row("another program takes any name", ["set", "--quiet", "TESSELLARIUM.mege_ppt", "x"], 0,
        files={BOARD: replaced('board_outline = "outline.dxf"\n',
                               'board_outline = "outline.dxf"\nmege_ppt = "x"\n')}),

    # reset: the level below in force again; unset keeps its empty list.
    Row("reset at the project level", ["reset", "match_case_sensitive_ptf"], 0,
        "saved {demo}/board/board.cpm: GLOBAL.match_case_sensitive_ptf (removed)\n",
        files={BOARD: replaced('match_case_sensitive_ptf = "OFF"\n', "")},
        toml=[(BOARD, "GLOBAL", "match_case_sensitive_ptf", MISSING)],
        after=[(["get", "match_case_sensitive_ptf", "--show-origin"], 0, "zel.cpm\tOFF\n")]),
    Row("reset takes the comment lines above", ["reset", "--quiet", "ppt"], 0,
        setup=commented_ppt, files={BOARD: replaced(PPT_LINES, "")},
        toml=[(BOARD, "GLOBAL", "ppt", MISSING)],
        after=[(["get", "ppt", "--show-origin"], 0, "")]),
    Row("reset at the user level", ["reset", "--user-level", "use_library_ppt"], 0,
        "saved {demo}/user/user.cpm: GLOBAL.use_library_ppt (removed)\n",
        files={USER: replaced('use_library_ppt = "ON"\n', "")},
        toml=[(USER, "GLOBAL", "use_library_ppt", MISSING)],
        after=[(["get", "use_library_ppt"], 0, "OFF\n")]),
    Row("unset at the user level keeps an empty list", ["unset", "--user-level",
                                                       "use_library_ppt"], 0,
        "saved {demo}/user/user.cpm: GLOBAL.use_library_ppt (rewritten)\n",
        files={USER: replaced('use_library_ppt = "ON"', "use_library_ppt = []")},
        toml=[(USER, "GLOBAL", "use_library_ppt", [])],
        after=[(["get", "use_library_ppt", "--show-origin"], 0, "")]),
    Row("reset of what the level does not give", ["reset", "merge_ppt"], 5,
        stderr="project-setup: board.cpm does not give GLOBAL.merge_ppt; nothing to reset\n"),
    Row("reset of what the user level does not give", ["reset", "--user-level", "ppt"], 5,
        stderr="project-setup: user.cpm does not give GLOBAL.ppt; nothing to reset\n"),
    Row("reset of a name no level sets", ["reset", "TOOL.nothing"], 5,
        stderr="project-setup: board.cpm does not give TOOL.nothing; nothing to reset\n"),
    Row("reset under a lock", ["reset", "merge_ppt"], 1, setup=project_gives_merge,
        stderr="project-setup: warning: {demo}/board/board.cpm:10:1: merge_ppt is ignored: "
               "site.cpm locks it\n"
               "The directive merge_ppt cannot be modified because the directive \n"
               "is locked at site.cpm\n" + MERGE_LOCK, log=True),
    Row("reset at a closed user level", ["reset", "--user-level", "ppt"], 1,
        setup=user_gives_ppt,
        stderr="project-setup: warning: {demo}/user/user.cpm:4:1: ppt is ignored: user.cpm "
               "values count only where zel.cpm or site.cpm gives allow_user_cpm\n"
               "The directive ppt cannot be modified because the directive \n"
               "is locked at \n" + USER_REASON, log=True),

    # Reading.
    Row("get --show-origin", ["get", "--show-origin", "ppt"], 0,
        "".join("board.cpm\t%s\n" % v for v in IN_FORCE_PPT)),
    Row("get -z", ["get", "exclude_ppt", "-z"], 0, "two\nlines\0one\0", setup=newline_value),
    Row("get --null --show-origin", ["get", "--null", "--show-origin", "merge_ppt"], 0,
        "site.cpm\0ON\0"),
    Row("get --default of a name no level sets", ["get", "--default", "7", "TOOL.depth"], 0,
        "7\n"),
    Row("get --default= of a set name", ["get", "--default=7", "merge_ppt"], 0, "ON\n"),
    Row("get --default --json", ["get", "--default", "a b", "--json", "TOOL.depth"], 0,
        '{{"program": "TOOL", "directive": "depth", "values": ["a b"], "default": true}}\n'),
    Row("list PATTERN", ["list", "*_PPT"], 0,
        'GLOBAL.exclude_ppt = ["OBSOLETE_RESISTORS"]\nGLOBAL.include_ppt = []\n'
        'GLOBAL.use_library_ppt = ["ON"]\nGLOBAL.merge_ppt = ["ON"]\n'),
    Row("list PATTERN with a program", ["list", "--show-origin", "tess*.*"], 0,
        'zel.cpm\tTESSELLARIUM.grid = ["0.05"]\n'
        'board.cpm\tTESSELLARIUM.board_outline = ["outline.dxf"]\n'),
    Row("list -z", ["list", "-z", "*clude_ppt"], 0,
        "GLOBAL.exclude_ppt\ntwo\nlines\0GLOBAL.exclude_ppt\none\0GLOBAL.include_ppt\0",
        setup=newline_value),
    Row("list -z --show-origin", ["list", "-z", "--show-origin", "merge_ppt"], 0,
        "site.cpm\0GLOBAL.merge_ppt\nON\0"),
    Row("list PATTERN matching nothing", ["list", "nothing*"], 0, ""),

    # Writable before writing, with the file that closes the level.
    Row("--json writable: locked", ["get", "--json", "merge_ppt"], 0,
        lambda run: json_get("GLOBAL", "merge_ppt", ["ON"], 1, "site.cpm", run.path("site"),
                             {"project": False, "user": False},
                             {"project": closed("lock", ["site.cpm"], run.demo),
                              "user": closed("lock", ["site.cpm"], run.demo)})),
    Row("--json writable: no allow_user_cpm", ["get", "--json", "ppt"], 0,
        lambda run: json_get("GLOBAL", "ppt", IN_FORCE_PPT, 2, "board.cpm", run.path("project"),
                             {"project": True, "user": False},
                             {"project": None,
                              "user": closed("no allow_user_cpm", ["zel.cpm", "site.cpm"],
                                             run.demo)})),
    Row("--json writable: open", ["get", "--json", "use_library_ppt"], 0,
        lambda run: json_get("GLOBAL", "use_library_ppt", ["ON"], 3, "user.cpm",
                             run.path("user"), {"project": True, "user": True},
                             {"project": None, "user": None})),

    # Previews and quiet writes.
    Row("set --dry-run", ["set", "--dry-run", "exclude_ppt", "A", "B"], 0,
        BOARD_HEAD + AROUND_EXCLUDE % 'exclude_ppt = ["A", "B"]'),
    Row("append --dry-run", ["append", "--dry-run", "exclude_ppt", "X"], 0,
        BOARD_HEAD + AROUND_EXCLUDE % 'exclude_ppt = ["OBSOLETE_RESISTORS", "X"]'),
    Row("unset --dry-run", ["unset", "--dry-run", "exclude_ppt"], 0,
        BOARD_HEAD + AROUND_EXCLUDE % "exclude_ppt = []"),
    Row("reset --dry-run", ["reset", "--dry-run", "match_case_sensitive_ptf"], 0,
        BOARD_HEAD + '@@ -6,7 +6,6 @@\n     "./parts/passives.ptf",\n ]\n'
        ' exclude_ppt = ["OBSOLETE_RESISTORS"]\n-match_case_sensitive_ptf = "OFF"\n \n'
        ' [TESSELLARIUM]\n board_outline = "outline.dxf"\n'),
    Row("--dry-run of a new file", ["set", "--dry-run", "--user-level", "use_library_ppt",
                                    "OFF"], 0,
        '--- /dev/null\n+++ {demo}/user/user.cpm\n@@ -0,0 +1,2 @@\n+[GLOBAL]\n'
        '+use_library_ppt = "OFF"\n', setup=without_user_file),
    Row("--dry-run with nothing to change", ["set", "--dry-run", "merge_ppt", "on"], 0,
        "nothing to save: GLOBAL.merge_ppt already holds these values\n"),
    Row("--dry-run refused", ["set", "--dry-run", "merge_ppt", "OFF"], 1,
        stderr="The directive merge_ppt cannot be set to value OFF because the directive \n"
               "is locked at site.cpm\n" + MERGE_LOCK, log=True),
    Row("--quiet", ["set", "--quiet", "ppt", "a.ptf"], 0,
        files={BOARD: replaced(PPT_LINES.split("\n", 1)[1], 'ppt = [\n    "a.ptf",\n]\n')},
        toml=[(BOARD, "GLOBAL", "ppt", ["a.ptf"])]),
    Row("--quiet with nothing to save", ["unset", "-q", "TOOL.nothing"], 0),

    # The new options where they do not belong.
    Row("--dry-run on get", ["get", "--dry-run", "ppt"], 2,
        stderr="project-setup config: --dry-run is for set, append, unset and reset\n"
               "Try 'project-setup config --help'.\n"),
    Row("-z on set", ["set", "-z", "ppt", "x"], 2,
        stderr="project-setup config: --null is for get and list\n"
               "Try 'project-setup config --help'.\n"),
    Row("-z with --json", ["list", "-z", "--json"], 2,
        stderr="project-setup config: --null and --json do not go together\n"
               "Try 'project-setup config --help'.\n"),
    Row("--default on list", ["list", "--default", "x"], 2,
        stderr="project-setup config: --default is for get\n"
               "Try 'project-setup config --help'.\n"),
    Row("--default without its value", ["get", "ppt", "--default"], 2,
        stderr="project-setup config: --default needs a value\n"
               "Try 'project-setup config --help'.\n"),
    Row("list with two patterns", ["list", "a", "b"], 2,
        stderr="project-setup config: list takes at most one PATTERN\n"
               "Try 'project-setup config --help'.\n"),
    Row("reset without NAME", ["reset"], 2,
        stderr="project-setup config: reset takes one NAME\n"
               "Try 'project-setup config --help'.\n"),
    Row("an unknown short option", ["get", "-x", "ppt"], 2,
        stderr="project-setup config: unknown option: -x\n"
               "Try 'project-setup config --help'.\n"),
]


def check_help(args):
    """-h and --help give the same text everywhere before a write's NAME."""
    problems = []
    row = Row("help", [], 0, project=None)
    run = Run(args)
    try:
        rc, reference, stderr = execute(args, run, row, ["--help"], "pipe")
        if rc != 0 or stderr or b"reset NAME" not in reference or b"--dry-run" not in reference:
            problems.append("--help: %r %r" % (rc, stderr))
        for text in (b"an empty list in force", b"5  reset of a directive",
                     b"6  standard output", b"4  another program", b"-z, --null"):
            if text not in reference:
                problems.append("--help lacks %r" % text)
        for words in (["-h"], ["get", "-h"], ["get", "ppt", "-h"], ["list", "--help"],
                      ["set", "-h"], ["reset", "-h"], ["--json", "-h", "list"]):
            rc, stdout, stderr = execute(args, run, row, words, "pipe")
            if (rc, stdout, stderr) != (0, reference, b""):
                problems.append("%s: %r %r" % (" ".join(words), rc, stderr))
        if run.changed():
            problems.append("files changed: %r" % run.changed())
    finally:
        run.close()
    return problems


def check_window(args):
    """The window takes its project from the current directory or "board/" as config does."""
    problems = []
    for cwd, project in (("board", None), ("board", "."), ("demo", "board/")):
        run = Run(args)
        try:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": run.root,
                   "HOME": run.root, "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen"}
            env.update({k: v for k, v in os.environ.items()
                if k.endswith("SAN_OPTIONS") or k == "PPTSETUP_SAVE_PARSE_BACK"})
            shot = os.path.join(run.root, "shot.png")
            command = [args.app]
            if project is not None:
                command += ["--project", project]
            command += ["--install", os.path.join(run.demo, "install"), "--screenshot", shot]
            result = subprocess.run(command, env=env, capture_output=True, timeout=120,
                                    cwd=run.demo if cwd == "demo" else os.path.join(run.demo, cwd))
            wanted = ("screenshot saved to %s\n" % shot).encode()
            if result.returncode != 0 or result.stdout != wanted:
                problems.append("window in %s with --project %s: %r %r %r" % (
                    cwd, project, result.returncode, result.stdout, result.stderr[-300:]))
        finally:
            run.close()
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    failed = 0
    checks = [(row.name, lambda row=row: check_row(args, row)) for row in ROWS]
    checks += [("-h everywhere", lambda: check_help(args)),
               ("the window's default project", lambda: check_window(args))]
    for name, check in checks:
        try:
            problems = check()
        except Exception as error:  # a crash of one check is that check's failure
            problems = ["%s: %s" % (type(error).__name__, error)]
        if problems:
            failed += 1
            print("FAILED %s:\n  %s" % (name, "\n  ".join(problems)), file=sys.stderr)
        else:
            print("passed:", name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
