#!/usr/bin/env python3
"""The Windows installer under Wine, as a user runs it: `msiexec /i /qn`
installs the bundle's files, byte for byte, into the user's
%LOCALAPPDATA%\\Programs\\Trelvo with no elevation, a Start-menu shortcut,
"Open with Trelvo" for *.001 (a ProgID whose open verb passes the file to
trelvo.exe, listed in .001's OpenWithProgids) and an uninstall entry; the
installed trelvo-cli.exe splits and joins; the open verb's command, run as
Explorer runs it on a first piece, opens the window with the series listed,
and it joins; `msiexec /x /qn` takes every one of them away again, and
leaves only the options file the window wrote on closing (a user's settings
outlive the program, as on Windows they do). It is installed over an older version of itself (the
same files, built from the same WiX source as version 0.1), which it
replaces in place.

Usage: msi_test.py --msi TRELVO.msi --wxs TRELVO.wxs --bundle DIR --wineprefix DIR

The Wine prefix is copied for the run, so that what the installer writes
stays out of the one the other tests share; its server and desktop start on
this test's own X display.
"""

import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from window_test import (Desktop, MainWindowControls, MAIN_TITLE, read_or_none,  # noqa: E402
                         wait_for, write)
from window_wine_test import WINE_TIMEOUT, copy_prefix, traced, unexpected_end  # noqa: E402

WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine.sh")
TIMEOUT = 300
PROGID = r"HKCU\Software\Classes\Trelvo.Series"
OPEN_COMMAND = PROGID + r"\shell\open\command"
OPEN_WITH = r"HKCU\Software\Classes\.001\OpenWithProgids"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OLDER_VERSION = "0.1"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


OPTIONS_FILE = "Trelvo.Opx"


class Wine:
    def __init__(self, prefix, desktop):
        self.prefix = prefix
        # No menu entries on the host for the shortcut the installer makes.
        self.env = dict(desktop.env, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def run(self, *command, cwd=None):
        return subprocess.run([WINE, *command], env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=TIMEOUT)

    def query(self, key, *options):
        """`reg query`'s output, or None when the key is not there."""
        result = self.run("reg", "query", key, *options)
        return result.stdout if result.returncode == 0 else None

    def uninstall_entries(self):
        """The uninstall entries that name Trelvo, in either hive (where
        Wine's msiexec writes a per-user product's is its own choice)."""
        found = []
        for hive in ("HKCU", "HKLM"):
            listing = self.query(f"{hive}\\{UNINSTALL}", "/s") or ""
            for entry in re.split(r"\r?\n(?=HKEY_)", listing):
                if re.search(r"^\s+DisplayName\s+REG_SZ\s+Trelvo\s*$", entry, re.M):
                    found.append(entry)
        return found

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=TIMEOUT)


def display_versions(entries):
    return [m.group(1) for entry in entries
            for m in [re.search(r"^\s+DisplayVersion\s+REG_SZ\s+(\S+)\s*$", entry, re.M)] if m]


def build_older_msi(wxs, bundle, tmp):
    """The same bundle as version OLDER_VERSION, made as the real one is."""
    with open(wxs, encoding="utf-8") as f:
        source = f.read()
    older, replaced = re.subn(r'(<Product\b[^>]*?\bVersion=")[^"]+"', rf'\g<1>{OLDER_VERSION}"', source,
                              count=1)
    if not check(replaced == 1, f"no Product version in {wxs}"):
        return None
    older_wxs = os.path.join(tmp, "older.wxs")
    with open(older_wxs, "w", encoding="utf-8") as f:
        f.write(older)
    msi = os.path.join(tmp, "older.msi")
    built = subprocess.run([os.path.join(SOURCE, "packaging", "windows_msi.sh"), msi, bundle, older_wxs,
                            os.path.join(SOURCE, "packaging", "icons", "trelvo.ico")],
                           capture_output=True, text=True, timeout=TIMEOUT)
    return msi if check(built.returncode == 0, f"the older MSI: {built.stdout}{built.stderr}") else None


