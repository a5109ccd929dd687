#!/usr/bin/env python3
"""project-setup config: two writers at once lose nothing, and a killed writer blocks nobody.

Real processes on a copy of the demo project: rounds of two `config` writes started together,
checked with Python's own TOML reader after each round; a lock held by another process (the
same kind of lock, taken by Python) until it is killed; and `config` writers killed at random
moments of their run.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import tomllib

ROUNDS = 200
KILLS = 40
TEMPORARY = re.compile(r"^\.board\.cpm\.[A-Za-z0-9]{8}$")


class Project:
    """A copy of the demo project and the `config` command on it."""

    def __init__(self, app, demo):
        self.app = app
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-locks-"))
        self.demo = os.path.join(self.root, "demo")
        shutil.copytree(demo, self.demo)
        self.board = os.path.join(self.demo, "board")
        self.file = os.path.join(self.board, "board.cpm")

    def command(self, *words):
        return [self.app, "config", "--project", self.board,
                "--install", os.path.join(self.demo, "install"),
                "--site", os.path.join(self.demo, "site"),
                "--user", os.path.join(self.demo, "user")] + list(words)

    def env(self, wait_ms=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": self.root,
               "HOME": self.root, "LANG": "C.UTF-8"}
        env.update({k: v for k, v in os.environ.items()
            if k.endswith("SAN_OPTIONS") or k == "PPTSETUP_SAVE_PARSE_BACK"})
        if wait_ms is not None:
            env["PROJECT_SETUP_LOCK_WAIT_MS"] = str(wait_ms)
        return env

    def start(self, *words, wait_ms=None):
        return subprocess.Popen(self.command(*words), env=self.env(wait_ms), cwd=self.root,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, *words, wait_ms=None):
        result = subprocess.run(self.command(*words), env=self.env(wait_ms), cwd=self.root,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def values(self, name):
        with open(self.file, "rb") as f:
            value = tomllib.load(f).get("LOCKTEST", {}).get(name)
        return [value] if isinstance(value, str) else value

    def bytes(self):
        with open(self.file, "rb") as f:
            return f.read()

    def temporaries(self):
        return sorted(n for n in os.listdir(self.board) if TEMPORARY.match(n))

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def together(project, first, second):
    """Starts both writes at once; their results, in the order given."""
    processes = [project.start(*first), project.start(*second)]
    results = []
    for process in processes:
        out, err = process.communicate(timeout=60)
        results.append((process.returncode, out.decode(), err.decode()))
    return results


def rounds(project, name, make_writes, check):
    """ROUNDS rounds of two writes at once; fails at the first round that lost a write."""
    both_done = 0
    for i in range(ROUNDS):
        results = together(project, *make_writes(i))
        lost = check(i)
        if lost:
            print(f"{name}: round {i} lost {lost}; the writers said {results}")
            return False
        if all(code == 0 for code, _, _ in results):
            both_done += 1
        else:
            print(f"{name}: round {i}: {results}")
    share = both_done / ROUNDS
    print(f"{name}: both writes in the file in all {ROUNDS} rounds, both writers exit 0 in "
          f"{both_done} ({share:.0%})")
    if share < 0.95:
        print(f"{name}: fewer than 95 % of the rounds had both writers succeed")
        return False
    return True


def two_sets(project):
    def writes(i):
        return ("set", "LOCKTEST.first", f"first-{i}"), ("set", "LOCKTEST.second", f"second-{i}")

    def check(i):
        lost = []
        if project.values("first") != [f"first-{i}"]:
            lost.append(f"first-{i}: {project.values('first')}")
        if project.values("second") != [f"second-{i}"]:
            lost.append(f"second-{i}: {project.values('second')}")
        return lost

    return rounds(project, "two sets of different directives", writes, check)


def two_appends(project):
    expected = []

    def writes(i):
        return ("append", "LOCKTEST.list", f"a-{i}"), ("append", "LOCKTEST.list", f"b-{i}")

    def check(i):
        expected.extend([f"a-{i}", f"b-{i}"])
        values = project.values("list") or []
        # Either order within a round; every earlier round's values stay.
        return sorted(set(expected) - set(values)) + (
            [f"{len(values)} values for {len(expected)}"] if len(values) != len(expected) else [])

    return rounds(project, "two appends to one directive", writes, check)


HOLDER = r"""
import fcntl, os, sys, time
directory, stray = sys.argv[1], sys.argv[2]
fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
fcntl.flock(fd, fcntl.LOCK_EX)
# What a save killed before its rename leaves.
with open(stray, "w") as f:
    f.write("[GLOBAL]\nmerge_ppt = \"half")
