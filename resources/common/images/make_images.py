#!/usr/bin/python3
"""Draws the title-bar button images of the widget kit into this folder.

Each image is 20 x 13 pixels, the size of a title-bar button: a round light of 12 pixels
(red close, amber minimise, green maximise and restore) with a darker rim; the hover image
adds the button's sign. Edges are smoothed by 4 x 4 supersampling. Only the standard library
is used (zlib and struct write the PNG files).
"""
import os
import struct
import zlib

W, H = 20, 13
SS = 4  # samples per pixel along each axis
CX, CY = 9.5, 6.5  # centre of the light, in pixel coordinates
RADIUS = 6.0
RIM = 0.9

LIGHTS = {
    "close": ((0xFF, 0x5F, 0x57), (0xE0, 0x44, 0x3E), (0x4D, 0x00, 0x00)),
    "min": ((0xFE, 0xBC, 0x2E), (0xDE, 0xA1, 0x23), (0x99, 0x57, 0x00)),
    "max": ((0x28, 0xC8, 0x40), (0x1A, 0xAB, 0x29), (0x00, 0x65, 0x00)),
    "restore": ((0x28, 0xC8, 0x40), (0x1A, 0xAB, 0x29), (0x00, 0x65, 0x00)),
}


def in_segment(x, y, ax, ay, bx, by, half_width):
    """True when (x, y) lies within half_width of the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def sign(kind, x, y):
    """Whether the hover sign of `kind` covers (x, y)."""
    u, v = x - CX, y - CY
    hw = 0.75
    if kind == "close":
        return in_segment(u, v, -2.6, -2.6, 2.6, 2.6, hw) or in_segment(u, v, -2.6, 2.6, 2.6, -2.6, hw)
    if kind == "min":
        return in_segment(u, v, -3.2, 0, 3.2, 0, hw)
    if kind == "max":
        return in_segment(u, v, -3.2, 0, 3.2, 0, hw) or in_segment(u, v, 0, -3.2, 0, 3.2, hw)
    # restore: two corner arrows pointing at each other
    return (in_segment(u, v, -3.0, -0.6, -0.6, -0.6, hw) or in_segment(u, v, -0.6, -3.0, -0.6, -0.6, hw)
            or in_segment(u, v, 3.0, 0.6, 0.6, 0.6, hw) or in_segment(u, v, 0.6, 3.0, 0.6, 0.6, hw))


def render(kind, hover):
    fill, rim, mark = LIGHTS[kind]
    rows = []
    for py in range(H):
        row = bytearray([0])  # PNG filter type "none"
        for px in range(W):
            acc = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    d = ((x - CX) ** 2 + (y - CY) ** 2) ** 0.5
                    if d > RADIUS:
                        continue
                    colour = rim if d > RADIUS - RIM else fill
                    if hover and sign(kind, x, y):
                        colour = mark
                    for i in range(3):
                        acc[i] += colour[i]
                    cover += 1
            if cover:
                row += bytes(int(round(c / cover)) for c in acc)
                row.append(int(round(255 * cover / (SS * SS))))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for kind in LIGHTS:
        for state, hover in (("normal", False), ("hover", True)):
            with open(os.path.join(here, "mac_%s_%s.png" % (kind, state)), "wb") as f:
                f.write(png(render(kind, hover)))


if __name__ == "__main__":
    main()
