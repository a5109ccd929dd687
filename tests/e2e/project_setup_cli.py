#!/usr/bin/env python3
"""project-setup's command line and its failures, rendered offscreen (no X server needed).

Each case runs the program on a fresh copy of the demo project and checks its exit code, what it
says on stderr and stdout, and that a refused start leaves the level files as they were.
"""

import argparse
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile


def limit_address_space():
    # As `ulimit -v 4000000` (KiB): a program that tried to hold a 20 GB file would fail.
    # AddressSanitizer reserves more than that for its shadow at start, so not under it.
    if "ASAN_OPTIONS" not in os.environ:
        limit = 4000000 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run_case(args, name, extra, setup=None, code=0, stderr=(), stdout=(), check=None):
    root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-cli-"))
    try:
        demo = os.path.join(root, "demo")
        shutil.copytree(args.demo, demo)
        if setup:
            setup(demo)
        before = snapshot(demo)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "offscreen",
               "TMPDIR": root, "HOME": root, "LANG": "C.UTF-8"}
        # A sanitized build reads its options (and suppressions) from the environment, and the
        # parse-back of every save under them; the tests
        # choose the fonts (FONTCONFIG_FILE) so that text measures the same on every machine.
        env.update({k: v for k, v in os.environ.items()
                    if k.endswith("SAN_OPTIONS") or k in ("FONTCONFIG_FILE", "PPTSETUP_SAVE_PARSE_BACK")})
        command = [args.app, "--project", os.path.join(demo, "board"),
                   "--install", os.path.join(demo, "install"),
                   "--site", os.path.join(demo, "site"), "--user", os.path.join(demo, "user")]
        words = [w.replace("{root}", root) for w in extra]
        result = subprocess.run(command + words, env=env, cwd=root, capture_output=True,
                                text=True, timeout=60, preexec_fn=limit_address_space)
        problems = []
        if result.returncode != code:
            problems.append("exit code %d, expected %d" % (result.returncode, code))
        for text in stderr:
            if text.replace("{root}", root) not in result.stderr:
                problems.append("stderr lacks %r" % text)
        for text in stdout:
            if text.replace("{root}", root) not in result.stdout:
                problems.append("stdout lacks %r" % text)
        if snapshot(demo) != before:
            problems.append("the demo's files changed")
        if check:
            problems += check(root)
        if problems:
            print("FAILED %s: %s\n---- stdout\n%s---- stderr\n%s" %
                  (name, "; ".join(problems), result.stdout, result.stderr), file=sys.stderr)
            return False
        print("passed:", name)
        return True
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_here(args, name, cwd_of, extra, code, stderr=(), stdout=()):
    """project-setup started without --project, on a fresh copy of the demo, in the directory
    `cwd_of(demo)`; checks the exit code, stderr and stdout, and that no file changed."""
    root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-cli-"))
    try:
        demo = os.path.join(root, "demo")
        shutil.copytree(args.demo, demo)
        cwd = cwd_of(demo)
        os.makedirs(cwd, exist_ok=True)
        before = snapshot(root)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "offscreen",
               "TMPDIR": root, "HOME": root, "LANG": "C.UTF-8"}
        env.update({k: v for k, v in os.environ.items()
            if k.endswith("SAN_OPTIONS") or k == "PPTSETUP_SAVE_PARSE_BACK"})
        words = [w.replace("{root}", root) for w in extra]
        result = subprocess.run([args.app] + words, env=env, cwd=cwd, capture_output=True,
                                text=True, timeout=60)
        problems = []
        if result.returncode != code:
            problems.append("exit code %d, expected %d" % (result.returncode, code))
        for text in stderr:
            if text.replace("{cwd}", cwd) not in result.stderr:
                problems.append("stderr lacks %r" % text)
        for text in stdout:
            if text.replace("{root}", root) not in result.stdout:
                problems.append("stdout lacks %r" % text)
        after = snapshot(root)
        after.pop("shot.png", None)
        if after != before:
            problems.append("files changed: %s" % sorted(set(after) ^ set(before)))
        if problems:
            print("FAILED %s: %s\n---- stdout\n%s---- stderr\n%s" %
                  (name, "; ".join(problems), result.stdout, result.stderr), file=sys.stderr)
            return False
        print("passed:", name)
        return True
    finally:
        shutil.rmtree(root, ignore_errors=True)


def snapshot(directory):
    files = {}
    for base, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(base, name)
            # Opening a FIFO would wait for a writer; a huge (sparse) file is told by its size.
            if os.path.isfile(path) and os.path.getsize(path) > 1 << 20:
                files[os.path.relpath(path, directory)] = os.path.getsize(path)
                continue
            if not os.path.isfile(path):
                files[os.path.relpath(path, directory)] = os.readlink(path) \
                    if os.path.islink(path) else "not a regular file"
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, directory)] = f.read()
    return files


def break_project_file(demo):
    with open(os.path.join(demo, "board", "board.cpm"), "w") as f:
        f.write("# broken\n[GLOBAL]\nppt = 3\n")


def break_site_file(demo):
    with open(os.path.join(demo, "site", "site.cpm"), "w") as f:
        f.write("[GLOBAL]\nmerge_ppt = \"ON\n")


def fifo_project_file(demo):
    path = os.path.join(demo, "board", "board.cpm")
    os.remove(path)
    os.mkfifo(path)


def socket_project_file(demo):
    path = os.path.join(demo, "board", "board.cpm")
    os.remove(path)
    # Bound by a relative name: a socket's address is short, the temporary directory may not be.
    here = os.getcwd()
    os.chdir(os.path.dirname(path))
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.bind("board.cpm")
    finally:
        os.chdir(here)


