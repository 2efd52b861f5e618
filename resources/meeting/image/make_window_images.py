#!/usr/bin/python3
"""Draws the pictures of the meeting window's own buttons into skin/ beside this script.

Bottom bar, on its dark grey: the camera and microphone buttons (40 x 40; on, off with a red
stroke, waiting in amber while a switch or a request to speak is pending, each resting, hovered
and pressed, and a dim disabled look), which the floating share window's copies wear too; the
arrows that open their choosers above them (30 x 40, a caret near the left edge, so that it sits
by its own button); the meeting-room device button (40 x 40, also blue while its chooser is open,
and dim while disabled); the more button (40 x 40, three dots, also the floating window's); and
the leave button (40 x 40), a white receiver on a red plate, so that it is never taken for mute.

Corner bar over the video (44 x 29, a dark see-through plate with a white glyph, hovered
darker, pressed blue): full screen and back, the tiled and the speaker view, and saving the
whiteboard. Only the standard library is used (zlib and struct make the files)."""
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")

# The shared drawing kit lives in resources/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from picturekit import (DEEP_BLUE, DIM, RED, RED_DEEP, RED_HOT, TOOL_LOOKS, WHITE,  # noqa: E402
                        box, camera, crossed_button, disc, dots, floppy, microphone, moved, painted,
                        ring, rounded, segment, tool_button)
from picturekit import write_png as write_picture  # noqa: E402

AMBER = (245, 176, 65)
AMBER_DEEP = (214, 146, 40)


def write_png(name, width, height, sample, ss=4):
    write_picture(os.path.join(HERE, name), width, height, sample, ss)


# --- glyphs (40 x 40 unless said) -------------------------------------------------------------------

def caret(x, y):
    # Points up: the choosers open above their buttons. Near the left edge of the 30-wide button.
    return segment(x, y, 5, 22, 9, 18, 1.2) or segment(x, y, 9, 18, 13, 22, 1.2)


def room_device(x, y):
    # A meeting-room bar: an outlined body with the lens in the middle and two grilles, on a foot.
    body = rounded(x, y, 7, 14, 33, 25, 5) and not rounded(x, y, 8.9, 15.9, 31.1, 23.1, 3.1)
    lens = disc(x, y, 20, 19.5, 3)
    grilles = disc(x, y, 12.5, 19.5, 1.4) or disc(x, y, 27.5, 19.5, 1.4)
    foot = box(x, y, 19, 25, 21, 28.5) or rounded(x, y, 14.5, 28, 25.5, 30, 1)
    return body or lens or grilles or foot


def receiver(x, y):
    # A telephone receiver lying down, as hung up: an arched handle with an ear and a mouth pad.
    handle = ring(x, y, 20, 27, 10, 3.6) and y <= 23.5
    pads = rounded(x, y, 8.5, 21.5, 14.5, 26, 1.6) or rounded(x, y, 25.5, 21.5, 31.5, 26, 1.6)
    return handle or pads


def leave_plate(x, y):
    return rounded(x, y, 3, 9, 37, 31, 8)


# The corner bar's glyphs, on its 44 x 29 plate.
def corners(inward):
    # Four L-shaped corners of a 16 x 14 frame, their angles pointing out or, for back, in.
    def glyph(x, y):
        for cx, sx in ((14, 1), (30, -1)):
            for cy, sy in ((7.5, 1), (21.5, -1)):
                ax, ay = (cx + 4.5 * sx, cy + 4.5 * sy) if inward else (cx, cy)
                if (segment(x, y, ax, ay, ax - 4.5 * sx if inward else ax + 4.5 * sx, ay, 0.95) or
                        segment(x, y, ax, ay, ax, ay - 4.5 * sy if inward else ay + 4.5 * sy, 0.95)):
                    return True
        return False
    return glyph


def tiles(x, y):
    # Four equal tiles: the tiled view.
    return any(rounded(x, y, x0, y0, x0 + 6.5, y0 + 5.5, 1) for x0 in (14.5, 23) for y0 in (7.5, 16))


def speaker(x, y):
    # One large tile over a strip of small ones: the speaker view.
    return rounded(x, y, 14.5, 7, 29.5, 16.5, 1.2) or any(
        rounded(x, y, x0, 18.5, x0 + 4.4, 22, 0.8) for x0 in (14.5, 19.8, 25.1))


# The whiteboard tab window's disk, on this plate.
save_board = moved(floppy, 1.05, 22 - 15 * 1.05, 14.5 - 15 * 1.05)


def corner_button(glyph, plate, ink=WHITE):
    return painted((glyph, ink + (255,)), (lambda x, y: rounded(x, y, 0.5, 0.5, 43.5, 28.5, 5), plate))


CORNER_LOOKS = (("Normal", (20, 22, 28, 150)), ("Hot", (20, 22, 28, 215)), ("Push", DEEP_BLUE + (230,)))


def main():
    os.makedirs(HERE, exist_ok=True)
    resting = {look: TOOL_LOOKS[look] for look in ("Normal", "Hot", "Push")}
    for stem, glyph in (("Camera", camera), ("Mic", microphone)):
        for look, (colour, plate) in resting.items():
            suffix = "" if look == "Normal" else look
            write_png("Meeting%sOn%s.png" % (stem, suffix), 40, 40, tool_button(glyph, colour, plate))
            write_png("Meeting%sOff%s.png" % (stem, suffix), 40, 40,
                      crossed_button(glyph, colour, RED_DEEP if look == "Push" else RED, plate))
            write_png("Meeting%sWait%s.png" % (stem, suffix), 40, 40,
                      tool_button(glyph, AMBER_DEEP if look == "Push" else AMBER, plate))
        write_png("Meeting%sDisabled.png" % stem, 40, 40, crossed_button(glyph, DIM, DIM, 0))
    for look, (colour, plate) in TOOL_LOOKS.items():
        write_png("MeetingDevice%s.png" % look, 40, 40, tool_button(room_device, colour, plate))
    write_png("MeetingDeviceDisabled.png", 40, 40, tool_button(room_device, DIM, 0))
    for look, (colour, plate) in resting.items():
        write_png("MeetingMore%s.png" % look, 40, 40, tool_button(dots, colour, plate))
        write_png("MeetingArrow%s.png" % look, 30, 40, tool_button(caret, colour, plate, 30, 40))
    for look, fill in (("Normal", RED), ("Hot", RED_HOT), ("Push", RED_DEEP)):
        write_png("MeetingLeave%s.png" % look, 40, 40, painted((receiver, WHITE + (255,)), (leave_plate, fill + (255,))))

    for stem, glyph in (("FullScreen", corners(False)), ("FullScreenBack", corners(True)), ("Tiled", tiles),
                        ("Speaker", speaker), ("SaveBoard", save_board)):
        for look, plate in CORNER_LOOKS:
            write_png("Meeting%s%s.png" % (stem, look), 44, 29, corner_button(glyph, plate))


if __name__ == "__main__":
    main()
