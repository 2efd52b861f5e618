#!/usr/bin/python3
"""Draws the pictures of the meeting tool bar and its pop-ups into skin/ beside this script: the
chat, participants, share and invite buttons (40 x 40) in their six looks each (closed: normal,
hot, pushed; open: normal, hot, pushed; the chat button's sheet names its closed pushed look
"Push", the others share "SelPush"), the share chooser's entry icons (16 x 16, screen and
whiteboard) and the share menu's icons (16 x 16: invite, end meeting, more). Closed buttons draw
a light grey glyph, hovered ones a white glyph on a faint plate, open ones a blue glyph. Only the
standard library is used (zlib and struct make the files)."""
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import TOOL_LOOKS, WHITE, box, disc, dots, ring, rounded, tool_button  # noqa: E402
from picturekit import write_png as write_picture  # noqa: E402


def write_png(name, size, sample, ss=4):
    write_picture(os.path.join(HERE, name), size, size, sample, ss)


# --- glyphs on a 40 x 40 grid (True where the glyph is) -------------------------------------------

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


def chat_glyph(x, y):
    # A speech bubble, outlined like the screen of the share glyph, its tail on the lower left.
    bubble = rounded(x, y, 9, 10, 31, 26, 4) and not rounded(x, y, 11, 12, 29, 24, 2.5)
    tail = x >= 13 and 24 <= y <= 31 and (x - 13) + (y - 25) <= 5
    return bubble or tail


# The looks the tool bar's sheet names: closed pushed is "SelPush" like open pushed.
LOOKS = {look: TOOL_LOOKS[look] for look in ("Normal", "Hot", "SelPush", "SelNormal", "SelHot")}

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


def main():
    os.makedirs(HERE, exist_ok=True)
    for stem, glyph in (("User", user_glyph), ("Share", share_glyph), ("Invite", invite_glyph)):
        for look, (colour, plate) in LOOKS.items():
            write_png("DlgBottom%s%s.png" % (stem, look), 40, tool_button(glyph, colour, plate))
    for look in ("Normal", "Hot", "Push", "SelNormal", "SelHot", "SelPush"):
        colour, plate = TOOL_LOOKS[look]
        write_png("DlgBottomChat%s.png" % look, 40, tool_button(chat_glyph, colour, plate))
    write_png("shareScreen_nor.png", 16, small(share_glyph))
    write_png("wb_nor.png", 16, small(board_glyph))
    write_png("ShareBarInvite.png", 16, small(invite_glyph))
    write_png("ShareBarEndMeeting.png", 16, lambda x, y: (235, 87, 87, 255) if end_glyph(x * 2.5, y * 2.5)
              else (0, 0, 0, 0))
    write_png("ShareBarMore.png", 16, small(dots))


if __name__ == "__main__":
    main()
