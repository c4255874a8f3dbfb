#!/usr/bin/env python3
"""The icons kept in the tree (packaging/icons) are what the window's
artwork draws now: trelvo-icon draws them into a temporary folder and every
picture, in the theme's PNG files and in the Windows .ico, must have the
same pixels as the one kept (the bytes may differ with the PNG encoder).
When the artwork changes, `cmake --build build --target trelvo-icons` draws
them again.

Usage: icons_test.py TRELVO_ICON KEPT_FOLDER
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png_pixels(data):
    """(width, height, rows of bytes) of an 8-bit non-interlaced PNG, as
    Qt writes them."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    position, idat, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if depth != 8 or interlace:
        raise ValueError(f"PNG of depth {depth}, interlace {interlace}")
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xff
            elif kind == 2:
                row[x] = (row[x] + up) & 0xff
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xff
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[x] = (row[x] + nearest) & 0xff
        rows.append(bytes(row))
        previous = row
    return width, height, colour, rows


def ico_pixels(data):
    """The pictures of an .ico whose images are PNG files, by their size."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    pictures = {}
    for i in range(count):
        width, height, _, _, _, _, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        picture = png_pixels(data[offset:offset + size])
        if picture[:2] != (width or 256, height or 256):
            raise ValueError(f"entry {i} says {width}x{height}, its PNG is {picture[:2]}")
        pictures[picture[:2]] = picture
    return pictures


def pictures_in(folder):
    found = {}
    for directory, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                data = f.read()
            found[os.path.relpath(path, folder)] = (png_pixels(data) if name.endswith(".png")
                                                    else ico_pixels(data))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, kept = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="trelvo-icons-") as tmp:
        drawn = os.path.join(tmp, "icons")
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        result = subprocess.run([program, drawn], capture_output=True, text=True, timeout=60,
                                env={**os.environ, "QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": runtime})
        if result.returncode != 0:
            print(f"FAIL: {program} {drawn}: {result.stdout}{result.stderr}")
            return 1
        now, in_tree = pictures_in(drawn), pictures_in(kept)
    if set(now) != set(in_tree):
        failures.append(f"the tree keeps {sorted(in_tree)}, the artwork draws {sorted(now)}")
    if not {"trelvo.ico", "hicolor/48x48/apps/trelvo.png"} <= set(now):
        failures.append(f"the artwork draws too little: {sorted(now)}")
    for name in sorted(set(now) & set(in_tree)):
        if now[name] != in_tree[name]:
            failures.append(f"{name} is not what the artwork draws now")
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        print("Draw them again: cmake --build build --target trelvo-icons")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