def files_under(folder):
    return {os.path.relpath(os.path.join(d, f), folder)
            for d, _, names in os.walk(folder) for f in names}


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def check_installed(wine, bundle, prefix, work):
    command = wine.query(OPEN_COMMAND)
    match = re.search(r'REG_SZ\s+"(C:\\users\\([^\\]+)\\AppData\\Local\\Programs\\Trelvo\\)trelvo\.exe" "%1"\s*$',
                      command or "", re.M)
    if not check(match, f"{OPEN_COMMAND} does not open a file with the installed trelvo.exe:\n{command}"):
        return None
    user = match.group(2)
    folder = os.path.join(prefix, "drive_c", "users", user, "AppData", "Local", "Programs", "Trelvo")
    installed, shipped = files_under(folder), files_under(bundle)
    check(installed == shipped, f"the installed folder holds {sorted(installed - shipped)} more and "
                                f"{sorted(shipped - installed)} less than the bundle")
    changed = [name for name in sorted(installed & shipped)
               if not filecmp.cmp(os.path.join(folder, name), os.path.join(bundle, name), shallow=False)]
    check(not changed, f"installed files differ from the bundle's: {changed}")
    shortcut = os.path.join(prefix, "drive_c", "users", user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", "Trelvo.lnk")
    check(os.path.isfile(shortcut), "no Trelvo shortcut in the Start menu")

    open_with = wine.query(OPEN_WITH)
    check(open_with and re.search(r"^\s+Trelvo\.Series\s+REG_", open_with, re.M),
          f".001 does not offer Trelvo.Series to open it:\n{open_with}")
    verb = wine.query(PROGID + r"\shell")
    check(verb and re.search(r"\(Default\)\s+REG_SZ\s+open\s*$", verb, re.M),
          f"Trelvo.Series has no default verb:\n{verb}")
    check(len(wine.uninstall_entries()) == 1, "no single uninstall entry names Trelvo")

    # The installed command line at work: its DLLs are where it needs them.
    source = os.path.join(work, "a.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(5000))
    cli = os.path.join(folder, "trelvo-cli.exe")
    split = wine.run(cli, "split", windows_path(source), "--size", "2K", "--yes", "--quiet")
    if check(split.returncode == 0, f"the installed trelvo-cli split: {split.stdout}{split.stderr}"):
        joined = os.path.join(work, "out")
        os.mkdir(joined)
        join = wine.run(cli, "join", windows_path(source + ".001"), "--to", windows_path(joined), "--quiet")
        check(join.returncode == 0 and filecmp.cmp(source, os.path.join(joined, "a.bin"), shallow=False),
              f"the installed trelvo-cli join: {join.stdout}{join.stderr}")
    return folder, shortcut


def open_a_first_piece(wine, desktop, work):
    """Runs the open verb's command on a first piece, as Explorer does when
    one is opened: the window comes up with the series listed, and its own
    buttons join it. Closed with its close box, it writes its options."""
    command = re.search(r'REG_SZ\s+"([^"]+)" "%1"\s*$', wine.query(OPEN_COMMAND) or "", re.M)
    if not command:
        return  # check_installed has said why
    folder = os.path.join(work, "相册")
    os.makedirs(folder)
    data = os.urandom(5000)
    for k in range(3):
        write(os.path.join(folder, "photo.jpg.%03d" % (k + 1)), data[k * 2048:(k + 1) * 2048])
    first = windows_path(os.path.join(folder, "photo.jpg.001"))
    process = desktop.spawn("trelvo.exe", [WINE, command.group(1), first], env=traced(wine.env), cwd=work)
    try:
        main = wait_for(lambda: desktop.window(MAIN_TITLE) or process.poll() is not None,
                        "the main window", timeout=WINE_TIMEOUT)
        if process.poll() is not None:
            check(False, "the installed " + unexpected_end(desktop, "trelvo.exe", process, wine.prefix,
                                                           "before its window came up"))
            return
        wait_for(lambda: desktop.active() == main, "the main window to take the focus")
        MainWindowControls(desktop, main).join_where_proposed()
        joined = os.path.join(folder, "photo.jpg")
        wait_for(lambda: read_or_none(joined) == data, "the series joined beside its pieces",
                 timeout=WINE_TIMEOUT)
        desktop.run(["wmctrl", "-i", "-c", hex(main)])  # the close box
        wait_for(lambda: process.poll() is not None, "trelvo.exe to end", timeout=WINE_TIMEOUT)
        if process.returncode != 0:
            check(False, "the installed " + unexpected_end(desktop, "trelvo.exe", process, wine.prefix,
                                                           "after its close box was clicked"))
    except AssertionError as problem:
        check(False, f"the installed trelvo.exe on a first piece: {problem}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True)
    parser.add_argument("--wxs", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--wineprefix", required=True)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="trelvo-msi-")
    try:
        with Desktop() as desktop:
            install_use_and_remove(args, desktop, tmp)
    except AssertionError as problem:
        check(False, str(problem))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"PASS {args.msi} under Wine")
    return 1 if failures else 0


def install_use_and_remove(args, desktop, tmp):
    prefix = os.path.join(tmp, "wineprefix")
    copy_prefix(os.path.abspath(args.wineprefix), prefix)
    work = os.path.join(tmp, "work")
    os.mkdir(work)
    wine = Wine(prefix, desktop)
    try:
        msi = windows_path(os.path.abspath(args.msi))
        older = build_older_msi(os.path.abspath(args.wxs), os.path.abspath(args.bundle), tmp)
        if older:
            first = wine.run("msiexec", "/i", windows_path(older), "/qn")
            check(first.returncode == 0 and display_versions(wine.uninstall_entries()) == [OLDER_VERSION],
                  f"the older version does not install: {first.returncode} {first.stdout}{first.stderr}")
        install = wine.run("msiexec", "/i", msi, "/qn")
        if check(install.returncode == 0, f"msiexec /i: {install.returncode} {install.stdout}{install.stderr}"):
            versions = display_versions(wine.uninstall_entries())
            check(len(versions) == 1 and versions[0] != OLDER_VERSION,
                  f"after the upgrade the uninstall entries give the versions {versions}")
            placed = check_installed(wine, os.path.abspath(args.bundle), prefix, work)
            open_a_first_piece(wine, desktop, work)
            remove = wine.run("msiexec", "/x", msi, "/qn")
            check(remove.returncode == 0, f"msiexec /x: {remove.returncode} {remove.stdout}{remove.stderr}")
            if placed:
                folder, shortcut = placed
                left = files_under(folder) if os.path.exists(folder) else set()
                check(left <= {OPTIONS_FILE}, f"the uninstall leaves {sorted(left)} in {folder}")
                check(not os.path.exists(shortcut), "the uninstall leaves the Start-menu shortcut")
            for key in (PROGID, OPEN_WITH):
                left = wine.query(key)
                check(left is None or "Trelvo.Series" not in left, f"the uninstall leaves {key}:\n{left}")
            check(not wine.uninstall_entries(), "the uninstall leaves its uninstall entry")
    finally:
        wine.stop()


if __name__ == "__main__":
    sys.exit(main())