print("holding", flush=True)
time.sleep(600)
"""


def killed_holder(project):
    """A process that holds the lock: the next save waits its bounded time and fails naming it;
    once it is killed, a save that does not wait at all succeeds and removes its file."""
    stray = os.path.join(project.board, ".board.cpm.K1lledSv")
    others = [".board.cpm.K1lledS", ".board.cpm.K1lledSvX", "board.cpm.K1lledSv",
              ".site.cpm.K1lledSv"]
    for name in others:
        with open(os.path.join(project.board, name), "w") as f:
            f.write("not a save's\n")
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, project.board, stray],
                              stdout=subprocess.PIPE)
    ok = True
    try:
        if holder.stdout.readline().strip() != b"holding":
            print("killed holder: the holder did not take the lock")
            return False
        before = project.bytes()
        code, out, err = project.run("set", "LOCKTEST.first", "after-the-holder", wait_ms=200)
        expected = (f"project-setup: cannot save: {project.file}: another program "
                    f"(process {holder.pid}) is saving level files in {project.board} and did "
                    f"not finish within 200 ms; try again\n")
        if code != 4 or err != expected or out:
            print(f"killed holder: while it lives: exit {code}, stdout {out!r}, stderr {err!r};"
                  f" expected exit 4 and {expected!r}")
            ok = False
        if project.bytes() != before or not os.path.exists(stray):
            print("killed holder: a save that did not get the lock changed the directory")
            ok = False
    finally:
        holder.send_signal(signal.SIGKILL)
        holder.wait()

    code, out, err = project.run("set", "LOCKTEST.first", "after-the-holder", wait_ms=0)
    if code != 0 or err:
        print(f"killed holder: the save after the kill: exit {code}, stderr {err!r}")
        ok = False
    if project.values("first") != ["after-the-holder"]:
        print(f"killed holder: the save after the kill wrote {project.values('first')}")
        ok = False
    if os.path.exists(stray):
        print("killed holder: its temporary file was not removed")
        ok = False
    kept = [n for n in others if os.path.exists(os.path.join(project.board, n))]
    if kept != others:
        print(f"killed holder: removed files that are no save's: {sorted(set(others) - set(kept))}")
        ok = False
    if ok:
        print("killed holder: a live holder named in the refusal (exit 4); after SIGKILL the "
              "next save took the lock without waiting and removed its temporary file")
    return ok


def killed_writers(project):
    """`config` writers killed at random moments: the next save never waits for one, and it
    leaves no temporary file behind."""
    rng = random.Random(20261219)
    left = 0
    for i in range(KILLS):
        writer = project.start("append", "LOCKTEST.killed", f"k-{i}")
        # Spread over the writer's whole run, which takes some milliseconds.
        try:
            writer.wait(timeout=rng.uniform(0, 0.03))
        except subprocess.TimeoutExpired:
            pass
        writer.send_signal(signal.SIGKILL)
        writer.communicate()
        left += len(project.temporaries())
        code, out, err = project.run("set", "LOCKTEST.second", f"after-kill-{i}", wait_ms=0)
        if code != 0 or project.values("second") != [f"after-kill-{i}"]:
            print(f"killed writers: kill {i}: the next save: exit {code}, stderr {err!r}")
            return False
        if project.temporaries():
            print(f"killed writers: kill {i}: left {project.temporaries()}")
            return False
    print(f"killed writers: {KILLS} writers killed, each next save took the lock at once; "
          f"{left} temporary files of killed saves removed by the next save")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    ok = True
    for test in (two_sets, two_appends, killed_holder, killed_writers):
        project = Project(args.app, args.demo)
        try:
            ok = test(project) and ok
        finally:
            project.close()
    print("config locks: " + ("all passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
