#!/usr/bin/env python3
"""The installation on its own: installs the build into an empty prefix and runs the installed
project-setup offscreen on a copy of the demo project.

Checks that the project's libraries resolve inside the prefix, and that the installed host
starts, loads the installed module, finds the installed message file and saves its screenshot.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# The project's own shared libraries; each must come from the prefix.
OWN_LIBRARIES = ("libwinmsg.so", "libqvcommon.so", "libqverrorhandler.so", "libtwizard.so",
                 "libzelCommon.so")


def resolved_libraries(program):
    """Maps each library that `program` needs to where the dynamic linker finds it."""
    result = subprocess.run(["ldd", program], capture_output=True, text=True, check=True)
    found = {}
    for line in result.stdout.splitlines():
        name, arrow, where = line.strip().partition(" => ")
        if arrow:
            found[name] = where.split(" (")[0]
    return found


def check_installation(prefix):
    problems = []
    host = os.path.join(prefix, "bin", "project-setup")
    module = os.path.join(prefix, "lib", "pptsetup", "pptpage.so")
    messages = os.path.join(prefix, "share", "pptsetup", "tdd", "setuperrors.txt")
    missing = [p for p in (host, module, messages) if not os.path.isfile(p)]
    if missing:
        return ["not installed: " + os.path.relpath(p, prefix) for p in missing]
    lib = os.path.join(prefix, "lib", "pptsetup")
    # The private libraries keep to their own directory, away from the system's.
    problems += ["beside the system's libraries: lib/" + name
                 for name in os.listdir(os.path.join(prefix, "lib")) if name != "pptsetup"]
    for program in (host, module):
        found = resolved_libraries(program)
        for name in OWN_LIBRARIES:
            where = found.get(name)
            if where is None:
                continue
            if where == "not found" or os.path.dirname(os.path.realpath(where)) != lib:
                problems.append("%s: %s from %s" % (os.path.relpath(program, prefix), name, where))
    for name in ("libwinmsg.so", "libqverrorhandler.so"):
        if name not in resolved_libraries(host):
            problems.append("the host does not need %s: the check proves nothing" % name)
    return problems


def run_host(prefix, demo_source, root):
    demo = os.path.join(root, "demo")
    shutil.copytree(demo_source, demo)
    shot = os.path.join(root, "shot.png")
    log = os.path.join(root, "app.log")
    # Nothing of the build reaches the program: no library path, no data directory setting.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "offscreen",
           "TMPDIR": root, "HOME": root, "LANG": "C.UTF-8"}
    env.update({k: v for k, v in os.environ.items()
                if k.endswith("SAN_OPTIONS") or k in ("FONTCONFIG_FILE", "PPTSETUP_SAVE_PARSE_BACK")})
    result = subprocess.run(
        [os.path.join(prefix, "bin", "project-setup"), "--project", os.path.join(demo, "board"),
         "--install", os.path.join(demo, "install"), "--site", os.path.join(demo, "site"),
         "--user", os.path.join(demo, "user"), "--screenshot", shot, "--log", log],
        env=env, cwd=root, capture_output=True, text=True, timeout=60)
    problems = []
    if result.returncode != 0:
        problems.append("exit code %d; stderr:\n%s" % (result.returncode, result.stderr))
    if not os.path.isfile(shot):
        problems.append("no screenshot")
    else:
        with open(shot, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                problems.append("the screenshot is not a PNG file")
    lines = []
    if os.path.isfile(log):
        with open(log) as f:
            lines = f.read().splitlines()
    expected = ["module " + os.path.join(prefix, "lib", "pptsetup", "pptpage.so"),
                "messages " + os.path.join(prefix, "share", "pptsetup", "tdd", "setuperrors.txt")]
    for line in expected:
        if line not in lines:
            problems.append("the log lacks %r" % line)
    if not any(line.startswith("page created: ") for line in lines):
        problems.append("the log shows no page")
    if problems:
        problems.append("the log:\n" + "\n".join(lines))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()

    root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-install-"))
    try:
        prefix = os.path.join(root, "prefix")
        install = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            problems = ["cmake --install failed:\n" + install.stdout + install.stderr]
        else:
            problems = check_installation(prefix) or run_host(prefix, args.demo, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if problems:
        print("FAILED:\n" + "\n".join(problems), file=sys.stderr)
        return 1
    print("passed: the installed host runs from an empty prefix")
    return 0


if __name__ == "__main__":
    sys.exit(main())
