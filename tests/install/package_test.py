#!/usr/bin/env python3
"""The Debian package: cpack -G DEB from the build's package configuration into a scratch
directory; then its control fields and listing, what it holds unpacked into a scratch root (the
/usr layout, run paths, copyright and changelog, desktop entry), the unpacked program run there,
and Debian's package checker on it."""

import argparse
import configparser
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

PRIVATE = ["pptpage.so", "libwinmsg.so", "libqvcommon.so", "libqverrorhandler.so",
           "libtwizard.so", "libzelCommon.so"]
FILES = (["usr/bin/project-setup"] + ["usr/lib/pptsetup/" + name for name in PRIVATE] + [
    "usr/share/pptsetup/tdd/setuperrors.txt",
    "usr/share/pptsetup/examples/demo/board/board.cpm",
    "usr/share/doc/pptsetup/copyright",
    "usr/share/doc/pptsetup/changelog.Debian.gz",
    "usr/share/doc/pptsetup/README.md",
    "usr/share/man/man1/project-setup.1.gz",
    "usr/share/bash-completion/completions/project-setup",
    "usr/share/applications/pptsetup.desktop",
    "usr/share/icons/hicolor/scalable/apps/pptsetup.svg",
    "usr/share/metainfo/invalid.pptsetup.pptsetup.metainfo.xml",
])
# Installed as kept in the repository, byte for byte.
AS_KEPT = {
    "usr/share/applications/pptsetup.desktop": "packaging/pptsetup.desktop",
    "usr/share/icons/hicolor/scalable/apps/pptsetup.svg": "packaging/pptsetup.svg",
    "usr/share/metainfo/invalid.pptsetup.pptsetup.metainfo.xml":
        "packaging/invalid.pptsetup.pptsetup.metainfo.xml",
    "usr/share/bash-completion/completions/project-setup": "packaging/project-setup.bash",
}
# What the host and module link, as Debian names its packages.
DEPENDS = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libtcl8.6", "libstdc++6", "libc6"]
COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def run(words, **kwargs):
    return subprocess.run(words, capture_output=True, text=True, timeout=120, **kwargs)


def field(package, name):
    return run(["dpkg-deb", "-f", package, name], check=True).stdout.strip("\n")


def check_control(package, source):
    problems = []
    with open(os.path.join(source, "packaging", "changelog"), encoding="utf-8") as f:
        version = re.match(r"pptsetup \(([^)]+)\)", f.readline()).group(1)
    if field(package, "Version") != version:
        problems.append("Version %r, the changelog's %r" % (field(package, "Version"), version))
    depends = field(package, "Depends")
    declared = {d.strip().split(" ")[0] for d in depends.split(",")}
    problems += ["the package does not depend on " + d for d in DEPENDS if d not in declared]
    description = field(package, "Description").split("\n")
    extended = [line for line in description[1:] if line.strip() not in ("", ".")]
    if len(extended) < 2 or any(len(line) > 80 for line in description):
        problems.append("the description is not a synopsis and lines of extended text:\n" +
                        "\n".join(description))
    return problems


def check_listing(package):
    listing = run(["dpkg-deb", "-c", package], check=True).stdout
    names = [line.split()[5] for line in listing.splitlines() if line.strip()]
    problems = ["the package lacks " + f for f in FILES if "./" + f not in names]
    problems += ["outside /usr: " + n for n in names if n not in ("./", "./usr/")
                 and not n.startswith("./usr/")]
    # Nothing of the package beside the system's libraries.
    problems += ["beside the system's libraries: " + n for n in names
                 if re.fullmatch(r"\./usr/lib/[^/]+", n) and n != "./usr/lib/pptsetup/"]
    return problems


def runpath(path):
    dynamic = run(["readelf", "-d", path], check=True).stdout
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[([^\]]*)\]", dynamic)
    return found.group(1) if found else None


