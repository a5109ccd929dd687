#!/usr/bin/env python3
"""The manual page and the bash completion as installed: cmake --install into an empty prefix,
then `man -l` on the installed page, and the installed completion script in bash, on its own and
as bash-completion loads it, completing through the installed program on a copy of the demo."""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

MANUAL = os.path.join("share", "man", "man1", "project-setup.1.gz")
COMPLETION = os.path.join("share", "bash-completion", "completions", "project-setup")

# Completion cases: the words on the command line, the last one being completed, in a copy of
# the demo; and the words offered, in order.
DIRECTIVES = ["ppt", "exclude_ppt", "include_ppt", "use_library_ppt", "merge_ppt",
              "match_case_sensitive_ptf"]
COMPLETIONS = [
    ("the config command", ["con"], ["config"]),
    ("window options", ["--pro"], ["--project", "--project-name"]),
    ("config's commands", ["config", ""], ["get", "list", "set", "append", "unset", "reset"]),
    ("config's level options", ["config", "--s"], ["--site"]),
    ("a level directory", ["config", "--project", "bo"], ["board"]),
    ("a level directory after =", ["config", "--site", "=", "si"], ["site"]),
    ("a directive name", ["config", "get", "mer"], ["merge_ppt"]),
    ("the project's other programs", ["config", "--project", "board", "--install", "install",
                                      "get", ""],
     DIRECTIVES + ["TESSELLARIUM.grid", "TESSELLARIUM.board_outline"]),
    ("list's options", ["config", "list", "--"],
     ["--json", "--show-origin", "--null", "--help", "--"]),
    ("set's options", ["config", "set", "-"],
     ["--user-level", "--dry-run", "-q", "--quiet", "--help", "--"]),
    ("get's --default takes a value", ["config", "get", "--default", ""], []),
    ("reset completes names", ["config", "reset", "merge_p"], ["merge_ppt"]),
    ("a name after --user-level", ["config", "set", "--user-level", "match"],
     ["match_case_sensitive_ptf"]),
    ("an option's values", ["config", "--project", "board", "set", "merge_ppt", ""],
     ["ON", "OFF"]),
    ("no values for a list", ["config", "set", "ppt", "a", ""], []),
    ("a module file", ["--module", "board/board.c"], ["board/board.cpm"]),
]


def help_names(prefix, env, words):
    """The options (--name) and commands (indented words) that the installed program's help
    text `words` names."""
    help_text = subprocess.run([os.path.join(prefix, "bin", "project-setup")] + words, env=env,
                               capture_output=True, text=True, check=True, timeout=60).stdout
    names = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))
    names |= {"command " + name for name in
              re.findall(r"^  ([a-z]+)(?: [A-Z]| {2,})", help_text, re.MULTILINE)}
    return names


def man_text(page, env):
    """The page as `man -l` renders it, its whitespace runs made single spaces."""
    result = subprocess.run(["man", "-l", page], env=dict(env, MANWIDTH="200"),
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        return None, ["man -l failed (%d): %s" % (result.returncode, result.stderr)]
    problems = []
    # groff's own complaints, as Debian's package checker asks for them.
    warnings = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                              env=env, capture_output=True, text=True, timeout=60)
    if warnings.stderr.strip():
        problems.append("groff warns about the page:\n" + warnings.stderr)
    return " ".join(result.stdout.split()), problems


def check_manual(prefix, env):
    page = os.path.join(prefix, MANUAL)
    if not os.path.isfile(page):
        return ["not installed: " + MANUAL]
    with gzip.open(page, "rt", encoding="utf-8") as f:
        if not f.read().startswith(".\\\""):
            return [MANUAL + " is not the roff source"]
    text, problems = man_text(page, env)
    if text is None:
        return problems
    for wanted in ("PROJECT-SETUP(1)",
                   "project-setup - edit a design project's part table settings", "EXIT STATUS",
                   "4 A level file's lock could not be had within the wait "
                   "(another writer holds it).", "/usr/lib/pptsetup/pptpage.so"):
        if wanted not in text:
            problems.append("the page lacks %r" % wanted)
    # Every option and command that the program's help names is in the page.
    for words in (["--help"], ["config", "--help"]):
        names = help_names(prefix, env, words)
        if len(names) < 5:
            problems.append("found only %s in %s" % (sorted(names), " ".join(words)))
        for name in sorted(names):
            word = name.replace("command ", "")
            if not re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text):
                problems.append("the page does not document %s (from %s)" %
                                (name, " ".join(words)))
    return problems


def bash(script, env, cwd):
    return subprocess.run(["bash", "--norc", "--noprofile", "-c", script], env=env, cwd=cwd,
                          capture_output=True, text=True, timeout=60)


def check_completion(prefix, env, demo):
    script = os.path.join(prefix, COMPLETION)
    if not os.path.isfile(script):
        return ["not installed: " + COMPLETION]
    problems = []
    found = bash('source "$1" && complete -p project-setup'.replace("$1", script), env, demo)
    if found.stdout.strip() != "complete -F _project_setup project-setup":
        problems.append("sourced on its own: %r %r" % (found.stdout, found.stderr))
    # bash-completion loads a command's completion from the data directories on first use.
    loader = "/usr/share/bash-completion/bash_completion"
    loaded = bash('source %s && __load_completion project-setup && complete -p project-setup'
                  % loader, dict(env, XDG_DATA_DIRS=os.path.join(prefix, "share")), demo)
    if loaded.stdout.strip() != "complete -F _project_setup project-setup":
        problems.append("bash-completion did not load it from %s: %r %r" %
                        (os.path.join(prefix, "share"), loaded.stdout, loaded.stderr))
    def complete(words):
        line = ["project-setup"] + words
        quoted = " ".join("'" + w.replace("'", "'\\''") + "'" for w in line)
        result = bash('source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; _project_setup; '
                      'printf "%%s\\n" "${COMPREPLY[@]}"' % (script, quoted, len(line) - 1),
                      env, demo)
        return [w for w in result.stdout.split("\n") if w], result

    for name, words, wanted in COMPLETIONS:
        got, result = complete(words)
        if result.returncode != 0 or got != wanted:
            problems.append("%s: %s gives %s, not %s %s" %
                            (name, " ".join(words), got, wanted, result.stderr.strip()))
    # What the help names, the completion offers: the window's options, config's commands.
    offered = set(complete(["--"])[0]) | {"command " + w for w in complete(["config", ""])[0]}
    for words in (["--help"], ["config", "--help"]):
        names = help_names(prefix, env, words)
        # config's options are offered after its command, which the table above checks.
        wanted = {n for n in names if n.startswith("command ")} if words[0] == "config" else names
        problems += ["the completion does not offer %s (from %s)" % (n, " ".join(words))
                     for n in sorted(wanted - offered)]
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()

    root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-docs-"))
    try:
        prefix = os.path.join(root, "prefix")
        install = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            problems = ["cmake --install failed:\n" + install.stdout + install.stderr]
        else:
            demo = os.path.join(root, "demo")
            shutil.copytree(args.demo, demo)
            # The installed program first on the path, as the completion runs it by name.
            env = {"PATH": os.path.join(prefix, "bin") + os.pathsep +
                   os.environ.get("PATH", "/usr/bin:/bin"),
                   "HOME": root, "TMPDIR": root, "LANG": "C.UTF-8"}
            env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k == "PPTSETUP_SAVE_PARSE_BACK"})
            problems = check_manual(prefix, env) + check_completion(prefix, env, demo)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if problems:
        print("FAILED:\n" + "\n".join(problems), file=sys.stderr)
        return 1
    print("passed: the installed manual page renders and the completion completes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
