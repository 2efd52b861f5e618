#!/usr/bin/python3
"""Draws the tray icon of the client, skin/logo-smallSystemTray.png beside this script.

32 x 32 pixels: a rounded blue square carrying a white video camera (a rounded body and a
lens wedge on its right). Edges are smoothed by 4 x 4 supersampling. Only the standard
library is used (zlib and struct write the PNG file).
"""
import os
import struct
import zlib

SIZE = 32
SS = 4  # samples per pixel along each axis
BLUE = (0x1F, 0x6F, 0xD1)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded_rect(x, y, left, top, right, bottom, radius):
    """True when (x, y) lies inside the rectangle with rounded corners."""
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def wedge(x, y):
    """The lens: a trapezoid opening to the right."""
    if not (20.0 <= x <= 27.0):
        return False
    half = 3.0 + (x - 20.0) * 0.75
    return abs(y - 16.0) <= half


def sample(x, y):
    """Colour and alpha at one sample point."""
    if not rounded_rect(x, y, 0.5, 0.5, 31.5, 31.5, 7.0):
        return None
    if rounded_rect(x, y, 5.0, 10.0, 20.5, 22.0, 2.5) or wedge(x, y):
        return WHITE
    return BLUE


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type "none"
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(SS):
                for sx in range(SS):
                    colour = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if colour is None:
                        continue
                    cover += 1
                    for i in range(3):
                        acc[i] += colour[i]
            if cover:
                row += bytes(int(round(c / cover)) for c in acc)
            else:
                row += bytes(3)
            row.append(int(round(255 * cover / (SS * SS))))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.join(here, "skin"), exist_ok=True)
    with open(os.path.join(here, "skin", "logo-smallSystemTray.png"), "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
