#!/usr/bin/env python3
"""The Debian package: cpack -G DEB from the build's package configuration into a scratch
directory, then what the package holds and which packages it depends on."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

PREFIX = "./opt/pptsetup/"
FILES = ["bin/project-setup", "lib/pptpage.so", "lib/libwinmsg.so", "lib/libqvcommon.so",
         "lib/libqverrorhandler.so", "lib/libtwizard.so", "lib/libzelCommon.so",
         "share/pptsetup/tdd/setuperrors.txt", "share/pptsetup/examples/demo/board/board.cpm"]
# What the host and module link, as Debian names its packages.
DEPENDS = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libtcl8.6", "libstdc++6", "libc6"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True)
    args = parser.parse_args()

    root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-package-"))
    problems = []
    try:
        made = subprocess.run([args.cpack, "--config", args.config, "-G", "DEB", "-B", root],
                              capture_output=True, text=True)
        packages = glob.glob(os.path.join(root, "*.deb"))
        if made.returncode != 0 or len(packages) != 1:
            problems.append("cpack made %s:\n%s%s" % (packages, made.stdout, made.stderr))
        else:
            listing = subprocess.run(["dpkg-deb", "-c", packages[0]], capture_output=True,
                                     text=True, check=True).stdout
            names = {line.split()[-1] for line in listing.splitlines() if line.strip()}
            problems += ["the package lacks " + f for f in FILES if PREFIX + f not in names]
            depends = subprocess.run(["dpkg-deb", "-f", packages[0], "Depends"],
                                     capture_output=True, text=True, check=True).stdout
            declared = {d.strip().split(" ")[0] for d in depends.split(",")}
            problems += ["the package does not depend on " + d for d in DEPENDS
                         if d not in declared]
            if problems:
                problems.append("Depends: " + depends + "contents:\n" + listing)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if problems:
        print("FAILED:\n" + "\n".join(problems), file=sys.stderr)
        return 1
    print("passed: the package holds the host, the module, the libraries and the data")
    return 0


if __name__ == "__main__":
    sys.exit(main())