def check_unpacked(root, source):
    problems = []
    host = os.path.join(root, "usr", "bin", "project-setup")
    private = os.path.join(root, "usr", "lib", "pptsetup")
    if runpath(host) != "$ORIGIN/../lib/pptsetup":
        problems.append("project-setup's run path is %r" % runpath(host))
    for name in PRIVATE:
        if runpath(os.path.join(private, name)) != "$ORIGIN":
            problems.append("%s's run path is %r" % (name, runpath(os.path.join(private, name))))
    # The module's libraries resolve in the unpacked tree, not in the build.
    ldd = run(["ldd", os.path.join(private, "pptpage.so")], check=True).stdout
    for name in PRIVATE[1:]:
        where = re.search(re.escape(name) + r" => (\S+)", ldd)
        if where and os.path.dirname(os.path.realpath(where.group(1))) != private:
            problems.append("pptpage.so finds %s at %s" % (name, where.group(1)))

    for installed, kept in AS_KEPT.items():
        with open(os.path.join(root, installed), "rb") as a, \
                open(os.path.join(source, kept), "rb") as b:
            if a.read() != b.read():
                problems.append("%s differs from %s" % (installed, kept))

    doc = os.path.join(root, "usr", "share", "doc", "pptsetup")
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright_text = f.read()
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        license_lines = f.read().split("\n")
    holders = next(line for line in license_lines if line.startswith("Copyright (c) "))
    terms = "\n".join(license_lines[license_lines.index(holders) + 1:]).strip("\n")
    paragraphs = copyright_text.split("\n\n")
    if paragraphs[0].split("\n")[0] != "Format: " + COPYRIGHT_FORMAT:
        problems.append("the copyright file does not name its format:\n" + copyright_text)
    files = {}
    for line in paragraphs[1].strip("\n").split("\n") if len(paragraphs) > 1 else []:
        if line.startswith(" "):
            files["License"] += "\n" + ("" if line == " ." else line[1:])
        else:
            key, _, value = line.partition(": ")
            files[key] = value
    wanted = {"Files": "*", "Copyright": holders[len("Copyright (c) "):],
              "License": "Expat\n" + terms}
    if files != wanted:
        problems.append("the copyright file's Files paragraph is not LICENSE's:\n" +
                        copyright_text)

    with open(os.path.join(doc, "changelog.Debian.gz"), "rb") as f:
        header = f.read(10)
    with gzip.open(os.path.join(doc, "changelog.Debian.gz"), "rb") as f, \
            open(os.path.join(source, "packaging", "changelog"), "rb") as kept:
        if f.read() != kept.read():
            problems.append("changelog.Debian.gz is not packaging/changelog")
    # No time stamp (bytes 4-7) and the best compression (byte 8), as Debian wants.
    if header[4:8] != b"\0\0\0\0" or header[8] != 2:
        problems.append("changelog.Debian.gz has a time stamp or not the best compression")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(root, "usr", "share", "applications", "pptsetup.desktop"))
    desktop = entry["Desktop Entry"]
    if desktop["Exec"].split()[0] != "project-setup" or not os.path.isfile(host):
        problems.append("the desktop entry runs %r" % desktop["Exec"])
    icon = os.path.join(root, "usr", "share", "icons", "hicolor", "scalable", "apps",
                        desktop["Icon"] + ".svg")
    if not os.path.isfile(icon):
        problems.append("no icon %s for the desktop entry" % desktop["Icon"])
    elif ElementTree.parse(icon).getroot().tag != "{http://www.w3.org/2000/svg}svg":
        problems.append("the icon is not SVG")
    metainfo = ElementTree.parse(os.path.join(
        root, "usr", "share", "metainfo", "invalid.pptsetup.pptsetup.metainfo.xml")).getroot()
    if metainfo.findtext("launchable") != "pptsetup.desktop":
        problems.append("the metainfo launches %r" % metainfo.findtext("launchable"))
    release = metainfo.find("releases/release").get("version")
    with open(os.path.join(source, "packaging", "changelog"), encoding="utf-8") as f:
        upstream = re.match(r"pptsetup \(([^)-]+)-", f.readline()).group(1)
    if release != upstream:
        problems.append("the metainfo's newest release is %s, the package's %s" %
                        (release, upstream))
    with gzip.open(os.path.join(root, "usr", "share", "man", "man1", "project-setup.1.gz"),
                   "rt", encoding="utf-8") as f:
        title = next((line for line in f if line.startswith(".TH ")), "")
    if '"pptsetup %s"' % upstream not in title:
        problems.append("the manual page is not of version %s: %s" % (upstream, title.strip()))

    # The unpacked program reads the unpacked demo.
    demo = os.path.join(root, "usr", "share", "pptsetup", "examples", "demo")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": root, "HOME": root,
           "LANG": "C.UTF-8"}
    got = run([host, "config", "--project", os.path.join(demo, "board"),
               "--install", os.path.join(demo, "install"), "--site", os.path.join(demo, "site"),
               "--user", os.path.join(demo, "user"), "get", "merge_ppt"], env=env, cwd=root)
    if (got.returncode, got.stdout) != (0, "ON\n"):
        problems.append("the unpacked project-setup config get merge_ppt: %d %r %r" %
                        (got.returncode, got.stdout, got.stderr))
    return problems


def accepted_warnings(readme):
    """The lintian warnings that the README names, each with why it stays."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("Warnings that stay:", 1)
    if len(section) < 2:
        return set()
    listed = set()
    for line in section[1].lstrip("\n").split("\n"):
        found = re.match(r"- `([a-z0-9-]+)`", line)
        if not found and not line.startswith("  "):
            break
        if found:
            listed.add(found.group(1))
    return listed


def check_lintian(package, readme):
    result = run(["lintian", "--no-cfg", package])
    hints = [line for line in result.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    problems = ["lintian: " + line for line in hints if line.startswith("E: ")]
    accepted = accepted_warnings(readme)
    for line in hints:
        tag = line.split()[2] if len(line.split()) > 2 else ""
        if line.startswith("W: ") and tag not in accepted:
            problems.append("lintian warning the README does not name: " + line)
    if result.returncode not in (0, 1) or (result.returncode == 1 and not problems):
        problems.append("lintian failed (%d): %s" % (result.returncode, result.stderr))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()

    root = os.path.realpath(tempfile.mkdtemp(prefix="pptsetup-package-"))
    problems = []
    try:
        made = run([args.cpack, "--config", args.config, "-G", "DEB", "-B", root])
        packages = glob.glob(os.path.join(root, "*.deb"))
        if made.returncode != 0 or len(packages) != 1:
            problems.append("cpack made %s:\n%s%s" % (packages, made.stdout, made.stderr))
        else:
            package = packages[0]
            unpacked = os.path.join(root, "unpacked")
            run(["dpkg-deb", "-x", package, unpacked], check=True)
            problems += check_control(package, args.source)
            problems += check_listing(package)
            if not problems:
                problems += check_unpacked(unpacked, args.source)
            problems += check_lintian(package, os.path.join(args.source, "README.md"))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if problems:
        print("FAILED:\n" + "\n".join(problems), file=sys.stderr)
        return 1
    print("passed: the package holds the /usr layout, its copyright and changelog, the desktop "
          "entry, and lintian finds no error")
    return 0


if __name__ == "__main__":
    sys.exit(main())
