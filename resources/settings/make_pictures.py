#!/usr/bin/env python3
"""Writes the zoom picker's two 230 x 230 sample pictures: a dim one for the background and a
bright one shown inside the zoom rectangle. Plain PNG through zlib, no imaging library."""
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def scene(x, y, scale):
    # A room-like picture: wall gradient, a table band and a window, so that the zoom shows.
    r, g, b = 90 + x // 4, 110 + y // 5, 140
    if 150 < y < 190:
        r, g, b = 120, 80, 50
    if 30 < x < 110 and 30 < y < 100:
        r, g, b = 180, 210, 235
    return (int(r * scale), int(g * scale), int(b * scale))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "t5")
    out.mkdir(parents=True, exist_ok=True)
    (out / "t5VideoDemo.png").write_bytes(png(230, 230, lambda x, y: scene(x, y, 1.0)))
    (out / "t5VideoDemo1.png").write_bytes(png(230, 230, lambda x, y: scene(x, y, 0.45)))


if __name__ == "__main__":
    main()
