#!/usr/bin/env python3
"""Checks the packages as their users and their ecosystems see them.

  package_test.py deb TRELVO.deb    the Debian package, unpacked into a
      temporary folder: its files, its control fields, the desktop entry,
      the AppStream metainfo and the MIME type as the freedesktop tools
      read them, Debian's hardening in both programs, the batch file's
      greeting from its trelvo-cli, and its window (under Xvfb) keeping its
      options out of its own folder;
  package_test.py zip TRELVO.zip    the Windows zip's file list and licences;
  package_test.py bundle FOLDER     the same for the folder the zip is made of.
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAINTAINER = "Trelvo Developers <trelvo@example.com>"
MIME_TYPE = "application/x-trelvo-series"
METAINFO = "usr/share/metainfo/com.example.trelvo.metainfo.xml"

DEB_FILES = {
    "usr/bin/trelvo",
    "usr/bin/trelvo-cli",
    "usr/share/applications/trelvo.desktop",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/trelvo.png" for n in (16, 32, 48, 64, 128, 256)),
    "usr/share/man/man1/trelvo.1.gz",
    "usr/share/man/man1/trelvo-cli.1.gz",
    "usr/share/doc/trelvo/copyright",
    "usr/share/doc/trelvo/changelog.gz",
    METAINFO,
    "usr/share/mime/packages/trelvo.xml",
    "usr/share/bash-completion/completions/trelvo-cli",
    "usr/share/trelvo/installed",
}

# What the Windows zip holds inside its one folder (Qt6Core.dll loads zlib1.dll).
ZIP_FILES = {
    "trelvo.exe", "trelvo-cli.exe", "platforms/qwindows.dll",
    "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "zlib1.dll",
    "LICENSE.txt", "licenses/Qt-LGPL-3.txt", "licenses/GPL-3.txt", "licenses/Qt-source.txt",
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)


def tool_accepts(command, what):
    result = run(command)
    check(result.returncode == 0, f"{what}: {' '.join(command)} says:\n{result.stdout}{result.stderr}")


def check_hardening(program):
    """Debian's hardening flags left their marks: fortified calls, the stack
    protector, position independence, read-only relocations bound at once."""
    name = os.path.basename(program)
    header = run(["readelf", "-h", "-l", "-d", "-W", program]).stdout
    symbols = run(["readelf", "--dyn-syms", "-W", program]).stdout
    check("DYN (Position-Independent Executable" in header or "Type:                              DYN" in header,
          f"{name} is not position independent")
    check("GNU_RELRO" in header, f"{name} has no read-only relocations (relro)")
    check(re.search(r"\(FLAGS\).*\bBIND_NOW\b", header) or re.search(r"\(FLAGS_1\).*\bNOW\b", header),
          f"{name} is not bound at once (bindnow)")
    check(re.search(r"\b__\w+_chk\b", symbols), f"{name} calls no fortified function")
    check("__stack_chk_fail" in symbols, f"{name} has no stack protector")


def check_deb(deb):
    fields = dict(line.split(": ", 1) for line in
                  run(["dpkg-deb", "--field", deb, "Package", "Version", "Maintainer"]).stdout.splitlines())
    check(fields.get("Package") == "trelvo", f"package name {fields.get('Package')}")
    check(fields.get("Maintainer") == MAINTAINER, f"maintainer {fields.get('Maintainer')}")
    with open(os.path.join(ROOT, "debian", "changelog"), encoding="utf-8") as f:
        first = f.readline()
    check(first.startswith(f"trelvo ({fields.get('Version')}) "),
          f"version {fields.get('Version')} is not the changelog's: {first.strip()}")

    contents = run(["dpkg-deb", "--contents", deb]).stdout.splitlines()
    files = {line.split()[-1].removeprefix("./") for line in contents if not line.startswith("d")}
    check(files == DEB_FILES, f"the package holds {sorted(files - DEB_FILES)} more and "
                              f"{sorted(DEB_FILES - files)} less than it should")

    with tempfile.TemporaryDirectory(prefix="trelvo-deb-") as tmp:
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        usr = os.path.join(root, "usr")

        desktop = os.path.join(usr, "share/applications/trelvo.desktop")
        tool_accepts(["desktop-file-validate", desktop], "the desktop entry")
        with open(desktop, encoding="utf-8") as f:
            entry = f.read()
        check("\nExec=trelvo %f\n" in entry, "the desktop entry passes no file to trelvo")
        check(re.search(rf"^MimeType=(.*;)?{re.escape(MIME_TYPE)};", entry, re.M),
              f"the desktop entry does not declare {MIME_TYPE}")

        tool_accepts(["appstreamcli", "validate", "--no-net", os.path.join(root, METAINFO)],
                     "the AppStream metainfo")
        # ... and with what it refers to: the desktop entry, the icons.
        tool_accepts(["appstreamcli", "validate-tree", "--no-net", root], "the installed tree")

        # The MIME database as the system builds it from the package's part.
        mime = os.path.join(tmp, "mime")
        os.makedirs(os.path.join(mime, "packages"))
        with open(os.path.join(usr, "share/mime/packages/trelvo.xml"), "rb") as f:
            part = f.read()
        with open(os.path.join(mime, "packages", "trelvo.xml"), "wb") as f:
            f.write(part)
        tool_accepts(["update-mime-database", "-V", mime], "the MIME type")
        with open(os.path.join(mime, "globs2"), encoding="utf-8") as f:
            globs = f.read()
        check(re.search(rf"^\d+:{re.escape(MIME_TYPE)}:\*\.001$", globs, re.M),
              f"*.001 is not {MIME_TYPE} in the MIME database:\n{globs}")

        for program in ("trelvo", "trelvo-cli"):
            check_hardening(os.path.join(usr, "bin", program))

        # The package's trelvo-cli writes a batch file that greets with the
        # package's maintainer (< and > escaped for cmd).
        work = os.path.join(tmp, "work")
        os.makedirs(work)
        with open(os.path.join(work, "a.bin"), "wb") as f:
            f.write(os.urandom(3000))
        split = run([os.path.join(usr, "bin", "trelvo-cli"), "split", os.path.join(work, "a.bin"),
                     "--size", "1K", "--batch", "--yes"])
        if check(split.returncode == 0, f"trelvo-cli split failed: {split.stdout}{split.stderr}"):
            with open(os.path.join(work, "a.bin.bat"), "rb") as f:
                greeting = f.read().split(b"\r\n")[1].decode()
            escaped = MAINTAINER.replace("<", "^<").replace(">", "^>")
            check(greeting == f"echo Created by Trelvo.  E-mail:{escaped}",
                  f"the batch file greets with {greeting!r}")

        window = run([sys.executable, os.path.join(ROOT, "tests", "e2e", "window_test.py"),
                      "--program", os.path.join(usr, "bin", "trelvo"), "installed-options"])
        check(window.returncode == 0, f"the installed window: {window.stdout}{window.stderr}")


def check_licences(read):
    """`read(name)` gives a file of the zip's folder as text."""
    check(read("LICENSE.txt").startswith("MIT License\r\n"), "LICENSE.txt is not the MIT licence")
    check("GNU LESSER GENERAL PUBLIC LICENSE\r\n                       Version 3" in read("licenses/Qt-LGPL-3.txt"),
          "licenses/Qt-LGPL-3.txt is not the LGPL-3")
    check("GNU GENERAL PUBLIC LICENSE\r\n                       Version 3" in read("licenses/GPL-3.txt"),
          "licenses/GPL-3.txt is not the GPL-3")
    version = run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev-tools"]).stdout
    source = read("licenses/Qt-source.txt")
    check(f"qt6-base source\r\npackage, version {version} " in source
          and f"apt-get source qt6-base={version}\r\n" in source
          and "https://snapshot.debian.org/package/qt6-base/" + version.replace("+", "%2B") + "/" in source
          and "@" not in source,
          f"licenses/Qt-source.txt does not name qt6-base {version}:\n{source}")


def check_zip_names(names, where):
    check(names == ZIP_FILES, f"{where} holds {sorted(names - ZIP_FILES)} more and "
                              f"{sorted(ZIP_FILES - names)} less than it should")


def check_zip(path):
    with zipfile.ZipFile(path) as z:
        entries = [n for n in z.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in entries}
        if not check(tops == {os.path.basename(path).removesuffix(".zip")},
                     f"the zip's files are not in one folder named as the zip: {sorted(tops)}"):
            return
        top = tops.pop() + "/"
        check_zip_names({n.removeprefix(top) for n in entries}, path)
        check_licences(lambda name: z.read(top + name).decode("utf-8"))


def check_bundle(folder):
    names = {os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "/")
             for d, _, files in os.walk(folder) for f in files}
    check_zip_names(names, folder)

    def read(name):
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            return f.read()
    check_licences(read)


def main():
    kinds = {"deb": check_deb, "zip": check_zip, "bundle": check_bundle}
    if len(sys.argv) != 3 or sys.argv[1] not in kinds:
        print(__doc__, file=sys.stderr)
        return 2
    kinds[sys.argv[1]](sys.argv[2])
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"PASS {sys.argv[1]} {sys.argv[2]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
