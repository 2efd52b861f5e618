#!/usr/bin/python3
"""Draws the pictures of the meeting's video area into skin/ beside this script: the default
picture of an area without video (640 x 360, a dark blue-grey field with a camera outline), the
background of an empty vertical cell (VideoBG1.bmp, 160 x 120, 24-bit), and the four paging
buttons in three states each: previous and next (18 x 38, a chevron pointing left or right) and
up and down (38 x 18). Only the standard library is used (zlib and struct make the files)."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def render(width, height, sample, ss):
    """Rows of (r, g, b, a) pixels; ss x ss samples are averaged per pixel."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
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
            row.append(tuple(int(round(min(255, max(0, c)))) for c in colour) + (int(round(min(255, alpha))),))
        rows.append(row)
    return rows


def write_png(name, width, height, sample, ss=3):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in render(width, height, sample, ss))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def write_bmp(name, width, height, sample):
    """A 24-bit bottom-up BMP; rows padded to four bytes."""
    rows = render(width, height, sample, 1)
    pad = (4 - (width * 3) % 4) % 4
    pixels = b"".join(bytes(v for r, g, b, _ in row for v in (b, g, r)) + b"\0" * pad for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + pixels)


def default_picture(x, y):
    # a soft vertical gradient with a camera outline in the middle
    t = y / 360.0
    r, g, b = 34 + 10 * t, 38 + 12 * t, 48 + 16 * t
    cx, cy = 320, 180
    body = abs(x - (cx - 14)) <= 46 and abs(y - cy) <= 30
    inner = abs(x - (cx - 14)) <= 42 and abs(y - cy) <= 26
    lens = abs(x - (cx + 44)) <= 14 and abs(y - cy) <= 6 + (x - (cx + 30)) * 0.8 and x >= cx + 30
    if (body and not inner) or lens:
        return (120, 128, 144, 255)
    return (r, g, b, 255)


def cell_background(x, y):
    d = math.hypot(x - 80, y - 60) / 100.0
    v = 48 - 14 * min(1.0, d)
    return (v, v + 4, v + 14, 255)


def chevron(width, height, direction, shade, alpha):
    """A chevron 3 pixels thick on a rounded dark plate; direction 'left', 'right', 'up', 'down'."""
    cx, cy = width / 2.0, height / 2.0

    def sample(x, y):
        # plate with rounded corners
        rx, ry = max(0.0, abs(x - cx) - (cx - 4)), max(0.0, abs(y - cy) - (cy - 4))
        if math.hypot(rx, ry) > 4:
            return (0, 0, 0, 0)
        u, v = (x - cx, y - cy) if direction in ("left", "right") else (y - cy, x - cx)
        if direction in ("left", "up"):
            u = -u
        # the arms meet at u = 3 and open towards negative u
        dist = abs(abs(v) - (3 - u) * 1.2)
        if -3 <= u <= 3 and abs(v) <= 7 and dist <= 1.6:
            return (shade, shade, shade, 255)
        return (20, 22, 28, alpha)
    return sample


def main():
    os.makedirs(HERE, exist_ok=True)
    write_png("VideoDefault.png", 640, 360, default_picture, ss=1)
    write_bmp("VideoBG1.bmp", 160, 120, cell_background)
    states = (("Normal", 200, 150), ("Hover", 255, 200), ("Push", 160, 230))
    for name, direction, w, h in (("PreVideo", "left", 18, 38), ("NextVideo", "right", 18, 38),
                                  ("UpVideo", "up", 38, 18), ("DownVideo", "down", 38, 18)):
        for state, shade, alpha in states:
            write_png("%s%s.png" % (name, state), w, h, chevron(w, h, direction, shade, alpha))


if __name__ == "__main__":
    main()
