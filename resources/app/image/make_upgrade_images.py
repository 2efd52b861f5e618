#!/usr/bin/python3
"""Draws the pictures of the upgrade windows beside this script, in skin/:

- logo-small.png, 32 x 32: the tray icon's rounded blue square with a white camera, for the
  progress window's title;
- DlgEntryCloseNormal.png, DlgEntryCloseHover.png, DlgEntryCloseClick.png, 16 x 16: a cross,
  white on the title colour, then on a lighter and a darker disc.

Only the standard library is used (pngdraw beside this script writes the PNG files).
"""
import os

from make_tray_image import sample as logo_sample
from pngdraw import write_png

WHITE = (0xFF, 0xFF, 0xFF)


def cross(x, y, size):
    """True on the two diagonals of the cross, 1.6 pixels wide, inset by a quarter."""
    lo, hi = size * 0.28, size * 0.72
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    return abs(x - y) <= 1.1 or abs(x + y - size) <= 1.1


def close_sample(disc):
    def sample(x, y):
        if cross(x, y, 16):
            return WHITE
        if disc is not None and (x - 8) ** 2 + (y - 8) ** 2 <= 7.5 ** 2:
            return disc
        return None
    return sample


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    skin = os.path.join(here, "skin")
    os.makedirs(skin, exist_ok=True)
    # The tray picture is 32 pixels wide, the size of the title's logo label.
    write_png(os.path.join(skin, "logo-small.png"), 32, logo_sample)
    write_png(os.path.join(skin, "DlgEntryCloseNormal.png"), 16, close_sample(None))
    write_png(os.path.join(skin, "DlgEntryCloseHover.png"), 16, close_sample((0x66, 0xCE, 0xFF)))
    write_png(os.path.join(skin, "DlgEntryCloseClick.png"), 16, close_sample((0x00, 0x8A, 0xCC)))


if __name__ == "__main__":
    main()
