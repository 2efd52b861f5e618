#!/usr/bin/python3
"""Draws the pictures of the whiteboard tab window's title strip into skin/ beside this script:
the add button (a plus) and the save button (a floppy disk), 30 x 30, in their normal, hover and
pressed looks. The strip is mid grey, so normal glyphs are white, hovered ones white on a faint
dark plate and pressed ones the tabs' dark grey on that plate. Only the standard library is used
(zlib and struct make the files)."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, size, sample, ss=4):
    rows = []
    for py in range(size):
        row = bytearray(b"\0")
        for px in range(size):
            acc = [0.0] * 4
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = sample(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (ss * ss)
            colour = [acc[i] / acc[3] if acc[3] else 0 for i in range(3)]
            row += bytes(int(round(min(255, max(0, c)))) for c in colour + [alpha])
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def rounded(x, y, x0, y0, x1, y1, r):
    if not box(x, y, x0, y0, x1, y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def plus(x, y):
    return box(x, y, 8, 13.8, 22, 16.2) or box(x, y, 13.8, 8, 16.2, 22)


def floppy(x, y):
    # The disk with its top right corner cut, hollowed out but for the shutter and the label.
    disk = box(x, y, 8, 8, 22, 22) and (x - 18) - (y - 8) <= 0
    inside = box(x, y, 9.6, 9.6, 20.4, 20.4) and (x - 17.4) - (y - 9.6) <= 0
    shutter = box(x, y, 11, 8, 17, 12.5)
    label = box(x, y, 11, 15, 19, 22) and not box(x, y, 12.4, 16.4, 17.6, 22)
    return (disk and not inside) or shutter or label


WHITE = (255, 255, 255)
DARK = (63, 67, 77)  # the tabs' #3F434D
CLEAR = (0, 0, 0, 0)


def look(glyph, colour, plate):
    def sample(x, y):
        if glyph(x, y):
            return colour + (255,)
        if plate and rounded(x, y, 2, 2, 28, 28, 4):
            return (0, 0, 0, plate)
        return CLEAR
    return sample


def main():
    os.makedirs(HERE, exist_ok=True)
    # The names as the style sheet gives them; the add button's keep "normal" in all three.
    names = {
        "add": ("whiteboard_add_normal", "whiteboard_add_normal_hot", "whiteboard_add_normal_click"),
        "save": ("whiteboard_save_normal", "whiteboard_save_hot", "whiteboard_save_click"),
    }
    for kind, glyph in (("add", plus), ("save", floppy)):
        normal, hot, click = names[kind]
        write_png(normal + ".png", 30, look(glyph, WHITE, 0))
        write_png(hot + ".png", 30, look(glyph, WHITE, 40))
        write_png(click + ".png", 30, look(glyph, DARK, 40))


if __name__ == "__main__":
    main()
