#!/usr/bin/env python3
"""The version is written once, in CMake's project(), and everything that
names it says the same: the programs, the .sfv header, the manual pages,
the AppStream metainfo and the Debian changelog. No other file of the
source tree spells it out by hand.

Usage: version_test.py VERSION TRELVO_CLI TRELVO CONFIGURED_DIR
  VERSION         project()'s version, as CMake has it
  CONFIGURED_DIR  where CMake writes the manual pages and the metainfo
"""

import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# The files that may hold the version: where it is set, and the changelog
# that dpkg reads it from (checked below to agree).
OWNERS = {"CMakeLists.txt", "debian/changelog"}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(command, **kwargs):
    """A program that waits (a window that opened) has no exit status."""
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=30, **kwargs)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(command, None, e.stdout or "", e.stderr or "")


def check_programs(version, cli, window):
    result = run([cli, "--version"])
    check(result.returncode == 0 and result.stdout == f"trelvo-cli {version}\n",
          f"trelvo-cli --version says {result.stdout!r} {result.stderr!r}")
    # Without a display: the version and the help need none.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    result = run([window, "--version"], env=env)
    check(result.returncode == 0 and result.stdout == f"trelvo {version}\n",
          f"trelvo --version says {result.stdout!r} {result.stderr!r} ({result.returncode})")
    result = run([window, "--help"], env=env)
    check(result.returncode == 0 and "--version" in result.stdout and "[文件]" in result.stdout,
          f"trelvo --help says {result.stdout!r} {result.stderr!r} ({result.returncode})")
    # An option it does not know is a usage error, not a file to open.
    result = run([window, "--frobnicate"], env={**env, "QT_QPA_PLATFORM": "offscreen"})
    check(result.returncode == 2 and "frobnicate" in result.stderr,
          f"trelvo --frobnicate: {result.stderr!r} ({result.returncode})")

    with tempfile.TemporaryDirectory(prefix="trelvo-version-") as tmp:
        source = os.path.join(tmp, "a.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(2500))
        result = run([cli, "split", source, "--size", "1K", "--yes", "--quiet"])
        if check(result.returncode == 0, f"trelvo-cli split: {result.stdout}{result.stderr}"):
            with open(os.path.join(tmp, "a.bin.sfv"), "rb") as f:
                header = f.readline()
            check(header == f"; trelvo {version}: CRC-32 of each piece of a.bin\r\n".encode(),
                  f"the .sfv header is {header!r}")


def check_files(version, configured):
    for page, title in (("trelvo.1", "TRELVO"), ("trelvo-cli.1", "TRELVO-CLI"),
                        ("zh_CN/trelvo.1", "TRELVO"), ("zh_CN/trelvo-cli.1", "TRELVO-CLI")):
        with open(os.path.join(configured, "man", page), encoding="utf-8") as f:
            first = f.readline()
        check(re.match(rf'\.TH {title} 1 "[^"]+" "Trelvo {re.escape(version)}" ', first),
              f"{page} is headed {first.strip()!r}")

    metainfo = ElementTree.parse(os.path.join(configured, "trelvo.metainfo.xml"))
    newest = metainfo.find("releases/release")
    check(newest is not None and newest.get("version") == version,
          f"the metainfo's newest release is {None if newest is None else newest.get('version')}")

    with open(os.path.join(ROOT, "debian", "changelog"), encoding="utf-8") as f:
        first = f.readline()
    match = re.match(r"trelvo \(([^)]+)\) ", first)
    # A Debian revision (-1) may follow the upstream version.
    check(match and re.sub(r"-[^-]*$", "", match.group(1)) == version,
          f"debian/changelog is at {first.strip()!r}, not {version}")


def check_written_once(version):
    listed = run(["git", "-C", ROOT, "ls-files", "-z"])
    if listed.returncode != 0:
        print("version_test: not a git checkout; the source tree is not searched")
        return
    spelled = re.compile(rf"(?<![\d.]){re.escape(version)}(?![\d.])".encode())
    for name in listed.stdout.split("\0"):
        if not name or name in OWNERS:
            continue
        path = os.path.join(ROOT, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            check(not spelled.search(f.read()), f"{name} writes the version {version} by hand")


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    version, cli, window, configured = sys.argv[1:]
    check_programs(version, cli, window)
    check_files(version, configured)
    check_written_once(version)
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"PASS version {version}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
