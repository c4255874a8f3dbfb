#!/usr/bin/env python3
"""trelvo-cli between pipes and on a terminal, as a shell user drives it:
split from a pipe, join into one, the .sfv read by cksfv, and the progress
line on a pseudo-terminal (and nowhere else)."""

import argparse
import fcntl
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unicodedata

CLI = None
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def sh(command, cwd):
    return subprocess.run(["sh", "-c", command], cwd=cwd, capture_output=True, timeout=120,
                          env=dict(os.environ, CLI=CLI))


def pipes(work):
    data = os.urandom(3_000_000)
    with open(os.path.join(work, "src"), "wb") as f:
        f.write(data)
    r = sh('cat src | "$CLI" split - --size 1M --name piped --to parts', work)
    check(r.returncode == 0, f"split from a pipe: {r.returncode} {r.stderr.decode()}")
    names = sorted(os.listdir(os.path.join(work, "parts")))
    check(names == ["piped.001", "piped.002", "piped.003", "piped.crc", "piped.sfv"],
          f"split from a pipe wrote {names}")
    check(os.path.getsize(os.path.join(work, "parts", "piped.001")) == 1 << 20, "piece size")

    r = sh('"$CLI" join parts/piped.001 --to - | cmp - src', work)
    check(r.returncode == 0, f"join to a pipe differs: {r.stdout.decode()} {r.stderr.decode()}")

    if shutil.which("cksfv"):
        r = sh("cksfv -q -g parts/piped.sfv", work)
        check(r.returncode == 0, f"cksfv rejects our .sfv: {r.stdout.decode()}")
        # cksfv's own, its names as the shell gave them: "./piped.001".
        r = sh("cd parts && cksfv ./piped.00? > piped.sfv && grep -q '^\\./piped.001 ' piped.sfv"
               ' && "$CLI" verify piped.001', work)
        check(r.returncode == 0, f"verify rejects cksfv's .sfv of ./piped.00?: "
                                 f"{r.stdout.decode()} {r.stderr.decode()}")
    else:
        check(False, "cksfv is not installed (script/setup installs it)")

    # Bytes that fail the check have already gone down the pipe: the exit
    # status and the message say so.
    path = os.path.join(work, "parts", "piped.002")
    with open(path, "r+b") as f:
        f.seek(10)
        byte = f.read(1)
        f.seek(10)
        f.write(bytes([byte[0] ^ 1]))
    r = sh('"$CLI" join parts/piped.001 --to - > joined', work)
    check(r.returncode == 1, f"a damaged series joined to a pipe ends with {r.returncode}")
    err = r.stderr.decode()
    check("已经全部写到了标准输出" in err and "piped.002：已损坏" in err,
          f"the message on a damaged series joined to a pipe: {err}")

    r = sh('printf "" | "$CLI" split - --size 1M --name empty', work)
    check(r.returncode == 1 and not os.path.exists(os.path.join(work, "empty.001")),
          f"an empty stream: {r.returncode} {r.stderr.decode()}")


def run_on_terminal(args, cwd, read_rate, columns=0, term=None):
    """Runs trelvo-cli with stderr on a pseudo-terminal (`columns` wide, 0:
    not told) and stdout read at `read_rate` bytes a second; returns (status,
    what the terminal got)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    env = {k: v for k, v in os.environ.items() if k != "COLUMNS"}
    if term:
        env["TERM"] = term
    process = subprocess.Popen([CLI] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=slave,
                               env=env)
    os.close(slave)
    seen = bytearray()

    def read_terminal():
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: the program closed the terminal
                return
            if not chunk:
                return
            seen.extend(chunk)

    reader = threading.Thread(target=read_terminal)
    reader.start()
    step = 1 << 20
    while process.stdout.read(step):
        time.sleep(step / read_rate)  # a slow consumer, so the join takes a while
    status = process.wait(timeout=120)
    reader.join(timeout=30)
    os.close(master)
    return status, seen.decode("utf-8", "replace")


def progress(work):
    size = 96 << 20
    with open(os.path.join(work, "big"), "wb") as f:
        f.write(os.urandom(size))
    r = subprocess.run([CLI, "split", "big", "--size", "100M"], cwd=work, capture_output=True,
                       timeout=120)
    check(r.returncode == 0, f"split of big: {r.stderr.decode()}")
    # Not a terminal: no progress line at all.
    check("\r" not in r.stderr.decode(), f"progress went to a pipe: {r.stderr!r}")

    status, shown = run_on_terminal(["join", "big.001", "--to", "-"], work, 48 << 20)
    check(status == 0, f"join to a slow reader: {status} {shown}")
    # Within its one piece, the line shows bytes of the whole, the share
    # done, the speed and the time left.
    lines = re.findall(r"\r\x1b\[K([^\r]*)", shown)
    within = [l for l in lines
              if re.search(r" / 96\.0 MiB  ([1-9]|[1-9][0-9])%  [0-9.]+ [KMG]iB/s  剩余 \d+:\d\d", l)]
    check(len(within) >= 1, f"no progress line within the piece: {lines}")

    # A narrow terminal: each line fits, or the carriage return would go back
    # to the start of its last row only.
    status, shown = run_on_terminal(["join", "big.001", "--to", "-"], work, 48 << 20, columns=40)
    lines = re.findall(r"\r\x1b\[K([^\r]*)", shown)
    widths = [sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
              for line in lines]
    check(status == 0 and lines and max(widths) <= 39,
          f"progress lines on 40 columns are {widths} wide: {lines}")

    # A terminal that cannot move its cursor gets plain lines only.
    status, shown = run_on_terminal(["join", "big.001", "--to", "-"], work, 48 << 20,
                                    term="dumb")
    # (The terminal itself turns each line's end into CR LF.)
    check(status == 0 and "MiB" not in shown and not re.search("\r(?!\n)|\x1b", shown),
          f"progress on TERM=dumb: {shown!r}")

    status, shown = run_on_terminal(["join", "big.001", "--to", "-", "-q"], work, 96 << 20)
    check(status == 0 and "MiB/s" not in shown and "合并成功" not in shown,
          f"-q still showed: {shown!r}")


def main():
    global CLI
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("part", choices=["pipes", "progress"])
    args = parser.parse_args()
    CLI = os.path.abspath(args.cli)
    with tempfile.TemporaryDirectory() as work:
        {"pipes": pipes, "progress": progress}[args.part](work)
    if FAILURES:
        print(f"{len(FAILURES)} failed", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
