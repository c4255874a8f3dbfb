#!/usr/bin/env python3
"""Splits and joins on file systems that share blocks (XFS with reflink,
btrfs), each a loop-mounted image made here: the pieces and the joined file
share the source's blocks, so they add next to nothing to the used space,
and the bytes, the .crc and the .sfv are what a copy would give. Needs root
and loop devices; a machine without them fails the test and says why.

Usage: shared_blocks_test.py --cli PATH/trelvo-cli
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

CLI = None
FAILURES = []
SOURCE_BYTES = 32 << 20
PIECE = 4 << 20


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=300, **kwargs)


def cli(*args):
    r = run([CLI, *args, "--quiet"])
    check(r.returncode == 0, f"trelvo-cli {' '.join(args)}: {r.returncode} {r.stderr.decode()}")
    return r


def used(folder):
    os.sync()
    st = os.statvfs(folder)
    return (st.f_blocks - st.f_bfree) * st.f_frsize


def crc_text(data):
    return "%08X" % zlib.crc32(data)


class Mounted:
    """A file system of `kind` on a sparse image, mounted while in use."""

    MAKE = {"xfs": ["mkfs.xfs", "-q", "-m", "reflink=1"], "btrfs": ["mkfs.btrfs", "-q"]}

    def __init__(self, kind, where):
        self.kind = kind
        self.image = os.path.join(where, kind + ".img")
        self.path = os.path.join(where, kind)

    def __enter__(self):
        with open(self.image, "wb") as image:
            image.truncate(512 << 20)
        for step in (self.MAKE[self.kind] + [self.image],
                     ["mount", "-o", "loop", self.image, self.path]):
            os.makedirs(self.path, exist_ok=True)
            r = run(step)
            if r.returncode != 0:
                raise SystemExit(f"cannot make a {self.kind} file system to test on "
                                 f"({' '.join(step)}: {r.stderr.decode().strip()}); this test "
                                 "needs root, loop devices, xfsprogs and btrfs-progs")
        return self

    def __exit__(self, *exc):
        run(["umount", self.path])
        os.remove(self.image)


def split_and_join_share_blocks(fs, data):
    source = os.path.join(fs.path, "src")
    for verify in (False, True):
        what = f"{fs.kind}, {'verified' if verify else 'unverified'}"
        flags = [] if verify else ["--no-verify"]
        before = used(fs.path)
        cli("split", source, "--size", f"{PIECE >> 10}K", *flags)
        pieces = [os.path.join(fs.path, "src.%03d" % k) for k in range(1, SOURCE_BYTES // PIECE + 1)]
        added = used(fs.path) - before
        check(added < SOURCE_BYTES // 100, f"{what}: the split added {added} bytes")
        check(b"".join(open(p, "rb").read() for p in pieces) == data, f"{what}: the pieces")
        if verify:
            crc = open(source + ".crc", "rb").read().decode()
            check(f"size={SOURCE_BYTES}\r\ncrc32={crc_text(data)}\r\n" in crc, f"{what}: {crc!r}")
            sfv = open(source + ".sfv", "rb").read().decode()
            for k, p in enumerate(pieces, 1):
                line = "src.%03d %s\r\n" % (k, crc_text(data[(k - 1) * PIECE:k * PIECE]))
                check(line in sfv, f"{what}: the .sfv lacks {line!r}")
        before = used(fs.path)
        cli("join", pieces[0], "--name", "joined", *flags)
        joined = os.path.join(fs.path, "joined")
        added = used(fs.path) - before
        check(added < SOURCE_BYTES // 100, f"{what}: the join added {added} bytes")
        check(open(joined, "rb").read() == data, f"{what}: the joined bytes")
        for name in os.listdir(fs.path):
            if name != "src":
                os.remove(os.path.join(fs.path, name))


def sizes_off_the_block_are_copied(fs, data):
    source = os.path.join(fs.path, "src")
    # 1,457,664 bytes: a floppy, not a multiple of any block size.
    cli("split", source, "--size", "1457664")
    cli("join", source + ".001", "--name", "joined")
    check(open(os.path.join(fs.path, "joined"), "rb").read() == data,
          f"{fs.kind}: pieces off the block size")
    for name in os.listdir(fs.path):
        if name != "src":
            os.remove(os.path.join(fs.path, name))


def main():
    global CLI
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    CLI = os.path.abspath(parser.parse_args().cli)
    if os.geteuid() != 0:
        raise SystemExit("this test mounts file system images and needs root")
    where = tempfile.mkdtemp(prefix="trelvo-shared-")
    data = os.urandom(SOURCE_BYTES)
    try:
        with Mounted("xfs", where) as xfs, Mounted("btrfs", where) as btrfs:
            for fs in (xfs, btrfs):
                with open(os.path.join(fs.path, "src"), "wb") as f:
                    f.write(data)
                split_and_join_share_blocks(fs, data)
                sizes_off_the_block_are_copied(fs, data)
            # Pieces on two file systems: what cannot be shared is copied.
            cli("split", os.path.join(xfs.path, "src"), "--size", f"{PIECE >> 10}K")
            shutil.move(os.path.join(xfs.path, "src.002"), os.path.join(btrfs.path, "src.002"))
            pieces = [os.path.join(xfs.path, "src.001"), os.path.join(btrfs.path, "src.002")] + [
                os.path.join(xfs.path, "src.%03d" % k) for k in range(3, SOURCE_BYTES // PIECE + 1)]
            cli("join", "--files", *pieces, "--to", xfs.path, "--name", "mixed")
            check(open(os.path.join(xfs.path, "mixed"), "rb").read() == data,
                  "pieces on two file systems")
    finally:
        shutil.rmtree(where, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed", file=sys.stderr)
        return 1
    print("shared blocks: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
