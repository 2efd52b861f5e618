#!/usr/bin/python3
"""Draws the three pictures of the message boxes into skin/ beside this script.

46 x 46 pixels each, a filled disc with a white sign: messageNotice.png (blue, an "i": a dot
over a bar), messageRight.png (green, a tick) and messageWrong.png (red, a cross).
"""
import math
import os

from pngdraw import write_png

SIZE = 46
WHITE = (0xFF, 0xFF, 0xFF)
CENTRE = SIZE / 2.0
RADIUS = SIZE / 2.0 - 1.0
STROKE = 2.6  # half the width of the signs' strokes


def near_segment(x, y, ax, ay, bx, by, half):
    """True when (x, y) lies within `half` of the segment from a to b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half * half


def notice(x, y):
    dot = (x - CENTRE) ** 2 + (y - 13.5) ** 2 <= 3.2 ** 2
    return dot or near_segment(x, y, CENTRE, 20.0, CENTRE, 34.0, STROKE)


def right(x, y):
    return near_segment(x, y, 12.5, 23.5, 20.0, 31.0, STROKE) or near_segment(x, y, 20.0, 31.0, 33.5, 15.5, STROKE)


def wrong(x, y):
    return near_segment(x, y, 15.0, 15.0, 31.0, 31.0, STROKE) or near_segment(x, y, 31.0, 15.0, 15.0, 31.0, STROKE)


PICTURES = {
    "messageNotice.png": ((0x1F, 0x8F, 0xE5), notice),
    "messageRight.png": ((0x2B, 0x9F, 0x68), right),
    "messageWrong.png": ((0xE0, 0x4B, 0x3C), wrong),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "skin"), exist_ok=True)
    for name, (colour, sign) in PICTURES.items():

        def sample(x, y, colour=colour, sign=sign):
            if math.hypot(x - CENTRE, y - CENTRE) > RADIUS:
                return None
            return WHITE if sign(x, y) else colour

        write_png(os.path.join(here, "skin", name), SIZE, sample)


if __name__ == "__main__":
    main()
