#!/usr/bin/python3
"""Draws the pictures of the add-contacts dialog into import/ beside this script: the Google
and the Outlook import buttons (58 x 58, a round badge with the provider's letter, normal and
hover). Only the standard library is used (zlib and struct make the file)."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "import")
SIZE = 58
SS = 4  # samples per pixel and axis

# Letter strokes in a unit square (0..1 both ways): segments and arcs, each (kind, ...).
G_SHAPE = [("arc", 0.5, 0.5, 0.22, 40, 330), ("seg", 0.5, 0.52, 0.72, 0.52), ("seg", 0.72, 0.52, 0.72, 0.66)]
O_SHAPE = [("arc", 0.5, 0.5, 0.2, 0, 360)]

PROVIDERS = {
    "google": ((0xDB, 0x44, 0x37), G_SHAPE),
    "outlook": ((0x00, 0x72, 0xC6), O_SHAPE),
}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, sample):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0.0] * 4
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = sample((px + (sx + 0.5) / SS) / SIZE, (py + (sy + 0.5) / SS) / SIZE)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (SS * SS)
            colour = [acc[i] / acc[3] if acc[3] else 0 for i in range(3)]
            row += bytes(int(round(min(255, max(0, c)))) for c in colour)
            row.append(int(round(min(255, alpha))))
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def on_stroke(u, v, shape, width=0.09):
    for part in shape:
        if part[0] == "seg":
            _, ax, ay, bx, by = part
            dx, dy = bx - ax, by - ay
            length = dx * dx + dy * dy
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / length))
            if math.hypot(u - ax - t * dx, v - ay - t * dy) <= width / 2:
                return True
        else:
            _, cx, cy, r, a0, a1 = part
            if abs(math.hypot(u - cx, v - cy) - r) <= width / 2:
                angle = math.degrees(math.atan2(-(v - cy), u - cx)) % 360
                if a0 <= angle <= a1:
                    return True
    return False


def badge(colour, shape, hover):
    def sample(u, v):
        d = math.hypot(u - 0.5, v - 0.5)
        if d > 0.48:
            return (0, 0, 0, 0)
        if on_stroke(u, v, shape):
            return (255, 255, 255, 255)
        if hover:
            return tuple(min(255, c + 28) for c in colour) + (255,)
        return colour + (255,)
    return sample


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, (colour, shape) in PROVIDERS.items():
        write_png("%s_normal.png" % name, badge(colour, shape, False))
        write_png("%s_hover.png" % name, badge(colour, shape, True))


if __name__ == "__main__":
    main()
