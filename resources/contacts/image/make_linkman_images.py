#!/usr/bin/python3
"""Draws the pictures of the contact list and the contact-details window into skin/im/ beside
this script:

  noContact.png   120 x 100  the empty list: a grey card with a person
  registed.png     21 x 20   the registered mark: a blue seal with a white tick
  offLine.png      16 x 16   presence: a grey disc
  onLine.png       16 x 16   presence: a green disc with a white tick
  inMeeting.png    16 x 16   presence: a red disc with a white camera
  editName.png     20 x 20   edit the remark name: a grey pencil
  confirmName.png  20 x 20   confirm the remark name: a blue tick
  inviteMail.png   50 x 50   invitations: the mail program (an envelope on blue),
  inviteGmail.png            Gmail (an envelope on red),
  inviteCopy.png             copying (two sheets on green),
  inviteService.png          the service's own mail (a paper plane on deep blue)

Only the standard library is used: zlib and struct write 8-bit RGBA PNG files, edges smoothed
by supersampling."""
import math
import os
import sys

# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import CLEAR, disc, rounded  # noqa: E402
from picturekit import segment as kit_segment  # noqa: E402
from picturekit import write_png as kit_png  # noqa: E402

GREY = (0xB3, 0xB3, 0xB3)
PALE = (0xDD, 0xE2, 0xE8)
CARD = (0xF2, 0xF4, 0xF7)
GREEN = (0x00, 0xCC, 0x33)
RED = (0xFF, 0x33, 0x33)
BLUE = (0x29, 0x9B, 0xEB)
DEEP = (0x1F, 0x6F, 0xD1)
GMAIL = (0xEA, 0x43, 0x35)
MINT = (0x2B, 0x9F, 0x68)
WHITE = (0xFF, 0xFF, 0xFF)
INK = (0x80, 0x80, 0x80)


def write_png(path, width, height, sample, ss=4):
    """sample(x, y) gives the colour at a point in pixel units, None outside every shape."""
    def rgba(x, y):
        colour = sample(x, y)
        return CLEAR if colour is None else colour + (255,)
    kit_png(path, width, height, rgba, ss)


def segment(x, y, ax, ay, bx, by, w):
    return kit_segment(x, y, ax, ay, bx, by, w / 2.0)


def tick(x, y, s, w):
    """A tick in a square of side s."""
    return segment(x, y, 0.24 * s, 0.52 * s, 0.43 * s, 0.70 * s, w) or \
        segment(x, y, 0.43 * s, 0.70 * s, 0.76 * s, 0.32 * s, w)


def no_contact(x, y):
    if not rounded(x, y, 10, 8, 110, 92, 10):
        return None
    head = disc(x, y, 60, 40, 14)
    body = math.hypot((x - 60) / 26.0, (y - 82) / 22.0) <= 1 and y <= 80
    return GREY if head or body else CARD


def registered(x, y):
    # A seal with eight scallops round a white tick: a badge, which no one takes for a box to
    # tick.
    a = math.atan2(y - 10, x - 10.5)
    if math.hypot(x - 10.5, y - 10) > 8.6 + 1.1 * math.cos(8 * a):
        return None
    return WHITE if tick(x + 0.5, y, 20, 2.4) else BLUE


def presence(colour, mark):
    def sample(x, y):
        if not disc(x, y, 8, 8, 7.5):
            return None
        return WHITE if mark(x, y) else colour
    return sample


def nothing(x, y):
    return False


def online_mark(x, y):
    return tick(x, y, 16, 1.8)


def camera_mark(x, y):
    return rounded(x, y, 3.5, 5.5, 10, 10.5, 1) or (10 <= x <= 12.5 and abs(y - 8) <= 0.8 + (x - 10) * 0.6)


def pencil(x, y):
    shaft = segment(x, y, 5, 15, 14.5, 5.5, 3.2)
    tip = segment(x, y, 3.5, 16.5, 5, 15, 1.6)
    return INK if shaft or tip else None


def confirm(x, y):
    return BLUE if tick(x, y, 20, 2.6) else None


def button(colour, mark):
    def sample(x, y):
        if not disc(x, y, 25, 25, 24.5):
            return None
        return WHITE if mark(x, y) else colour
    return sample


def envelope(x, y):
    frame = rounded(x, y, 12, 16, 38, 34, 2) and not rounded(x, y, 14, 18, 36, 32, 1)
    flap = segment(x, y, 13, 17, 25, 27, 2) or segment(x, y, 25, 27, 37, 17, 2)
    return frame or flap


def sheets(x, y):
    back = rounded(x, y, 19, 12, 35, 32, 2) and not rounded(x, y, 21, 14, 33, 30, 1)
    front = rounded(x, y, 14, 18, 30, 38, 2)
    return back or front


def plane(x, y):
    # A paper plane pointing up and to the right.
    body = segment(x, y, 13, 27, 37, 14, 2.2) or segment(x, y, 37, 14, 28, 37, 2.2) or \
        segment(x, y, 13, 27, 24, 29, 2.2) or segment(x, y, 24, 29, 28, 37, 2.2)
    fold = segment(x, y, 24, 29, 37, 14, 1.6)
    return body or fold


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin", "im")
    os.makedirs(out, exist_ok=True)
    pictures = [
        ("noContact.png", 120, 100, no_contact),
        ("registed.png", 21, 20, registered),
        ("offLine.png", 16, 16, presence(GREY, nothing)),
        ("onLine.png", 16, 16, presence(GREEN, online_mark)),
        ("inMeeting.png", 16, 16, presence(RED, camera_mark)),
        ("editName.png", 20, 20, pencil),
        ("confirmName.png", 20, 20, confirm),
        ("inviteMail.png", 50, 50, button(BLUE, envelope)),
        ("inviteGmail.png", 50, 50, button(GMAIL, envelope)),
        ("inviteCopy.png", 50, 50, button(MINT, sheets)),
        ("inviteService.png", 50, 50, button(DEEP, plane)),
    ]
    for name, width, height, sample in pictures:
        write_png(os.path.join(out, name), width, height, sample)


if __name__ == "__main__":
    main()
