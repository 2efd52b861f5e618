#!/usr/bin/env python3
"""Draws the annotation bar's button images: plain glyphs, grey when idle, white on hover,
sky blue when pressed or selected. Run from this folder; writes the PNGs beside itself."""
import math
import struct
import zlib

IDLE, HOT, SEL = (170, 170, 170), (255, 255, 255), (0, 174, 255)


def png(path, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(struct.pack("4B", *pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def near_segment(x, y, ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= r


GLYPHS = {
    "Drag": lambda x, y: near_segment(x, y, 6, 15, 24, 15, 1.2) or near_segment(x, y, 15, 6, 15, 24, 1.2)
    or near_segment(x, y, 6, 15, 9, 12, 1.2) or near_segment(x, y, 6, 15, 9, 18, 1.2)
    or near_segment(x, y, 24, 15, 21, 12, 1.2) or near_segment(x, y, 24, 15, 21, 18, 1.2),
    "Pen": lambda x, y: near_segment(x, y, 8, 22, 22, 8, 1.3),
    "Highlighter": lambda x, y: near_segment(x, y, 8, 22, 22, 8, 3.2),
    "Select": lambda x, y: x >= 9 and y >= 6 and y <= 24 and (x - 9) <= (y - 6) * 0.7 and y - 6 <= 18 - (x - 9) * 0.6,
    "Eraser": lambda x, y: 7 <= x <= 23 and 10 <= y <= 20 and not (9 <= x <= 21 and 12 <= y <= 18 and x > 14),
    "Line": lambda x, y: 6 <= x <= 24 and (y in (8,) or 13 <= y <= 14 or 19 <= y <= 21),
    "Color": lambda x, y: math.hypot(x - 15, y - 15) <= 8,
}

for name, glyph in GLYPHS.items():
    for suffix, colour in (("Normal", IDLE), ("Hot", HOT), ("Sel", SEL)):
        png("MarkToolBar_%s%s.png" % (name, suffix), 30, 30,
            lambda x, y, g=glyph, c=colour: c + (255,) if g(x, y) else (0, 0, 0, 0))

# The colour table as red, green, blue, in number order.
COLOURS = [(255, 0, 0), (0, 128, 255), (0, 153, 0), (255, 0, 255), (204, 153, 0), (0, 222, 255),
           (1, 0, 0), (102, 0, 0), (255, 102, 0), (84, 255, 0), (255, 255, 255), (246, 255, 0)]
for n, rgb in enumerate(COLOURS, 1):
    png("MarkToolBar_ColorNormal%d.png" % n, 30, 30,
        lambda x, y, c=rgb: (c + (255,)) if math.hypot(x - 15, y - 15) <= 8
        else ((IDLE + (255,)) if math.hypot(x - 15, y - 15) <= 9.5 else (0, 0, 0, 0)))
    png("SelColor%d.png" % n, 20, 20,
        lambda x, y, c=rgb: (c + (255,)) if 1 <= x <= 18 and 1 <= y <= 18 else (IDLE + (255,)))
for n in range(1, 7):
    png("MarkLineWidth%d.png" % n, 55, 16,
        lambda x, y, w=n: HOT + (255,) if abs(y - 8) * 2 < max(1, w) + 1 and 2 <= x <= 52 else (0, 0, 0, 0))
PATTERNS = [lambda x: True, lambda x: x % 10 < 6, lambda x: x % 4 < 2, lambda x: x % 14 < 7 or 9 <= x % 14 < 11,
            lambda x: x % 18 < 7 or 9 <= x % 18 < 11 or 13 <= x % 18 < 15]
for n, on in enumerate(PATTERNS, 1):
    png("MarkLineStyle%d.png" % n, 55, 16,
        lambda x, y, f=on: HOT + (255,) if 7 <= y <= 8 and 2 <= x <= 52 and f(x) else (0, 0, 0, 0))
png("MarkLineSelect.png", 16, 16,
    lambda x, y: SEL + (255,) if near_segment(x, y, 3, 8, 7, 12, 1.2) or near_segment(x, y, 7, 12, 13, 4, 1.2)
    else (0, 0, 0, 0))
