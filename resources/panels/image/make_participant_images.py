#!/usr/bin/python3
"""Draws the pictures of the participants panel into skin/ beside this script: the row icons
(20 x 20: presenter application, camera closed and open, microphone closed, requested and
open), the phone logo (10 x 10) and the bottom bar's buttons (35 x 35: mute all, lock and
unlock, allow and forbid annotation, apply and cancel presenter) in their normal, hot and
pushed looks. Only the standard library is used (zlib and struct make the files)."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")

GREY = (150, 150, 150)
GREEN = (40, 180, 90)
ORANGE = (255, 115, 0)
RED = (220, 60, 50)
WHITE = (255, 255, 255)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, size, sample, ss=4):
    rows = []
    for py in range(size):
        row = bytearray(b"\0")
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(ss):
                for sx in range(ss):
                    c = sample((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    if c is None:
                        continue
                    cover += 1
                    for i in range(3):
                        acc[i] += c[i]
            row += bytes(int(round(a / cover)) for a in acc) if cover else bytes(3)
            row.append(int(round(255 * cover / (ss * ss))))
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


# Glyphs on the unit square: True where the glyph is.
def disc(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) <= r


def ring(x, y, cx, cy, r, w):
    return abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def slash(x, y):
    return abs((x - 0.2) - (y - 0.2)) < 0.06 and 0.15 < x < 0.85


def mic(x, y):
    body = box(x, y, 0.4, 0.15, 0.6, 0.55) or disc(x, y, 0.5, 0.15, 0.1) or disc(x, y, 0.5, 0.55, 0.1)
    cup = ring(x, y, 0.5, 0.5, 0.22, 0.06) and y > 0.5
    foot = box(x, y, 0.47, 0.72, 0.53, 0.85) or box(x, y, 0.35, 0.82, 0.65, 0.87)
    return body or cup or foot


def camera(x, y):
    return box(x, y, 0.15, 0.32, 0.65, 0.7) or (x > 0.65 and x < 0.88 and abs(y - 0.51) < (x - 0.6) * 0.8)


def hand(x, y):
    return box(x, y, 0.3, 0.45, 0.7, 0.85) or any(box(x, y, fx, 0.15 + i * 0.03, fx + 0.08, 0.5)
                                                  for i, fx in enumerate((0.3, 0.41, 0.52, 0.63)))


def speaker(x, y):
    return box(x, y, 0.2, 0.4, 0.35, 0.6) or (0.35 <= x <= 0.55 and abs(y - 0.5) <= (x - 0.25) * 0.9)


def lock(x, y, closed):
    shackle = ring(x, y, 0.5, 0.38, 0.16, 0.07) and y < 0.42 and (closed or x < 0.5 or y > 0.38 - 0.0)
    if not closed:
        shackle = ring(x, y, 0.5, 0.3, 0.16, 0.07) and y < 0.3
    return box(x, y, 0.28, 0.45, 0.72, 0.82) or shackle


def pen(x, y):
    return abs((x + y) - 1.0) < 0.09 and 0.2 < x < 0.8


def person(x, y):
    return disc(x, y, 0.5, 0.32, 0.15) or (disc(x, y, 0.5, 0.85, 0.32) and y < 0.82)


def shape(glyph, colour, extra=None):
    def sample(x, y):
        if extra and extra(x, y):
            return RED
        return colour if glyph(x, y) else None
    return sample


def button(glyph, extra=None):
    """Three looks of a bottom-bar button: white glyph, on a faint plate when hot or pushed."""
    looks = {}
    for look, plate in (("Normal", None), ("Hot", (60, 200, 255)), ("Push", (0, 140, 210))):
        def sample(x, y, plate=plate):
            if extra and extra(x, y):
                return RED
            if glyph(x, y):
                return WHITE
            if plate and box(x, y, 0.04, 0.04, 0.96, 0.96):
                return plate
            return None
        looks[look] = sample
    return looks


def main():
    os.makedirs(HERE, exist_ok=True)
    write_png("PresenterApplyStatus.png", 20, shape(hand, ORANGE))
    write_png("VideoCloseStatus.png", 20, shape(camera, GREY, slash))
    write_png("VideoOpenStatus.png", 20, shape(camera, GREEN))
    write_png("MicCloseStatus.png", 20, shape(mic, GREY, slash))
    write_png("MicApplyStatus.png", 20, shape(mic, ORANGE))
    write_png("MicOpenStatus.png", 20, shape(mic, GREEN))
    write_png("phone.png", 10, lambda x, y: (40, 180, 90) if disc(x, y, 0.5, 0.5, 0.5) and not (
        box(x, y, 0.3, 0.2, 0.7, 0.8) and not box(x, y, 0.38, 0.3, 0.62, 0.7)) else (WHITE if disc(
            x, y, 0.5, 0.5, 0.5) else None))
    buttons = {
        "MuteAll": button(speaker, slash),
        "UnlockRoom": button(lambda x, y: lock(x, y, False)),
        "LockRoom": button(lambda x, y: lock(x, y, True)),
        "AllowMark": button(pen),
        "CancelMark": button(pen, slash),
        "ApplyPresenter": button(person),
        "CancelPresenter": button(person, slash),
    }
    for name, looks in buttons.items():
        for look, sample in looks.items():
            write_png(name + look + ".png", 35, sample)


if __name__ == "__main__":
    main()
