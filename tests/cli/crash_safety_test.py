#!/usr/bin/env python3
"""What a split that replaces an older series, and a join that deletes its
pieces, leave whatever happens.

kills: killed (SIGKILL, by strace's fault injection) at each of its changes
to the folders in turn: every rename, unlink, link and rmdir. After each
kill, what the folder shows a plain `cat` is either no first piece or one
whole series, and the next run of trelvo-cli (a join, or a smaller split
and its join) gives exact bytes: never pieces of two series.

space: on a small volume (tmpfs) the older series goes before the new one
is written only where the new one then fits; where it fits neither way the
split fails and the older series stays whole.

fat: on FAT through FUSE (fusefat), a file system that keeps no modes: a
split over an older series and a join over an older file work as anywhere.

swap: in a folder others may write, another user swaps the hidden folder a
split stages its pieces in for a link to a folder only the splitting user
may read: nothing is written, replaced or removed there.

sync: what is flushed to the disk before anything goes (strace): a split
replacing an older series flushes every new piece and companion, the
staging folder and its record first; a join with --delete-sources into a
link flushes the file and the folder it landed in."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLI = None
FAILURES = []
# Every call that changes what a folder holds. strace counts each call on its
# own, so each is killed at in turn.
CHANGES = ["rename", "renameat", "renameat2", "unlink", "unlinkat", "link", "linkat", "rmdir"]


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)
    return condition


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=120, **kwargs)


def under_strace():
    """The environment for trelvo-cli under strace. Built with AddressSanitizer,
    its leak check stops the program's threads with ptrace, which strace
    holds already: traced runs leave it out (untraced ones keep it)."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")


