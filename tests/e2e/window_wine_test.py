#!/usr/bin/env python3
"""The Windows window as it ships (the bundle: trelvo.exe, its DLLs and
platforms/), run under Wine on Xvfb: the main window comes up with its
caption, and closing it writes the designed options file beside the
program.

Usage: window_wine_test.py --bundle DIR --wineprefix DIR [--screenshot PNG]

The Wine prefix is copied for the run: its server and desktop start here,
on this test's display, and not on the display-less ones of the other
Windows tests.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from window_test import Desktop, MAIN_TITLE, read, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from run_under_wine import server_state  # noqa: E402

CAPTION = f"{MAIN_TITLE}  For 98/Me/2000/XP (标准版!)"
# ShowCount and Verify checked, the rest cleared: six little-endian words.
DESIGNED_OPTIONS = bytes([1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0])
WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine", "wine.sh")
WINE_TIMEOUT = 90.0  # a first start in a prefix can take a while
PROGRAM = "trelvo.exe under Wine"
# Lines of the +process channel that every start prints by the hundred.
ROUTINE = re.compile(r":(?:fixme:|trace:process:(?:NtQueryInformationProcess|GetEnvironmentVariableW"
                     r"|ExpandEnvironmentStringsW|find_exe_file)\b)")
SHOWN_WINE_LINES = 80


def copy_prefix(base_prefix, prefix):
    """Copies the shared prefix without its users' temporary folders: tests
    running beside this one make and delete their files there, and a file
    gone between listing and copying failed the copy."""
    temporaries = []

    def skip_temporaries(folder, names):
        if os.path.basename(os.path.dirname(folder)) != "users" or "Temp" not in names:
            return []
        temporaries.append(os.path.relpath(os.path.join(folder, "Temp"), base_prefix))
        return ["Temp"]

    shutil.copytree(base_prefix, prefix, symlinks=True, ignore=skip_temporaries)
    for temporary in temporaries:
        os.makedirs(os.path.join(prefix, temporary), exist_ok=True)


def traced(env):
    """`env` with Wine's errors and its processes' starts kept in the
    program's log: once a program was killed from outside (status -9) with
    nothing to say who did it."""
    return dict(env, WINEDEBUG="err+all,+process")


def unexpected_end(desktop, name, process, prefix, when):
    """Why the program started on `desktop` as `name` ended, as far as Wine
    can tell: its server's state at once, before that can change, and what
    Wine said, less the routine."""
    state = server_state(prefix)
    said = [line for line in desktop.output(name).splitlines() if not ROUTINE.search(line)]
    return "\n".join([f"trelvo.exe ended with {process.returncode} {when}",
                      "the Wine server then:", state,
                      f"what Wine said (without routine lines, the last {SHOWN_WINE_LINES}):"]
                     + said[-SHOWN_WINE_LINES:])


def run_smoke(desktop, bundle, base_prefix, tmp, screenshot):
    app = os.path.join(tmp, "program")
    work = os.path.join(tmp, "work")
    shutil.copytree(bundle, app)
    os.makedirs(work)
    prefix = os.path.join(tmp, "wineprefix")
    copy_prefix(base_prefix, prefix)
    env = traced(dict(desktop.env, WINEPREFIX=prefix, WINEDLLOVERRIDES="mscoree,mshtml="))
    env.pop("WINEPATH", None)
    env.pop("QT_PLUGIN_PATH", None)  # the bundle must carry what it needs

    process = desktop.spawn(PROGRAM, [WINE, os.path.join(app, "trelvo.exe")], env=env, cwd=work)
    try:
        main = wait_for(lambda: desktop.window(MAIN_TITLE) or process.poll() is not None,
                        "the main window", timeout=WINE_TIMEOUT)
        assert process.poll() is None, unexpected_end(desktop, PROGRAM, process, prefix,
                                                      "before its window came up")
        titles = dict(desktop.windows())
        assert titles[main] == CAPTION, f"caption {titles[main]!r}"
        if screenshot:
            # Let the first paint land before taking the picture.
            wait_for(lambda: desktop.run(["xwininfo", "-id", str(main)], check=False)
                     .count("IsViewable"), "the window to be mapped")
            desktop.run(["import", "-window", "root", screenshot])  # ImageMagick

        desktop.run(["wmctrl", "-i", "-c", hex(main)])  # the close box
        wait_for(lambda: process.poll() is not None, "trelvo.exe to end", timeout=WINE_TIMEOUT)
        assert process.returncode == 0, unexpected_end(desktop, PROGRAM, process, prefix,
                                                       "after its close box was clicked")
        options = os.path.join(app, "Trelvo.Opx")
        assert os.path.exists(options), "no Trelvo.Opx beside trelvo.exe"
        assert read(options) == DESIGNED_OPTIONS, f"Trelvo.Opx holds {read(options).hex(' ')}"
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=WINE_TIMEOUT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="trelvo-wine-e2e-")
    try:
        with Desktop() as desktop:
            run_smoke(desktop, os.path.abspath(args.bundle), os.path.abspath(args.wineprefix),
                      tmp, args.screenshot and os.path.abspath(args.screenshot))
        print("PASS window under Wine")
        return 0
    except AssertionError as problem:
        print(f"FAIL window under Wine: {problem}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
