#!/usr/bin/env python3
"""Runs a Windows program under Wine for ctest (the build's emulator) and,
when it fails, says how it ended: ctest shows only what the program printed,
and a program that Wine could not start, or that died, prints nothing.

Wine's own messages (its `err` lines, and what the loader and the server
say) are held back while the program runs and shown only when it fails, so
a passing test's output stays the program's own. A program that fails
having printed nothing is followed by the Wine server's state at that
moment as well.

Usage: run_under_wine.py PROGRAM.exe [ARGUMENTS...]
The environment (WINEPREFIX, WINEDEBUG and the like) is the caller's.
"""

import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import threading
import time

# "0024:err:module:import_dll ...", "wine: could not ...", "wineserver: ...",
# "wine client error:...", "preloader: Warning: ...". Before a process has its
# first thread, Wine's lines come without the thread number:
# "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data".
WINE_LINE = re.compile(rb"^(?:(?:[0-9a-f]{4,8}:){0,2}(?:err|warn|fixme|trace):"
                       rb"|wine(?:server)?: |wine client error|preloader: )")
WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine.sh")
SHOWN_WINE_LINES = 200
# GoogleTest's last lines on a run that finished: "[  PASSED  ] 1 test."
# (after any failures it lists). A program that Wine ends from outside
# (TerminateProcess, as `taskkill /f` does) leaves with status 0 all the same.
GTEST_FINISHED = b"[  PASSED  ]"
TAIL_BYTES = 4096  # the last ones; a storm of the same error says it in fewer


def relay(source, sink, counted, tail):
    """Copies `source` to `sink` as it comes, counting the bytes and keeping
    the last of them in `tail`."""
    while True:
        chunk = os.read(source.fileno(), 65536)
        if not chunk:
            return
        counted[0] += len(chunk)
        tail[:] = (bytes(tail) + chunk)[-TAIL_BYTES:]
        sink.write(chunk)
        sink.flush()


def relay_lines(source, sink, counted, wine_lines):
    """Copies `source` to `sink` line by line, counting the bytes, except
    Wine's own lines, which go to `wine_lines`."""
    for line in iter(source.readline, b""):
        if WINE_LINE.match(line):
            wine_lines.append(line)
            continue
        counted[0] += len(line)
        sink.write(line)
        sink.flush()


def how_it_ended(status):
    if status < 0:
        return f"was killed by signal {-status} ({signal.Signals(-status).name})"
    # Wine passes on the low byte of the Windows exit code.
    return f"ended with exit status {status}"


def command_output(command):
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=10)
        return done.stdout.decode(errors="replace")
    except (OSError, subprocess.TimeoutExpired) as problem:
        return f"({' '.join(command)}: {problem})\n"


def process_summary(pid):
    """How long `pid` has run and for which prefix: a server started for a
    prefix since deleted serves any new folder that takes the old one's inode."""
    try:
        started = int(command_output(["ps", "-o", "etimes=", "-p", str(pid)]).strip())
    except ValueError:
        return "gone"
    return f"running {started} s, started for prefix {prefix_of(pid)}"


