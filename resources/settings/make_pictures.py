#!/usr/bin/env python3
"""Writes the settings windows' pictures. Into t5/: the zoom picker's two 230 x 230 sample
pictures, a dim one for the background and a bright one shown inside the zoom rectangle. Into
image/skin/: the device chooser's 40 x 40 row pictures, this computer (PCLogo), a meeting-room
device (T5DeviceLogo), and the check mark of the chosen row (DeviceChecked); the my-devices
page's 348 x 150 banner (MineT5Banner, the computer linked to a meeting-room device), the
plus of its add button (AddDevice) and the circling arrow of its refresh button (RefreshDevices).
The page's rows show T5DeviceLogo too. The meeting window's device panel shows the device's
screen in the layout it runs: speaker view with a strip below (T5LayoutNormal) or tiled
(T5LayoutTiled), 440 x 280.
Plain PNG through zlib, no imaging library. The one optional argument is the folder to write
into instead of the one holding this script."""
import math
import struct
import sys
import zlib
from pathlib import Path

# The shared drawing kit lives in resources/.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from picturekit import disc, rounded, write_png  # noqa: E402
from picturekit import segment as half_width_segment  # noqa: E402

BLUE = (0x00, 0xAE, 0xFF)
PALE = (0xD6, 0xF1, 0xFF)
DEEP = (0x1F, 0x6F, 0xD1)
WHITE = (255, 255, 255)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    head = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def png_rgba(width, height, sample, ss=4):
    """A picture with alpha; sample(u, v) on the unit square stretched over the picture gives a
    colour or None (clear). Each pixel averages ss x ss samples, so the edges are smooth."""
    rows = []
    for py in range(height):
        row = bytearray(b"\0")
        for px in range(width):
            acc, cover = [0, 0, 0], 0
            for sy in range(ss):
                for sx in range(ss):
                    c = sample((px + (sx + 0.5) / ss) / width, (py + (sy + 0.5) / ss) / height)
                    if c is None:
                        continue
                    cover += 1
                    for i in range(3):
                        acc[i] += c[i]
            row += bytes(round(a / cover) for a in acc) if cover else bytes(3)
            row.append(round(255 * cover / (ss * ss)))
        rows.append(bytes(row))
    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def scene(x, y, scale):
    # A room-like picture: wall gradient, a table band and a window, so that the zoom shows.
    r, g, b = 90 + x // 4, 110 + y // 5, 140
    if 150 < y < 190:
        r, g, b = 120, 80, 50
    if 30 < x < 110 and 30 < y < 100:
        r, g, b = 180, 210, 235
    return (int(r * scale), int(g * scale), int(b * scale))


def segment(u, v, ax, ay, bx, by, w):
    """Within w / 2 of the segment (ax, ay)-(bx, by)."""
    return half_width_segment(u, v, ax, ay, bx, by, w / 2)


def computer(u, v):
    # A monitor on a stand: blue frame around a pale screen.
    if rounded(u, v, 0.1, 0.16, 0.9, 0.7, 0.06):
        return PALE if rounded(u, v, 0.16, 0.22, 0.84, 0.64, 0.02) else BLUE
    if 0.44 <= u <= 0.56 and 0.7 <= v <= 0.8 or rounded(u, v, 0.28, 0.79, 0.72, 0.86, 0.03):
        return BLUE
    return None


def room_device(u, v):
    # A meeting-room bar: a camera lens between two speaker grilles, on a short foot.
    lens = math.hypot(u - 0.5, v - 0.46)
    if lens <= 0.12:
        return WHITE if lens <= 0.035 else DEEP if lens <= 0.085 else PALE
    if rounded(u, v, 0.06, 0.32, 0.94, 0.6, 0.1):
        for cx in (0.2, 0.28, 0.72, 0.8):
            for cy in (0.41, 0.51):
                if math.hypot(u - cx, v - cy) <= 0.025:
                    return PALE
        return BLUE
    if 0.42 <= u <= 0.58 and 0.6 <= v <= 0.72 or rounded(u, v, 0.3, 0.71, 0.7, 0.78, 0.03):
        return BLUE
    return None


def check_mark(u, v):
    # A white tick on a blue disc, smaller than the row picture so that it reads as a mark.
    if math.hypot(u - 0.5, v - 0.5) > 0.3:
        return None
    if segment(u, v, 0.36, 0.5, 0.46, 0.6, 0.07) or segment(u, v, 0.46, 0.6, 0.65, 0.4, 0.07):
        return WHITE
    return BLUE


def plus(u, v):
    # The add button's mark: a blue plus with round ends.
    if segment(u, v, 0.5, 0.2, 0.5, 0.8, 0.16) or segment(u, v, 0.2, 0.5, 0.8, 0.5, 0.16):
        return BLUE
    return None


def refresh(u, v):
    # A blue ring open at the top right, its arrowhead at the top pointing on, clockwise.
    a = math.degrees(math.atan2(v - 0.5, u - 0.5))
    arc = abs(math.hypot(u - 0.5, v - 0.5) - 0.28) <= 0.06 and not -90 < a < -30
    head = u >= 0.5 and abs(v - 0.22) <= 0.13 - (u - 0.5) * 0.95
    return BLUE if arc or head else None


