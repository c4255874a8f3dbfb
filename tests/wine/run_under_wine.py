#!/usr/bin/env python3
"""Runs a Windows program under Wine for ctest (the build's emulator) and,
when it fails, says how it ended: ctest shows only what the program printed,
and a program that Wine could not start, or that died, prints nothing.

Usage: run_under_wine.py PROGRAM.exe [ARGUMENTS...]
The environment (WINEPREFIX and the like) is the caller's.
"""

import os
import signal
import subprocess
import sys
import threading


def relay(source, sink, counted):
    """Copies `source` to `sink` as it comes, counting the bytes."""
    while True:
        chunk = os.read(source.fileno(), 65536)
        if not chunk:
            return
        counted[0] += len(chunk)
        sink.write(chunk)
        sink.flush()


def how_it_ended(status):
    if status < 0:
        return f"was killed by signal {-status} ({signal.Signals(-status).name})"
    # Wine passes on the low byte of the Windows exit code.
    return f"ended with exit status {status}"


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    command = ["wine"] + sys.argv[1:]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    printed = [0]
    relays = [threading.Thread(target=relay, args=(process.stdout, sys.stdout.buffer, printed),
                               daemon=True),
              threading.Thread(target=relay, args=(process.stderr, sys.stderr.buffer, printed),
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
    # Wine's helper processes may keep the pipes open after the program
    # ends; what the program printed has come through by then.
    for thread in relays:
        thread.join(timeout=5)
    if status != 0:
        said = f"it printed {printed[0]} bytes" if printed[0] else "it printed nothing"
        print(f"\n[wine] {os.path.basename(sys.argv[1])} {how_it_ended(status)} under Wine; {said}",
              file=sys.stderr, flush=True)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
