#!/usr/bin/env python3
"""trelvo-cli.exe run in a real `cmd` under Wine whose console is in code
page 936, as on a Simplified Chinese Windows: however the program ends, the
console has its code page back afterwards, as `chcp` shows. (A console left
in 65001 shows a GBK file typed there later as boxes, and a batch file run
there later may not find its pieces.)

cmd gets a console with code pages only on a terminal (without one, chcp
finds none), so it runs on a pseudo-terminal here.

Usage: console_code_page_test.py --cli TRELVO_CLI_EXE --wineprefix DIR
"""

import argparse
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine.sh")
TIMEOUT = 120.0  # seconds for one cmd, a first start in a prefix included
CODE_PAGE = re.compile(rb"Active code page: (\d+)")
STATUS = re.compile(rb"status=(\d+)")
TERMINAL_ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\r")


def readable(output, limit=3000):
    """What a terminal would show of `output` (its end, when long)."""
    text = TERMINAL_ESCAPE.sub(b"", output).decode("utf-8", "replace")
    return text if len(text) <= limit else "…" + text[-limit:]


def windows_path(path):
    # Wine's drive Z: is the Unix root. cmd /c gets no quotes through Wine's
    # command line intact, so the paths must hold no blanks.
    assert " " not in path, f"a blank in {path!r}"
    return "Z:" + path.replace("/", "\\")


def run_on_terminal(command, env, cwd):
    """Runs `command` on a pseudo-terminal of its own; returns what it printed.
    It is killed, and the test fails, when it runs over TIMEOUT."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                               start_new_session=True)
    os.close(slave)
    output = bytearray()
    deadline = time.monotonic() + TIMEOUT
    try:
        while True:
            ended = process.poll() is not None
            left = deadline - time.monotonic()
            if left <= 0:
                process.kill()
                process.wait()
                raise AssertionError(f"{command} ran over {TIMEOUT} s; it printed {bytes(output)!r}")
            # Once cmd has ended, what is left to read is there already; Wine's
            # helpers may hold the terminal open a while longer.
            ready, _, _ = select.select([master], [], [], 0.5 if ended else min(left, 0.5))
            if not ready:
                if ended:
                    break
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: nothing holds the terminal any more
                break
            if not chunk:
                break
            output += chunk
    finally:
        os.close(master)
    return bytes(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--wineprefix", required=True)
    options = parser.parse_args()

    env = dict(os.environ, WINEPREFIX=options.wineprefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    cli = windows_path(os.path.abspath(options.cli))
    failures = []
    with tempfile.TemporaryDirectory(prefix="trelvo-console-") as tmp:
        source = os.path.join(tmp, "f.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(5000))
        # Each way out the program has: a plain return, work done with its
        # progress on the console, a usage error, a failure.
        cases = [
            ("help", "--help", 0),
            ("split", f"split {windows_path(source)} --size 1K --batch", 0),
            ("usage error", f"split {windows_path(source)} --size 0", 2),
            ("failure", f"split {windows_path(source)}.missing --size 1K", 1),
        ]
        for label, args, status in cases:
            # The first chcp shows that the console took 936 at all; the
            # second what the program left it in.
            line = f"chcp 936 >nul & chcp & {cli} {args} & echo status=!errorlevel! & chcp"
            output = run_on_terminal([WINE, "cmd", "/v:on", "/c", line], env, tmp)
            pages = [int(page) for page in CODE_PAGE.findall(output)]
            statuses = [int(s) for s in STATUS.findall(output)]
            if pages != [936, 936] or statuses != [status]:
                failures.append(f"{label}: code pages before and after {pages} (want [936, 936]), "
                                f"exit status {statuses} (want [{status}]); cmd printed:\n"
                                f"{readable(output)}")
    for failure in failures:
        print(failure, file=sys.stderr)
    if not failures:
        print(f"{len(cases)} ways out, each left code page 936")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