def huge_project_file(demo):
    os.truncate(os.path.join(demo, "board", "board.cpm"), 20 * 1000 ** 3)


def unknown_control_word(demo):
    with open(os.path.join(demo, "site", "site.cpm"), "a") as f:
        f.write("ppt = [\"lokc\"]\n")


def hard_linked_user_file(demo):
    os.link(os.path.join(demo, "user", "user.cpm"), os.path.join(demo, "user-copy.cpm"))


def dangling_user_link(demo):
    os.remove(os.path.join(demo, "user", "user.cpm"))
    os.symlink("../shared/user.cpm", os.path.join(demo, "user", "user.cpm"))


def png_written(root):
    path = os.path.join(root, "shot.png")
    try:
        with open(path, "rb") as f:
            return [] if f.read(8) == b"\x89PNG\r\n\x1a\n" else ["shot.png is no PNG"]
    except FileNotFoundError:
        return ["no shot.png"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--no-exports", required=True, help="a library without the exports")
    args = parser.parse_args()
    shot = ["--screenshot", "{root}/shot.png"]
    cases = [
        ("screenshot of the demo", shot + ["--expand"], None, 0, (),
         ["screenshot saved to {root}/shot.png"], png_written),
        ("help", ["--help"], None, 0, (), ["--project DIR", "--screenshot FILE"], None),
        ("unknown option", ["--frobnicate"], None, 2, ["unknown argument: --frobnicate"], (),
         None),
        ("option without its value", ["--module"], None, 2, ["--module needs a value"], (), None),
        ("malformed project file", shot, break_project_file, 2,
         ["{root}/demo/board/board.cpm:3:", "'ppt'"], (), None),
        ("malformed site file", shot, break_site_file, 2, ["{root}/demo/site/site.cpm:2:"], (),
         None),
        ("missing module", shot + ["--module", "{root}/none.so"], None, 1,
         ["cannot load the page module {root}/none.so"], (), None),
        ("module without the exports", shot + ["--module", args.no_exports], None, 1,
         ["does not export DesignSpecificOptions, IsModified, WriteToCPM, DeletePageObject, "
          "ValidateDirectiveAndUpdateCPM"], (), None),
        ("FIFO as the project file", shot, fifo_project_file, 2,
         ["{root}/demo/board/board.cpm: not a regular file: it is a FIFO (named pipe)"], (),
         None),
        ("socket as the project file", shot, socket_project_file, 2,
         ["{root}/demo/board/board.cpm: not a regular file: it is a socket"], (), None),
        # Every run has a 4 GB address space; this file is refused from its size alone.
        ("20 GB project file", shot, huge_project_file, 2,
         ["{root}/demo/board/board.cpm: too large to be a level file: 20000000000 bytes, "
          "more than the 67108864 bytes (64 MiB) a level file may hold"], (), None),
        ("unknown control word", shot, unknown_control_word, 0,
         ["project-setup: warning: {root}/demo/site/site.cpm:8:8: unknown control word 'lokc' "
          "for 'ppt' in [GLOBAL]; it is kept but has no effect (known: lock, allow_user_cpm)"],
         ["screenshot saved to"], None),
        ("hard-linked user file", shot, hard_linked_user_file, 0,
         ["project-setup: warning: {root}/demo/user/user.cpm: has 2 hard links; saving writes a "
          "new file in its place, so the other links keep the old text"],
         ["screenshot saved to"], None),
        ("dangling link as the user file", shot, dangling_user_link, 0,
         ["project-setup: warning: {root}/demo/user/user.cpm: a symbolic link to "
          "{root}/demo/user/../shared/user.cpm, which does not exist; the level is empty until "
          "a save creates it"], ["screenshot saved to"], None),
        ("missing project directory", shot + ["--project", "{root}/nowhere"], None, 1,
         ["the project directory {root}/nowhere does not exist"], (), None),
        ("missing site directory", shot + ["--site", "{root}/demo/sight"], None, 1,
         ["project-setup: the site directory {root}/demo/sight does not exist\n"], (), None),
        ("missing installation directory", shot + ["--install", "{root}/demo/instal"], None, 1,
         ["project-setup: the installation directory {root}/demo/instal does not exist\n"], (),
         None),
        ("missing user directory", shot + ["--user", "{root}/demo/usr"], None, 1,
         ["project-setup: the user directory {root}/demo/usr does not exist\n"], (), None),
        ("site names a file", shot + ["--site", "{root}/demo/site/site.cpm"], None, 1,
         ["project-setup: the site directory {root}/demo/site/site.cpm is not a directory\n"],
         (), None),
    ]
    results = [run_case(args, name, extra, setup, code, err, out, check)
               for name, extra, setup, code, err, out, check in cases]

    # Without --project the current directory is the project, and it must hold the level file.
    levels = ["--install", "{root}/demo/install", "--site", "{root}/demo/site",
              "--user", "{root}/demo/user"]
    here = [
        ("no project in the current directory", lambda demo: os.path.join(demo, "elsewhere"),
         ["--project-name", "board"] + levels + shot, 1,
         ["project-setup: no project in {cwd}",
          ": it holds no board.cpm.\nStart project-setup in a project's directory, or choose "
          "one with --project DIR (and --project-name NAME when its level file is not named "
          "after the directory).\n"], ()),
        ("the current directory's project", lambda demo: os.path.join(demo, "board"),
         ["--project-name", "board"] + levels + shot, 0, (), ["screenshot saved to"]),
    ]
    results += [run_here(args, name, cwd_of, extra, code, err, out)
                for name, cwd_of, extra, code, err, out in here]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
