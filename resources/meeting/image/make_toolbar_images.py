#!/usr/bin/python3
"""Draws the pictures of the meeting tool bar and its pop-ups into skin/ beside this script: the
participants, share and invite buttons (40 x 40) in their six looks each (closed: normal, hot,
pushed; open: normal, hot, pushed), the share chooser's entry icons (16 x 16, screen and
whiteboard) and the share menu's icons (16 x 16: invite, end meeting, more). Closed buttons draw
a light grey glyph, hovered ones a white glyph on a faint plate, open ones a blue glyph. Only the
standard library is used (zlib and struct make the files)."""
import math
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import write_png as write_picture  # noqa: E402


def write_png(name, size, sample, ss=4):
    write_picture(os.path.join(HERE, name), size, size, sample, ss)


# --- glyphs on a 40 x 40 grid (True where the glyph is) -------------------------------------------

def ring(x, y, cx, cy, r, w):
    return abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def disc(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) <= r


def box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def person(x, y, ox=0.0):
    head = disc(x, y, 20 + ox, 14, 5)
    shoulders = disc(x, y, 20 + ox, 31, 10) and y <= 29 and not disc(x, y, 20 + ox, 31, 7.5)
    return head or shoulders


def user_glyph(x, y):
    return person(x, y) or (person(x, y, 7) and x > 27 and not disc(x, y, 20, 22, 12))


def share_glyph(x, y):
    frame = box(x, y, 9, 10, 31, 26) and not box(x, y, 11, 12, 29, 24)
    stand = box(x, y, 16, 28, 24, 30)
    stem = box(x, y, 19, 14, 21, 22)
    head = y >= 13 and y <= 18 and abs(x - 20) <= (y - 13) * 0.9 + 0.5
    return frame or stand or stem or head


def invite_glyph(x, y):
    plus = box(x, y, 27, 20, 35, 22) or box(x, y, 30, 17, 32, 25)
    return person(x - 4, y) or plus


GREY = (190, 196, 206)
WHITE = (255, 255, 255)
BLUE = (64, 150, 255)
DEEP_BLUE = (40, 112, 214)


def button(glyph, colour, plate):
    def sample(x, y):
        if glyph(x, y):
            return colour + (255,)
        if plate and box(x, y, 2, 2, 38, 38) and not (
                (x < 6 or x > 34) and (y < 6 or y > 34) and
                math.hypot(x - (6 if x < 6 else 34), y - (6 if y < 6 else 34)) > 4):
            return (255, 255, 255, plate)
        return (0, 0, 0, 0)
    return sample


LOOKS = {
    "Normal": (GREY, 0),
    "Hot": (WHITE, 28),
    "SelPush": (DEEP_BLUE, 40),
    "SelNormal": (BLUE, 0),
    "SelHot": (BLUE, 28),
}

# --- 16 x 16 icons ---------------------------------------------------------------------------------

def small(glyph):
    # the 40 x 40 glyphs scaled down, in white for the dark pop-ups
    def sample(x, y):
        return WHITE + (255,) if glyph(x * 2.5, y * 2.5) else (0, 0, 0, 0)
    return sample


def board_glyph(x, y):
    frame = box(x, y, 8, 9, 32, 27) and not box(x, y, 10, 11, 30, 25)
    legs = abs(x - 14 - (y - 27) * -0.6) <= 1.2 and 27 <= y <= 34 or abs(x - 26 - (y - 27) * 0.6) <= 1.2 and 27 <= y <= 34
    stroke = abs(y - (22 - (x - 13) * 0.5)) <= 1.2 and 13 <= x <= 27
    return frame or legs or stroke


def end_glyph(x, y):
    return ring(x, y, 20, 21, 11, 3) and not (abs(x - 20) <= 4 and y < 18) or box(x, y, 18.5, 6, 21.5, 20)


def more_glyph(x, y):
    return any(disc(x, y, cx, 20, 3.2) for cx in (10, 20, 30))


def main():
    os.makedirs(HERE, exist_ok=True)
    for stem, glyph in (("User", user_glyph), ("Share", share_glyph), ("Invite", invite_glyph)):
        for look, (colour, plate) in LOOKS.items():
            write_png("DlgBottom%s%s.png" % (stem, look), 40, button(glyph, colour, plate))
    write_png("shareScreen_nor.png", 16, small(share_glyph))
    write_png("wb_nor.png", 16, small(board_glyph))
    write_png("ShareBarInvite.png", 16, small(invite_glyph))
    write_png("ShareBarEndMeeting.png", 16, lambda x, y: (235, 87, 87, 255) if end_glyph(x * 2.5, y * 2.5)
              else (0, 0, 0, 0))
    write_png("ShareBarMore.png", 16, small(more_glyph))


if __name__ == "__main__":
    main()
