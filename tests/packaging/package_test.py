#!/usr/bin/env python3
"""Checks the packages as their users and their ecosystems see them.

  package_test.py deb TRELVO.changes    the Debian packages it lists,
      unpacked into a temporary folder: each one's files and control
      fields, trelvo-cli's dependencies (all the way down) free of Qt, the
      debug symbols apart, the desktop entry, the AppStream metainfo and the
      MIME type as the freedesktop tools read them, Debian's hardening in
      both programs, the batch file's greeting from trelvo-cli, and the
      window (under Xvfb) keeping its options out of its own folder;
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

# What each binary package holds; dh adds the copyright and changelog.
DEB_FILES = {
    "trelvo-cli": {
        "usr/bin/trelvo-cli",
        "usr/share/man/man1/trelvo-cli.1.gz",
        "usr/share/man/zh_CN/man1/trelvo-cli.1.gz",
        "usr/share/bash-completion/completions/trelvo-cli",
        "usr/share/doc/trelvo-cli/copyright",
        "usr/share/doc/trelvo-cli/changelog.gz",
    },
    "trelvo": {
        "usr/bin/trelvo",
        "usr/share/applications/trelvo.desktop",
        *(f"usr/share/icons/hicolor/{n}x{n}/apps/trelvo.png" for n in (16, 32, 48, 64, 128, 256)),
        "usr/share/man/man1/trelvo.1.gz",
        "usr/share/man/zh_CN/man1/trelvo.1.gz",
        "usr/share/doc/trelvo/copyright",
        "usr/share/doc/trelvo/changelog.gz",
        METAINFO,
        "usr/share/mime/packages/trelvo.xml",
        "usr/share/trelvo/installed",
    },
}
# Packages of Qt by name: libqt6core6, qt6-qpa-plugins, qt6-gtk-platformtheme...
QT_PACKAGE = re.compile(r"(^|[-.])qt\d|^libqt", re.I)

# What the Windows zip holds inside its one folder (Qt6Core.dll loads zlib1.dll).
ZIP_FILES = {
    "trelvo.exe", "trelvo-cli.exe", "platforms/qwindows.dll",
    "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "zlib1.dll",
    "LICENSE.txt", "licenses/Qt-LGPL-3.txt", "licenses/GPL-3.txt", "licenses/Qt-source.txt",
    "licenses/zlib.txt", "licenses/mingw-w64-winpthreads.txt", "licenses/GCC-runtime.txt",
}
# The notices of the MinGW-w64 runtime DLLs: what each must say.
NOTICES = {
    "licenses/zlib.txt": ("Jean-loup Gailly and Mark Adler", "This software is provided 'as-is'"),
    "licenses/mingw-w64-winpthreads.txt": ("mingw-w64-libraries/winpthreads/",
                                           "Permission is hereby granted, free of charge"),
    "licenses/GCC-runtime.txt": ("libstdc++", "GCC RUNTIME LIBRARY EXCEPTION"),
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
    # dh_strip takes out what only says which compiler built it.
    sections = run(["readelf", "-S", "-W", program]).stdout
    check(" .comment " not in sections, f"{name} keeps its .comment section")


def check_manual(page):
    """man renders the page without a word from groff (lintian's check: it
    warns only on stderr), and the page has the sections a user looks for.
    The plain page is English; the one under zh_CN is Chinese."""
    name = page.split("/usr/share/man/", 1)[-1]
    result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                 env={**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": "", "MANWIDTH": "80"})
    check(result.returncode == 0 and not result.stderr, f"man -l {name}: {result.stderr}")
    rendered = run(["man", "-l", page], env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"}).stdout
    headings = set(re.findall(r"^(\S.*?)\s*$", rendered, re.M))
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "EXIT STATUS"):
        check(section in headings, f"{name} has no {section} section")
    description = re.search(r"^NAME\n\s+(.*)$", rendered, re.M)
    english = "/zh_CN/" not in page
    check(description and description.group(1).isascii() == english,
          f"{name} is not {'English' if english else 'Chinese'}: {description and description.group(1)}")


def control_fields(deb):
    return dict(re.findall(r"^(\S+): (.*)$", run(["dpkg-deb", "--field", deb]).stdout, re.M))


def dependency_closure(depends):
    """Every package that installing something with this Depends field
    brings, as apt on this machine resolves it (Recommends left out, as
    a headless installation leaves them)."""
    names = [alternatives.split("|")[0].split("(")[0].strip()
             for alternatives in depends.split(",") if alternatives.strip()]
    result = run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                  "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *names])
    check(result.returncode == 0, f"apt-cache depends {names}: {result.stderr}")
    closure = set(names)
    for line in result.stdout.splitlines():
        name = line.split(":", 1)[-1].strip() if ":" in line else line.strip()
        closure.add(name.strip("<>"))
    return closure


def check_deb(changes):
    with open(changes, encoding="utf-8") as f:
        listed = re.findall(r"^ \S+ \S+ \S+ \S+ (\S+\.deb)$", f.read(), re.M)
    folder = os.path.dirname(changes)
    debs = {control_fields(os.path.join(folder, name))["Package"]: os.path.join(folder, name)
            for name in listed}
    # Debian's debug symbols, apart from the programs.
    check(set(debs) == {*DEB_FILES, *(f"{name}-dbgsym" for name in DEB_FILES)},
          f"{changes} lists the packages {sorted(debs)}")
    if not check(set(DEB_FILES) <= set(debs), "a package is missing"):
        return

    with open(os.path.join(ROOT, "debian", "changelog"), encoding="utf-8") as f:
        first = f.readline()
    for name, expected in DEB_FILES.items():
        fields = control_fields(debs[name])
        check(fields.get("Maintainer") == MAINTAINER, f"{name}'s maintainer {fields.get('Maintainer')}")
        check(first.startswith(f"trelvo ({fields.get('Version')}) "),
              f"{name}'s version {fields.get('Version')} is not the changelog's: {first.strip()}")
        contents = run(["dpkg-deb", "--contents", debs[name]]).stdout.splitlines()
        files = {line.split()[-1].removeprefix("./") for line in contents if not line.startswith("d")}
        check(files == expected, f"{name} holds {sorted(files - expected)} more and "
                                 f"{sorted(expected - files)} less than it should")

    # The command line installs on a machine without Qt: nothing it depends
    # on, however far down, is Qt.
    depends = control_fields(debs["trelvo-cli"]).get("Depends", "")
    qt = sorted(p for p in dependency_closure(depends) if QT_PACKAGE.search(p))
    check(not qt, f"trelvo-cli ({depends}) brings Qt: {qt}")
    # ... and the window does need it: the closure is read, not empty.
    window_depends = control_fields(debs["trelvo"]).get("Depends", "")
    check("qt6-qpa-plugins" in dependency_closure(window_depends),
          f"trelvo ({window_depends}) does not bring Qt's platform plugins")

    with tempfile.TemporaryDirectory(prefix="trelvo-deb-") as tmp:
        root = os.path.join(tmp, "root")
        for name in DEB_FILES:
            subprocess.run(["dpkg-deb", "-x", debs[name], root], check=True)
        usr = os.path.join(root, "usr")

        desktop = os.path.join(usr, "share/applications/trelvo.desktop")
        tool_accepts(["desktop-file-validate", desktop], "the desktop entry")
        with open(desktop, encoding="utf-8") as f:
            entry = f.read()
        check("\nExec=trelvo %f\n" in entry, "the desktop entry passes no file to trelvo")
        # English in the plain keys, what every language falls back to;
        # Chinese under [zh_CN].
        for key in ("Name", "GenericName", "Comment"):
            plain = re.search(rf"^{key}=(.*)$", entry, re.M)
            check(plain and plain.group(1).isascii(), f"{key} is not English: {plain and plain.group(1)}")
            chinese = re.search(rf"^{key}\[zh_CN\]=(.*)$", entry, re.M)
            check(chinese and not chinese.group(1).isascii(), f"{key} has no Chinese [zh_CN] translation")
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
            for language in ("", "zh_CN/"):
                check_manual(os.path.join(usr, f"share/man/{language}man1/{program}.1.gz"))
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
    for name, phrases in NOTICES.items():
        try:
            text = read(name)
        except (OSError, KeyError):  # missing: the file list says so
            continue
        check(all(phrase in text for phrase in phrases) and "\r\n" in text,
              f"{name} does not say {phrases} with Windows line ends")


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
