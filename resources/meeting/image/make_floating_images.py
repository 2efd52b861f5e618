#!/usr/bin/python3
"""Draws the pictures of the floating share window and its share list bar into skin/ beside this
script. Top bar: camera and microphone buttons (40 x 40: on, off with a red slash, disabled),
their device arrows (10 x 10) and the share menu's "more" button (40 x 40). Bottom bar (30 x 30):
stop, pause and resume in normal, hover and pressed looks, the pause button of a stopped share,
and the annotate button (idle, hover, on). Share list bar title (20 x 13): minimise, one and more,
each idle and chosen. Idle glyphs are light grey on the bars' dark grey, hover ones white, pressed
and chosen ones blue. Only the standard library is used (zlib and struct make the files)."""
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import box, disc, outline, ring, rounded, segment  # noqa: E402
from picturekit import write_png as write_picture  # noqa: E402


def write_png(name, width, height, sample, ss=4):
    write_picture(os.path.join(HERE, name), width, height, sample, ss)


# --- glyphs ----------------------------------------------------------------------------------------

def camera(x, y):
    body = rounded(x, y, 8, 13, 25, 27, 2.5)
    lens = 26 <= x <= 32 and abs(y - 20) <= 2 + (x - 26) * 0.55
    return body or lens


def microphone(x, y):
    capsule = segment(x, y, 20, 12, 20, 18, 4)
    holder = ring(x, y, 20, 18, 7.5, 2) and y >= 18
    stem = box(x, y, 19, 25, 21, 30)
    base = rounded(x, y, 14.5, 30, 25.5, 32, 1)
    return capsule or holder or stem or base


# The slash of an off device, and the clear band either side of it that keeps it readable.
def slash(x, y):
    return segment(x, y, 9, 9, 31, 31, 1.3)


def slash_gap(x, y):
    return segment(x, y, 9, 9, 31, 31, 2.8)


def arrow(x, y):
    return 3 <= y <= 7 and abs(x - 5) <= (7 - y) * 0.95


def more(x, y):
    return any(disc(x, y, cx, 20, 2.8) for cx in (12, 20, 28))


def stop(x, y):
    return rounded(x, y, 9, 9, 21, 21, 2)


def pause(x, y):
    return rounded(x, y, 9.5, 8, 13.5, 22, 1.2) or rounded(x, y, 16.5, 8, 20.5, 22, 1.2)


def start(x, y):
    return 10 <= x <= 22 and abs(y - 15) <= (22 - x) * 0.6


def mark(x, y):
    shaft = segment(x, y, 11, 18, 20, 9, 2.2)
    tip = segment(x, y, 8.5, 20.5, 11, 18, 1.2)
    stroke = box(x, y, 13, 22, 23, 23.6)
    return shaft or tip or stroke


def list_min(x, y):
    return box(x, y, 5, 5.5, 15, 7.5)


def list_one(x, y):
    return outline(x, y, 5, 2, 15, 11, 1.4)


def list_more(x, y):
    return outline(x, y, 6, 1, 14, 12, 1.3) or box(x, y, 6, 5.9, 14, 7.1)


# --- looks -----------------------------------------------------------------------------------------

GREY = (190, 196, 206)
DIM = (96, 100, 108)
WHITE = (255, 255, 255)
BLUE = (64, 150, 255)
RED = (235, 87, 87)
RED_HOT = (250, 120, 120)
RED_DEEP = (200, 56, 56)
CLEAR = (0, 0, 0, 0)


def plain(glyph, colour):
    return lambda x, y: colour + (255,) if glyph(x, y) else CLEAR


def crossed(glyph, colour, cross):
    def sample(x, y):
        if slash(x, y):
            return cross + (255,)
        if glyph(x, y) and not slash_gap(x, y):
            return colour + (255,)
        return CLEAR
    return sample


# Normal, hover and pressed looks of the bottom bar's buttons, in the names the window uses.
PRESS_LOOKS = (("Nor", GREY), ("Hove", WHITE), ("Pressed", BLUE))


def main():
    os.makedirs(HERE, exist_ok=True)
    for stem, glyph in (("Camera", camera), ("Mic", microphone)):
        write_png("Float%sOn.png" % stem, 40, 40, plain(glyph, WHITE))
        write_png("Float%sOff.png" % stem, 40, 40, crossed(glyph, GREY, RED))
        write_png("Float%sDisabled.png" % stem, 40, 40, crossed(glyph, DIM, DIM))
    write_png("FloatArrowNormal.png", 10, 10, plain(arrow, GREY))
    write_png("FloatArrowHot.png", 10, 10, plain(arrow, WHITE))
    write_png("FloatMoreNormal.png", 40, 40, plain(more, GREY))
    write_png("FloatMoreHot.png", 40, 40, plain(more, WHITE))

    for stem, glyph in (("PauseShare", pause), ("StartShare", start)):
        for look, colour in PRESS_LOOKS:
            write_png("%s_%s.png" % (stem, look), 30, 30, plain(glyph, colour))
    # A stopped share's pause button: nothing left to pause.
    write_png("PauseShareNormal.png", 30, 30, plain(pause, DIM))
    for look, colour in (("Nor", RED), ("Hove", RED_HOT), ("Pressed", RED_DEEP)):
        write_png("StopShare_%s.png" % look, 30, 30, plain(stop, colour))
    write_png("FloatMarkNormal.png", 30, 30, plain(mark, GREY))
    write_png("FloatMarkHot.png", 30, 30, plain(mark, WHITE))
    write_png("FloatMarkSel.png", 30, 30, plain(mark, BLUE))

    for stem, glyph in (("Min", list_min), ("One", list_one), ("More", list_more)):
        write_png("ShareList%sNormal.png" % stem, 20, 13, plain(glyph, GREY))
        write_png("ShareList%sSel.png" % stem, 20, 13, plain(glyph, BLUE))


if __name__ == "__main__":
    main()
