#!/usr/bin/python3
"""Draws the pictures of the whiteboard tab window's title strip into skin/ beside this script:
the add button (a plus) and the save button (a floppy disk), 30 x 30, in their normal, hover and
pressed looks. The strip is mid grey, so normal glyphs are white, hovered ones white on a faint
dark plate and pressed ones the tabs' dark grey on that plate. Only the standard library is used
(zlib and struct make the files)."""
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import box, floppy, rounded  # noqa: E402
from picturekit import write_png as write_picture  # noqa: E402


def write_png(name, size, sample, ss=4):
    write_picture(os.path.join(HERE, name), size, size, sample, ss)


def plus(x, y):
    return box(x, y, 8, 13.8, 22, 16.2) or box(x, y, 13.8, 8, 16.2, 22)


WHITE = (255, 255, 255)
DARK = (63, 67, 77)  # the tabs' #3F434D
CLEAR = (0, 0, 0, 0)


def look(glyph, colour, plate):
    def sample(x, y):
        if glyph(x, y):
            return colour + (255,)
        if plate and rounded(x, y, 2, 2, 28, 28, 4):
            return (0, 0, 0, plate)
        return CLEAR
    return sample


def main():
    os.makedirs(HERE, exist_ok=True)
    # The names as the style sheet gives them; the add button's keep "normal" in all three.
    names = {
        "add": ("whiteboard_add_normal", "whiteboard_add_normal_hot", "whiteboard_add_normal_click"),
        "save": ("whiteboard_save_normal", "whiteboard_save_hot", "whiteboard_save_click"),
    }
    for kind, glyph in (("add", plus), ("save", floppy)):
        normal, hot, click = names[kind]
        write_png(normal + ".png", 30, look(glyph, WHITE, 0))
        write_png(hot + ".png", 30, look(glyph, WHITE, 40))
        write_png(click + ".png", 30, look(glyph, DARK, 40))


if __name__ == "__main__":
    main()
