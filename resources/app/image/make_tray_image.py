#!/usr/bin/python3
"""Draws the tray icon of the client, skin/logo-smallSystemTray.png beside this script.

32 x 32 pixels: a rounded blue square carrying a white video camera (a rounded body and a
lens wedge on its right). Edges are smoothed by 4 x 4 supersampling. Only the standard
library is used (pngdraw beside this script writes the PNG file).
"""
import os

from pngdraw import write_png

SIZE = 32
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "skin"), exist_ok=True)
    write_png(os.path.join(here, "skin", "logo-smallSystemTray.png"), SIZE, sample)


if __name__ == "__main__":
    main()
