#!/usr/bin/python3
"""Draws the invitation panel's two mail buttons (60 x 60) into skin/ beside this script, each
in its normal, hot and pushed looks: the mail program (a white envelope on blue) and web mail
(a white globe with an envelope on orange). Only the standard library is used
(make_participant_images beside this script writes the PNG files)."""
import math
import os
import sys

from make_participant_images import write_png

# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import rounded  # noqa: E402
from picturekit import segment as half_width_segment  # noqa: E402

WHITE = (255, 255, 255)
# Plate colours per look: normal, hot (lighter), pushed (darker).
MAIL = {"Normal": (0x00, 0xAE, 0xFF), "Hot": (0x40, 0xC4, 0xFF), "Push": (0x00, 0x8C, 0xD6)}
WEB = {"Normal": (0xF0, 0x7A, 0x22), "Hot": (0xF7, 0x9A, 0x52), "Push": (0xC8, 0x5E, 0x10)}


def segment(u, v, ax, ay, bx, by, w):
    """Within w / 2 of the segment (ax, ay)-(bx, by)."""
    return half_width_segment(u, v, ax, ay, bx, by, w / 2)


def envelope(u, v, x0, y0, x1, y1, w):
    """The outline of an envelope with its flap folded down to the middle."""
    if not (x0 <= u <= x1 and y0 <= v <= y1):
        return False
    outline = not (x0 + w <= u <= x1 - w and y0 + w <= v <= y1 - w)
    mx, my = (x0 + x1) / 2, y0 + (y1 - y0) * 0.55
    return outline or segment(u, v, x0, y0, mx, my, w) or segment(u, v, x1, y0, mx, my, w)


def mail(u, v):
    return envelope(u, v, 0.22, 0.31, 0.78, 0.69, 0.055)


def web(u, v):
    # A globe (rim, equator, one meridian) and, at its lower right, a filled envelope whose
    # flap and surround are left in the plate's colour so that it stands off the globe.
    if 0.5 <= u <= 0.86 and 0.56 <= v <= 0.84:
        if not (0.54 <= u <= 0.82 and 0.6 <= v <= 0.8):
            return False
        return not (segment(u, v, 0.54, 0.6, 0.68, 0.71, 0.035) or segment(u, v, 0.82, 0.6, 0.68, 0.71, 0.035))
    r = math.hypot(u - 0.44, v - 0.44)
    rim = abs(r - 0.24) <= 0.03
    inside = r <= 0.24
    equator = inside and abs(v - 0.44) <= 0.025
    meridian = inside and abs(math.hypot((u - 0.44) / 0.1, (v - 0.44) / 0.24) - 1) <= 0.22
    return rim or equator or meridian


def button(glyph, plate):
    def sample(u, v):
        if not rounded(u, v, 0.04, 0.04, 0.96, 0.96, 0.18):
            return None
        return WHITE if glyph(u, v) else plate
    return sample


def main():
    for look in ("Normal", "Hot", "Push"):
        write_png("InviteMail%s.png" % look, 60, button(mail, MAIL[look]))
        write_png("InviteWebMail%s.png" % look, 60, button(web, WEB[look]))


if __name__ == "__main__":
    main()