BANNER_W, BANNER_H = 348, 150


def banner(u, v):
    # This computer and a meeting-room device joined by a dotted link, on a pale sky that
    # fades to the page's white; the page lists the devices this computer works with.
    x, y = u * BANNER_W, v * BANNER_H
    for left, draw in ((36, computer), (202, room_device)):
        if left <= x < left + 110 and 20 <= y < 130:
            c = draw((x - left) / 110, (y - 20) / 110)
            if c is not None:
                return c
    for cx in (159, 174, 189):
        if math.hypot(x - cx, y - 67) <= 3.5:
            return BLUE
    t = v * v
    return tuple(round(a + (b - a) * t) for a, b in zip((0xE5, 0xF7, 0xFF), WHITE))


LAYOUT_W, LAYOUT_H = 440, 280
# The tiles' people, each in a hue of their own, on the device screen's dark glass.
FACES = ((0x7F, 0xA7, 0xD9), (0xD9, 0x9F, 0x6A), (0x86, 0xC2, 0x8E), (0xC2, 0x8E, 0xC9),
         (0xE0, 0xC0, 0x6A), (0x7C, 0xC4, 0xC8))
GLASS = (0x11, 0x15, 0x1C)
BEZEL = (0x3A, 0x41, 0x50)


def person(x, y, x0, y0, x1, y1, hue):
    """A tile from (x0, y0) to (x1, y1): a head and shoulders in `hue` on a darker shade of it."""
    if not rounded(x, y, x0, y0, x1, y1, 4):
        return None
    w, h = x1 - x0, y1 - y0
    cx, r = x0 + w / 2, min(w, h) * 0.16
    if disc(x, y, cx, y0 + h * 0.42, r) or rounded(x, y, cx - r * 2.1, y0 + h * 0.66, cx + r * 2.1, y1 + r, r * 1.4):
        return hue
    return tuple(round(c * 0.32) for c in hue)


def device_screen(tiles):
    """The device's display on a short stand, its screen split into `tiles` (x0, y0, x1, y1 in
    parts of the screen), a gap of two pixels between them."""
    sx0, sy0, sx1, sy1 = 14, 8, LAYOUT_W - 14, LAYOUT_H - 40
    gx0, gy0, gw, gh = sx0 + 8, sy0 + 8, sx1 - sx0 - 16, sy1 - sy0 - 16
    rects = [(gx0 + u0 * gw + 2, gy0 + v0 * gh + 2, gx0 + u1 * gw - 2, gy0 + v1 * gh - 2) for u0, v0, u1, v1 in tiles]

    def sample(x, y):
        if rounded(x, y, sx0, sy0, sx1, sy1, 10):
            if not rounded(x, y, gx0, gy0, gx0 + gw, gy0 + gh, 4):
                return BEZEL + (255,)
            for i, r in enumerate(rects):
                c = person(x, y, *r, FACES[i % len(FACES)])
                if c is not None:
                    return c + (255,)
            return GLASS + (255,)
        cx = LAYOUT_W / 2
        if sy1 <= y <= sy1 + 20 and abs(x - cx) <= 16 or rounded(x, y, cx - 70, sy1 + 18, cx + 70, sy1 + 28, 4):
            return BEZEL + (255,)
        return (0, 0, 0, 0)

    return sample


def speaker_tiles():
    strip = [(0.2 + i * 0.15, 0.76, 0.2 + (i + 1) * 0.15, 1.0) for i in range(4)]
    return [(0.0, 0.0, 1.0, 0.76)] + strip


def grid_tiles():
    return [(c / 3, r / 2, (c + 1) / 3, (r + 1) / 2) for r in range(2) for c in range(3)]


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    t5 = root / "t5"
    t5.mkdir(parents=True, exist_ok=True)
    (t5 / "t5VideoDemo.png").write_bytes(png(230, 230, lambda x, y: scene(x, y, 1.0)))
    (t5 / "t5VideoDemo1.png").write_bytes(png(230, 230, lambda x, y: scene(x, y, 0.45)))
    skin = root / "image" / "skin"
    skin.mkdir(parents=True, exist_ok=True)
    for name, sample in (("PCLogo", computer), ("T5DeviceLogo", room_device), ("DeviceChecked", check_mark)):
        (skin / (name + ".png")).write_bytes(png_rgba(40, 40, sample))
    (skin / "MineT5Banner.png").write_bytes(png_rgba(BANNER_W, BANNER_H, banner))
    (skin / "AddDevice.png").write_bytes(png_rgba(24, 24, plus))
    (skin / "RefreshDevices.png").write_bytes(png_rgba(24, 24, refresh))
    write_png(skin / "T5LayoutNormal.png", LAYOUT_W, LAYOUT_H, device_screen(speaker_tiles()), ss=3)
    write_png(skin / "T5LayoutTiled.png", LAYOUT_W, LAYOUT_H, device_screen(grid_tiles()), ss=3)


if __name__ == "__main__":
    main()
