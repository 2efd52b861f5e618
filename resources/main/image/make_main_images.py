#!/usr/bin/python3
"""Draws the pictures of the main window and the About dialog into skin/ beside this script:
the product logo (80 x 66), the four Home actions (88 x 88: start, schedule, join, add a
contact; normal and disabled), the four page buttons of the bottom bar (40 x 40: home,
meetings, contacts, documents; normal and selected), the devices and settings buttons
(24 x 24; the devices one also disabled), the search mark (22 x 22), the add mark
(16 x 16), and the schedule dialog's required-field star (10 x 30), its separator of the two
times (20 x 30) and its calendar button (30 x 30). Only the standard library is used (make_welcome_images beside this script writes
the PNG files)."""
import math

from make_welcome_images import write_png

BLUE = (0x29, 0xB9, 0xEB)
DEEP = (0x1F, 0x6F, 0xD1)
GREY = (0x9A, 0xA3, 0xAD)
PALE = (0xC8, 0xCD, 0xD2)
WHITE = (255, 255, 255)
CLEAR = (0, 0, 0, 0)


def rounded(x, y, x0, y0, x1, y1, r):
    """Inside the rectangle (x0, y0)-(x1, y1) with corners of radius r."""
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def segment(x, y, ax, ay, bx, by, w):
    """Within w / 2 of the segment (ax, ay)-(bx, by)."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2.0


# Marks drawn in a unit square (0..1 both ways); True where the mark is.
def camera(u, v):
    return rounded(u, v, 0.18, 0.32, 0.62, 0.68, 0.06) or (0.64 <= u <= 0.84 and abs(v - 0.5) <= 0.06 + (u - 0.64) * 0.7)


def calendar(u, v):
    frame = rounded(u, v, 0.2, 0.24, 0.8, 0.8, 0.06) and not rounded(u, v, 0.26, 0.4, 0.74, 0.74, 0.02)
    rings = segment(u, v, 0.36, 0.18, 0.36, 0.3, 0.07) or segment(u, v, 0.64, 0.18, 0.64, 0.3, 0.07)
    day = 0.42 <= u <= 0.58 and 0.5 <= v <= 0.64
    return frame or rings or day


def join(u, v):
    door = (rounded(u, v, 0.5, 0.2, 0.8, 0.8, 0.04) and not rounded(u, v, 0.56, 0.26, 0.74, 0.74, 0.02))
    arrow = segment(u, v, 0.18, 0.5, 0.6, 0.5, 0.08) or segment(u, v, 0.46, 0.36, 0.6, 0.5, 0.08) or \
        segment(u, v, 0.46, 0.64, 0.6, 0.5, 0.08)
    return door or arrow


def person(u, v):
    head = math.hypot(u - 0.42, v - 0.36) <= 0.13
    body = math.hypot((u - 0.42) / 0.26, (v - 0.78) / 0.24) <= 1 and v <= 0.78
    return head or body


def add_person(u, v):
    plus = segment(u, v, 0.74, 0.3, 0.74, 0.56, 0.07) or segment(u, v, 0.61, 0.43, 0.87, 0.43, 0.07)
    return person(u, v) or plus


def house(u, v):
    roof = segment(u, v, 0.18, 0.5, 0.5, 0.2, 0.09) or segment(u, v, 0.5, 0.2, 0.82, 0.5, 0.09)
    walls = 0.28 <= u <= 0.72 and 0.48 <= v <= 0.8 and not (0.43 <= u <= 0.57 and v >= 0.6)
    return roof or walls


def video(u, v):
    return camera(u, v)


def contacts(u, v):
    return person(u, v)


def document(u, v):
    sheet = rounded(u, v, 0.26, 0.16, 0.74, 0.84, 0.04) and not rounded(u, v, 0.32, 0.22, 0.68, 0.78, 0.02)
    lines = any(0.38 <= u <= 0.62 and abs(v - y) <= 0.025 for y in (0.38, 0.5, 0.62))
    return sheet or lines


def device(u, v):
    screen = rounded(u, v, 0.12, 0.2, 0.88, 0.68, 0.06) and not rounded(u, v, 0.2, 0.28, 0.8, 0.6, 0.02)
    stand = segment(u, v, 0.5, 0.68, 0.5, 0.8, 0.1) or segment(u, v, 0.32, 0.84, 0.68, 0.84, 0.08)
    return screen or stand


def gear(u, v):
    d = math.hypot(u - 0.5, v - 0.5)
    a = math.atan2(v - 0.5, u - 0.5)
    outer = 0.36 + 0.06 * (1 if math.cos(8 * a) > 0 else -1)
    return 0.14 <= d <= outer


def search(u, v):
    ring = 0.2 <= math.hypot(u - 0.42, v - 0.42) <= 0.28
    return ring or segment(u, v, 0.6, 0.6, 0.82, 0.82, 0.1)


def plus(u, v):
    return segment(u, v, 0.5, 0.15, 0.5, 0.85, 0.16) or segment(u, v, 0.15, 0.5, 0.85, 0.5, 0.16)


def star(x, y):
    """A five-pointed star of radius 4 around (5, 12), in red."""
    a = math.atan2(y - 12, x - 5) + math.pi / 2
    r = math.hypot(x - 5, y - 12)
    edge = 4.0 * (0.55 + 0.45 * abs(math.cos(2.5 * a)))
    return (0xE8, 0x3A, 0x3A, 255) if r <= edge else CLEAR


def dash(x, y):
    """A short grey line across the middle."""
    return GREY + (255,) if 5 <= x <= 15 and 14 <= y <= 16 else CLEAR


def on_disc(mark, disc, size):
    """A white mark on a disc of colour `disc`."""
    def sample(x, y):
        u, v = x / size, y / size
        if math.hypot(u - 0.5, v - 0.5) > 0.48:
            return CLEAR
        return WHITE + (255,) if mark(u, v) else disc + (255,)
    return sample


def plain(mark, colour, size):
    """The mark alone, in `colour`."""
    def sample(x, y):
        return colour + (255,) if mark(x / size, y / size) else CLEAR
    return sample


def logo(x, y):
    u, v = x / 80.0, y / 66.0
    if not rounded(x, y, 4, 2, 76, 64, 12):
        return CLEAR
    return WHITE + (255,) if camera(u, v) else DEEP + (255,)


def main():
    write_png("logo-normal.png", 80, 66, logo, ss=3)
    for name, mark, colour in (("HomeStart", camera, (0x3C, 0x9E, 0xE8)), ("HomeOrder", calendar, (0x4C, 0xB8, 0x7A)),
                               ("HomeJoin", join, (0xF0, 0x9A, 0x3C)), ("HomeAddLinkman", add_person, (0x8E, 0x6B, 0xD8))):
        write_png(name + "Normal.png", 88, 88, on_disc(mark, colour, 88.0), ss=3)
        write_png(name + "Disabled.png", 88, 88, on_disc(mark, PALE, 88.0), ss=3)
    for name, mark in (("Home", house), ("Meeting", video), ("Linkman", contacts), ("Doc", document)):
        write_png("Page%sNormal.png" % name, 40, 40, plain(mark, GREY, 40.0), ss=3)
        write_png("Page%sSelected.png" % name, 40, 40, plain(mark, BLUE, 40.0), ss=3)
    write_png("MainT5Device.png", 24, 24, plain(device, WHITE, 24.0), ss=3)
    write_png("MainT5DeviceDisabled.png", 24, 24, plain(device, PALE, 24.0), ss=3)
    write_png("MainSetting.png", 24, 24, plain(gear, WHITE, 24.0), ss=3)
    write_png("MainSearch.png", 22, 22, plain(search, GREY, 22.0), ss=3)
    write_png("MainAdd.png", 16, 16, plain(plus, GREY, 16.0), ss=3)
    write_png("OrderRequired.png", 10, 30, star, ss=3)
    write_png("OrderSplit.png", 20, 30, dash, ss=3)
    write_png("OrderCalendar.png", 30, 30, plain(calendar, GREY, 30.0), ss=3)


if __name__ == "__main__":
    main()
