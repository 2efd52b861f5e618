#!/usr/bin/python3
"""Draws the pictures of the floating share window and its share list bar into skin/ beside this
script. Top bar: the device arrows of the camera and microphone buttons (10 x 10; the buttons
and the share menu's "more" button wear the meeting window's pictures, make_window_images.py).
Bottom bar (30 x 30): stop, pause and resume in normal, hover and pressed looks, the pause
button of a stopped share, and the annotate button (off: idle, hover, pressed; on: idle, hover).
Share list bar title (20 x 13): minimise, one and more, each idle, hovered and chosen. Idle
glyphs are light grey on the bars' dark grey, hover ones white, pressed and chosen ones blue.
Only the standard library is used (zlib and struct make the files)."""
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import BLUE, DEEP_BLUE, DIM, GREY, RED, RED_DEEP, RED_HOT, WHITE, box, outline, rounded, segment  # noqa: E402
from picturekit import write_png as write_picture  # noqa: E402


def write_png(name, width, height, sample, ss=4):
    write_picture(os.path.join(HERE, name), width, height, sample, ss)


# --- glyphs ----------------------------------------------------------------------------------------

def arrow(x, y):
    return 3 <= y <= 7 and abs(x - 5) <= (7 - y) * 0.95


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

CLEAR = (0, 0, 0, 0)
SKY = (120, 182, 255)  # the chosen blue, lighter under the pointer


def plain(glyph, colour):
    return lambda x, y: colour + (255,) if glyph(x, y) else CLEAR


# Normal, hover and pressed looks of the bottom bar's buttons, in the names the window uses.
PRESS_LOOKS = (("Nor", GREY), ("Hove", WHITE), ("Pressed", BLUE))


def main():
    os.makedirs(HERE, exist_ok=True)
    write_png("FloatArrowNormal.png", 10, 10, plain(arrow, GREY))
    write_png("FloatArrowHot.png", 10, 10, plain(arrow, WHITE))
    write_png("FloatArrowPush.png", 10, 10, plain(arrow, BLUE))

    for stem, glyph in (("PauseShare", pause), ("StartShare", start)):
        for look, colour in PRESS_LOOKS:
            write_png("%s_%s.png" % (stem, look), 30, 30, plain(glyph, colour))
    # A stopped share's pause button: nothing left to pause.
    write_png("PauseShareNormal.png", 30, 30, plain(pause, DIM))
    for look, colour in (("Nor", RED), ("Hove", RED_HOT), ("Pressed", RED_DEEP)):
        write_png("StopShare_%s.png" % look, 30, 30, plain(stop, colour))
    for look, colour in (("Normal", GREY), ("Hot", WHITE), ("Push", DEEP_BLUE), ("Sel", BLUE), ("SelHot", SKY)):
        write_png("FloatMark%s.png" % look, 30, 30, plain(mark, colour))

    for stem, glyph in (("Min", list_min), ("One", list_one), ("More", list_more)):
        for look, colour in (("Normal", GREY), ("Hot", WHITE), ("Sel", BLUE)):
            write_png("ShareList%s%s.png" % (stem, look), 20, 13, plain(glyph, colour))


if __name__ == "__main__":
    main()
