#!/usr/bin/python3
"""Draws the pictures of the welcome windows into skin/ beside this script: the background
(521 x 301, a dusk-blue gradient with two soft light discs), the welcome logo (92 x 92), the
back button in three states (18 x 14), the Google and Facebook sign-in labels in three
states (165 x 30, the provider's mark in the left 30 pixels) and the tick of a ticked check box
(12 x 12). Only the standard library is
used (zlib and struct make the file)."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, width, height, sample, ss=1):
    """sample(x, y) gives (r, g, b, a) at a point; ss x ss samples are averaged per pixel."""
    rows = []
    for py in range(height):
        row = bytearray([0])
        for px in range(width):
            acc = [0.0] * 4
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = sample(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            alpha = acc[3] / n
            colour = [acc[i] / acc[3] if acc[3] else 0 for i in range(3)]
            row += bytes(int(round(min(255, max(0, c)))) for c in colour)
            row.append(int(round(min(255, alpha))))
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def background(x, y):
    t = (x / 521.0 + y / 301.0) / 2
    r, g, b = 20 + 30 * t, 48 + 40 * t, 92 + 60 * t
    for cx, cy, rad, k in ((120, 80, 140, 60), (430, 240, 110, 45)):
        d = math.hypot(x - cx, y - cy) / rad
        if d < 1:
            glow = k * (1 - d) ** 2
            r, g, b = r + glow, g + glow, b + glow
    return (r, g, b, 255)


def logo(x, y):
    d = math.hypot(x - 46, y - 46)
    if d > 44:
        return (0, 0, 0, 0)
    # a white camera on a blue disc
    if 22 <= x <= 54 and 32 <= y <= 60:
        return (255, 255, 255, 255)
    if 56 <= x <= 72 and abs(y - 46) <= 4 + (x - 56) * 0.6:
        return (255, 255, 255, 255)
    return (0x1F, 0x6F, 0xD1, 255)


def back(shade):
    def sample(x, y):
        # a left-pointing chevron, 2 pixels thick
        dist = abs(abs(y - 7) - (x - 4) * 0.9)
        return (shade, shade, shade, 255) if 3 <= x <= 12 and dist <= 1.4 else (0, 0, 0, 0)
    return sample


def near_segment(x, y, ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half


def tick(x, y):
    # a white tick, 2 pixels thick, drawn inside the box's border
    on = near_segment(x, y, 2.5, 6.5, 5, 9, 1.1) or near_segment(x, y, 5, 9, 9.5, 3, 1.1)
    return (255, 255, 255, 255) if on else (0, 0, 0, 0)


def provider(mark, colour, fill_alpha):
    def sample(x, y):
        if x < 30:
            if math.hypot(x - 15, y - 15) <= 11:
                inner = mark(x - 15, y - 15)
                return (255, 255, 255, 255) if inner else colour + (255,)
            return (0, 0, 0, 0)
        return (255, 255, 255, fill_alpha)
    return sample


def g_mark(dx, dy):
    d = math.hypot(dx, dy)
    return (4 <= d <= 7 and not (dx > 0 and -1.5 < dy < 0)) or (0 <= dx <= 7 and 0 <= dy <= 1.5)


def f_mark(dx, dy):
    return (-1.5 <= dx <= 1 and -6 <= dy <= 8) or (-4 <= dx <= 4 and -1.5 <= dy <= 0) or (0 <= dx <= 4 and -7 <= dy <= -5)


def main():
    os.makedirs(HERE, exist_ok=True)
    write_png("StartBackground.png", 521, 301, background)
    write_png("Logo_welcome.png", 92, 92, logo, ss=3)
    for name, shade in (("BtnReturnNormal.png", 220), ("BtnReturnHover.png", 255), ("BtnReturnClick.png", 170)):
        write_png(name, 18, 14, back(shade), ss=3)
    for prefix, mark, colour in (("GoogleLogin", g_mark, (0xDB, 0x44, 0x37)), ("FacebookLogin", f_mark, (0x3B, 0x59, 0x98))):
        for suffix, alpha in (("", 0), ("Hover", 40), ("Enter", 70)):
            write_png(prefix + suffix + ".png", 165, 30, provider(mark, colour, alpha), ss=3)
    write_png("CheckBoxTick.png", 12, 12, tick, ss=4)


if __name__ == "__main__":
    main()