def lock_holder(path):
    """The process holding the Wine server's lock on `path` (its fcntl write
    lock says the server is up), or why that is not known."""
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError as problem:
        return f"cannot be opened ({problem.strerror})"
    try:
        asked = struct.pack("@hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        kind, _, _, _, pid = struct.unpack("@hhqqi4x", fcntl.fcntl(fd, fcntl.F_GETLK, asked))
        if kind == fcntl.F_UNLCK:
            return "not held: no server owns it"
        return f"held by process {pid}, {process_summary(pid)}"
    except OSError as problem:
        return f"cannot be read ({problem.strerror})"
    finally:
        os.close(fd)


def server_folder(prefix, status):
    """Where Wine looks for the prefix's server. Debian's Wine keeps it in a
    folder of its own under TMPDIR, named in the prefix's `wineserver` file."""
    leaf = f"server-{status.st_dev:x}-{status.st_ino:x}"
    try:
        with open(os.path.join(prefix, "wineserver")) as named:
            root = os.path.join(os.environ.get("TMPDIR") or "/tmp", named.read().strip())
    except OSError:
        root = f"/tmp/.wine-{os.getuid()}"
    return os.path.join(root, leaf)


def prefix_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            for item in environ.read().split(b"\0"):
                if item.startswith(b"WINEPREFIX="):
                    return os.path.realpath(item[len(b"WINEPREFIX="):].decode(errors="replace"))
    except OSError:
        pass
    return None


def server_state(prefix=None):
    """What a reader needs to tell whether the program met a server at all:
    the server folder of the prefix, its lock, the prefix's files that a
    server or wineboot rewrites, and the prefix's Wine processes."""
    prefix = os.path.realpath(prefix or os.environ.get("WINEPREFIX")
                              or os.path.expanduser("~/.wine"))
    lines = [f"prefix {prefix}"]
    try:
        status = os.stat(prefix)
    except OSError as problem:
        lines.append(f"  cannot be read: {problem.strerror}")
    else:
        folder = server_folder(prefix, status)
        lines.append(f"server folder {folder}")
        for name in ("lock", "socket"):
            lines.append(f"  {name}: " + ("present" if os.path.exists(os.path.join(folder, name))
                                          else "missing"))
        lines.append(f"  lock {lock_holder(os.path.join(folder, 'lock'))}")
        for name in ("wineserver", ".update-timestamp", "system.reg", "user.reg", "userdef.reg"):
            path = os.path.join(prefix, name)
            try:
                lines.append(f"  {name}: {os.path.getsize(path)} bytes, "
                             f"changed {os.path.getmtime(path):.3f}")
            except OSError as problem:
                lines.append(f"  {name}: {problem.strerror}")
    lines.append(f"its Wine processes at {time.time():.3f} (pid ppid seconds state command):")
    for line in command_output(["ps", "-eo", "pid=,ppid=,etimes=,stat=,args="]).splitlines():
        fields = line.split(None, 1)
        if (fields and fields[0].isdigit() and int(fields[0]) != os.getpid()
                and prefix_of(fields[0]) == prefix):
            lines.append("  " + line.strip())
    return "\n".join(lines)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    command = [WINE] + sys.argv[1:]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    printed = [0]
    tail = bytearray()
    wine_lines = []
    relays = [threading.Thread(target=relay,
                               args=(process.stdout, sys.stdout.buffer, printed, tail),
                               daemon=True),
              threading.Thread(target=relay_lines,
                               args=(process.stderr, sys.stderr.buffer, printed, wine_lines),
                               daemon=True)]
    for thread in relays:
        thread.start()

    # ctest ends a test that ran over its time with a signal to this process:
    # pass it on and still say how the program ended.
    def forward(number, _frame):
        process.send_signal(number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, forward)

    status = process.wait()
    # The server as the program left it, before anything else can change it.
    state = server_state() if status != 0 and not printed[0] else None
    # Wine's helper processes may keep the pipes open after the program
    # ends; what the program printed has come through by then.
    for thread in relays:
        thread.join(timeout=5)
    name = os.path.basename(sys.argv[1])
    said = f"it printed {printed[0]} bytes" if printed[0] else "it printed nothing"
    runs_tests = any(argument.startswith("--gtest_filter=") for argument in sys.argv[2:])
    if status == 0 and runs_tests and GTEST_FINISHED not in tail:
        print(f"\n[wine] {name} ended with exit status 0 under Wine, but its tests never "
              f"finished ({said}, no \"{GTEST_FINISHED.decode()}\" line): it was ended "
              "from outside", file=sys.stderr, flush=True)
        return 1
    if status != 0:
        report = [f"\n[wine] {name} {how_it_ended(status)} under Wine; {said}"]
        held = list(wine_lines)
        if held:
            report.append(f"[wine] what Wine said ({len(held)} lines"
                          + (f", the last {SHOWN_WINE_LINES}" if len(held) > SHOWN_WINE_LINES else "")
                          + "):")
            report += [line.decode(errors="replace").rstrip("\n")
                       for line in held[-SHOWN_WINE_LINES:]]
        else:
            report.append(f"[wine] Wine said nothing (WINEDEBUG={os.environ.get('WINEDEBUG', '')})")
        if state is not None:
            report += ["[wine] the Wine server when the program ended:", state]
        print("\n".join(report), file=sys.stderr, flush=True)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