def source(work, name, size, seed):
    """data.bin in a folder of its own: all three splits name one series."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    data = bytes((i * seed + i // 7) & 0xFF for i in range(size))
    path = os.path.join(folder, "data.bin")
    with open(path, "wb") as f:
        f.write(data)
    return path, data


def read(path):
    with open(path, "rb") as f:
        return f.read()


def what_cat_joins(out):
    """The bytes of data.bin.001, .002, … up to the first gap; None without .001."""
    if not os.path.exists(os.path.join(out, "data.bin.001")):
        return None
    joined = b""
    k = 1
    while os.path.exists(os.path.join(out, f"data.bin.{k:03d}")):
        joined += read(os.path.join(out, f"data.bin.{k:03d}"))
        k += 1
    return joined


def join(out, target):
    r = run([CLI, "join", os.path.join(out, "data.bin.001"), "--to", target, "--yes"])
    joined = os.path.join(target, "data.bin")
    data = read(joined) if r.returncode == 0 else None
    if os.path.exists(joined):
        os.remove(joined)
    return r, data


def after_kill(point, by_join, out, target, series, next_split):
    """What the folder shows after a kill, and what the next run makes of it."""
    old, new = series
    seen = what_cat_joins(out)
    check(seen in (None, old, new),
          f"{point}: .001 on shows pieces of two series ({len(seen or b'')} bytes)")
    if by_join:
        r, data = join(out, target)
        check(r.returncode == 0, f"{point}: the join after the kill failed: {r.stderr.decode()}")
        # Without the first piece the publish had begun: it is finished.
        expected = (new,) if seen is None else (old, new)
        check(data in expected, f"{point}: the join after the kill gave "
                                f"{None if data is None else len(data)} bytes")
    else:
        path, third = next_split
        r = run([CLI, "split", path, "--size", "10K", "--to", out, "--yes", "--no-verify", "-q"])
        check(r.returncode == 0, f"{point}: the next split failed: {r.stderr.decode()}")
        r, data = join(out, target)
        check(data == third, f"{point}: the next split's join gave "
                             f"{None if data is None else len(data)} bytes, not {len(third)}: "
                             f"{r.stderr.decode()}")
    leftovers = [name for name in os.listdir(out) if name.startswith(".trelvo-")]
    check(leftovers == [], f"{point}: left behind after the next run: {leftovers}")


def kill_points(work):
    old_path, old = source(work, "old", 400_000, 3)     # 40 pieces
    new_path, new = source(work, "new", 200_000, 5)     # 16 pieces
    third_path, third = source(work, "third", 90_000, 7)  # 9 pieces
    out = os.path.join(work, "out")
    target = os.path.join(work, "joined")
    os.makedirs(target)
    points = 0
    for change in CHANGES:
        n = 0
        while True:
            n += 1
            shutil.rmtree(out, ignore_errors=True)
            r = run([CLI, "split", old_path, "--size", "10K", "--to", out, "-q"])
            if not check(r.returncode == 0, f"the older split: {r.stderr.decode()}"):
                return
            killed = run(["strace", "-f", "-qq", "-o", "/dev/null",
                          "-e", f"inject={change}:signal=KILL:when={n}",
                          CLI, "split", new_path, "--size", "13K", "--to", out, "--yes", "-q"],
                         env=under_strace())
            if killed.returncode == 0:
                break  # fewer such calls than n: every one was a kill point
            point = f"{change} {n}"
            if not check(killed.returncode in (-9, 137),
                         f"{point}: the split ended with {killed.returncode}, not by the kill: "
                         f"{killed.stderr.decode()}"):
                return
            points += 1
            after_kill(point, points % 2, out, target, (old, new), (third_path, third))
    # 16 new pieces over 40 old ones: some 40 renames and unlinks at least.
    check(points > 40, f"only {points} kill points: the kills missed the publish")
    print(f"{points} kill points")


def space(work):
    if os.geteuid() != 0:
        raise SystemExit("this test mounts a small tmpfs and needs root")
    volume = os.path.join(work, "volume")
    os.makedirs(volume)
    r = run(["mount", "-t", "tmpfs", "-o", "size=20m", "tmpfs", volume])
    if r.returncode != 0:
        raise SystemExit(f"cannot mount a tmpfs to test on: {r.stderr.decode().strip()}")
    try:
        out = os.path.join(volume, "out")
        target = os.path.join(work, "joined")
        os.makedirs(target)
        old_path, old = source(work, "old", 12 << 20, 3)
        for what, size, fits in (("30 MiB, too large either way", 30 << 20, False),
                                 ("15 MiB, room without the older series", 15 << 20, True)):
            shutil.rmtree(out, ignore_errors=True)
            r = run([CLI, "split", old_path, "--size", "1M", "--to", out, "-q"])
            if not check(r.returncode == 0, f"{what}: the older split: {r.stderr.decode()}"):
                return
            new_path, new = source(work, f"new{size}", size, 5)
            r = run([CLI, "split", new_path, "--size", "1M", "--to", out, "--yes", "-q"])
            check((r.returncode == 0) == fits,
                  f"{what}: the split ended with {r.returncode}: {r.stderr.decode()}")
            _, data = join(out, target)
            check(data == (new if fits else old),
                  f"{what}: the join gave {None if data is None else len(data)} bytes")
            leftovers = [name for name in os.listdir(out) if name.startswith(".trelvo-")]
            check(leftovers == [], f"{what}: left behind: {leftovers}")
            shutil.rmtree(os.path.dirname(new_path))
    finally:
        run(["umount", volume])


def fat(work):
    if os.geteuid() != 0:
        raise SystemExit("this test mounts a FAT image through FUSE and needs root")
    image = os.path.join(work, "fat.img")
    volume = os.path.join(work, "fat")
    os.makedirs(volume)
    with open(image, "wb") as f:
        f.truncate(64 << 20)
    for step in (["mkfs.fat", image], ["fusefat", "-o", "rw+", image, volume]):
        r = run(step)
        if r.returncode != 0:
            raise SystemExit(f"cannot mount a FAT image through FUSE ({' '.join(step)}: "
                             f"{r.stderr.decode().strip()}); this test needs root, /dev/fuse, "
                             "dosfstools and fusefat")
    try:
        out = os.path.join(volume, "out")
        for name, size in (("old", 300_000), ("new", 200_000)):
            path, data = source(work, name, size, len(name))
            r = run([CLI, "split", path, "--size", "64K", "--to", out, "--yes", "-q"])
            check(r.returncode == 0, f"a split of {name} onto FAT: {r.stderr.decode()}")
        for _ in range(2):  # the second over the first's file
            r = run([CLI, "join", os.path.join(out, "data.bin.001"), "--to", volume, "--yes", "-q"])
            check(r.returncode == 0, f"a join onto FAT: {r.stderr.decode()}")
        check(read(os.path.join(volume, "data.bin")) == data, "the join onto FAT differs")
        check(sorted(os.listdir(out)) == [f"data.bin.00{k}" for k in range(1, 5)] +
              ["data.bin.crc", "data.bin.sfv"], f"on FAT: {sorted(os.listdir(out))}")
    finally:
        run(["fusermount", "-u", volume])


def traced(args, calls):
    """Runs trelvo-cli under strace; the calls made, in the order they began,
    descriptors with their paths. (A call that another thread's interrupts
    ends in "<unfinished ...>" rather than its result.)"""
    log = tempfile.NamedTemporaryFile(delete=False)
    log.close()
    try:
        r = run(["strace", "-f", "-y", "-qq", "-e", f"trace={calls}", "-o", log.name, CLI] + args,
                env=under_strace())
        check(r.returncode == 0, f"{' '.join(args)}: {r.stderr.decode()}")
        with open(log.name, encoding="utf-8", errors="replace") as f:
            # Each line begins with the pid, padded to a width of its own.
            return [line.split(None, 1)[1] for line in f.read().splitlines() if " " in line]
    finally:
        os.remove(log.name)


def before_first(calls, prefix):
    """The calls before the first that starts with `prefix`."""
    for i, call in enumerate(calls):
        if call.startswith(prefix):
            return calls[:i]
    check(False, f"no {prefix}… among the calls")
    return calls


def sync(work):
    old_path, _ = source(work, "old", 400_000, 3)
    new_path, _ = source(work, "new", 200_000, 5)
    out = os.path.join(work, "out")
    run([CLI, "split", old_path, "--size", "10K", "--to", out, "-q"])
    calls = traced(["split", new_path, "--size", "13K", "--to", out, "--yes", "-q"],
                   "fsync,fdatasync,unlink,unlinkat,rename,linkat")
    first_gone = f'unlink("{out}/data.bin.001"'
    done = " ".join(before_first(calls, first_gone))
    staging = [name for name in os.listdir(out) if name.startswith(".trelvo-split-")]
    check(staging == [], f"the staging folder stayed: {staging}")
    for name in [f"data.bin.{k:03d}" for k in range(1, 17)] + ["data.bin.crc", "data.bin.sfv"]:
        check(re.search(r"fsync\(\d+<[^>]*/\.trelvo-split-[0-9a-f]+/" + re.escape(name) + ">",
                        done), f"{name} was not flushed before the older series lost its first piece")
    check(re.search(r"fsync\(\d+<[^>]*/\.trelvo-split-[0-9a-f]+>", done),
          "the staging folder was not flushed before the older series lost its first piece")
    check(re.search(r"fsync\(\d+<[^>]*/\.trelvo-split-[0-9a-f]+/\.publishing>", done) or
          re.search(r"linkat\([^)]*\.publishing", done),
          "no record of the publish before the older series lost its first piece")

    # A join into a link that names a file in another folder.
    real = os.path.join(work, "real")
    links = os.path.join(work, "links")
    os.makedirs(real)
    os.makedirs(links)
    os.symlink("../real/joined", os.path.join(links, "out"))
    calls = traced(["join", os.path.join(out, "data.bin.001"), "--to", links, "--name", "out",
                    "--delete-sources", "--yes", "-q"], "fsync,fdatasync,unlink,unlinkat")
    done = " ".join(before_first(calls, f'unlink("{out}/data.bin.001"'))
    check(f"<{real}/joined>" in done,
          "the joined file was not flushed before a piece went")
    check(f"<{real}>" in done, f"the folder the file landed in ({real}) was not flushed before "
                                f"a piece went: {done}")


ATTACKER = """
import os, sys, time
shared, secret = sys.argv[1], sys.argv[2]
end = time.monotonic() + 20
while time.monotonic() < end:
    for name in os.listdir(shared):
        if name.startswith(".trelvo-split-"):
            os.rename(os.path.join(shared, name), os.path.join(shared, ".moved"))
            os.symlink(secret, os.path.join(shared, name))
            print("swapped", flush=True)
            sys.exit(0)
sys.exit(1)
"""


def as_nobody():
    os.setgid(65534)
    os.setuid(65534)


def swap(work):
    if os.geteuid() != 0:
        raise SystemExit("this test plays a second user against root's split and needs root")
    os.chmod(work, 0o711)
    shared = os.path.join(work, "shared")
    secret = os.path.join(work, "secret")
    os.makedirs(shared)
    os.chmod(shared, 0o777)
    os.makedirs(secret, mode=0o700)
    kept = {"keep.txt": b"mine", "data.bin.005": b"not a piece"}
    for name, data in kept.items():
        with open(os.path.join(secret, name), "wb") as f:
            f.write(data)
    path, data = source(work, "src", 20 << 20, 3)
    # The system's Python: one in root's home is not for another user to run.
    python = shutil.which("python3", path="/usr/bin:/bin") or sys.executable
    attacker = subprocess.Popen([python, "-c", ATTACKER, shared, secret],
                                stdout=subprocess.PIPE, preexec_fn=as_nobody)
    r = run([CLI, "split", path, "--size", "4K", "--to", shared, "--batch", "-q"])
    swapped = attacker.communicate(timeout=60)[0].decode()
    check(swapped == "swapped\n", "the other user found no staging folder to swap")
    now = {name: read(os.path.join(secret, name)) for name in os.listdir(secret)}
    check(now == kept, f"the split wrote or removed in the other folder: {sorted(now)}")
    if r.returncode == 0:
        target = os.path.join(work, "joined")
        os.makedirs(target)
        _, joined = join(shared, target)
        check(joined == data, "the series split while its staging folder was swapped differs")


def main():
    global CLI
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("part", choices=["kills", "space", "fat", "swap", "sync"])
    args = parser.parse_args()
    CLI = os.path.abspath(args.cli)
    if args.part in ("kills", "sync") and shutil.which("strace") is None:
        print("strace is not installed (script/setup installs it)", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        {"kills": kill_points, "space": space, "fat": fat, "swap": swap,
         "sync": sync}[args.part](work)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
