"""What the picture scripts share: PNG files of RGBA pixels, 8 bits a channel, with edges smoothed
by supersampling, and the shapes they are drawn from (each True where the shape is). Only the
standard library is used (zlib and struct make the files)."""
import math
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, sample, ss=4):
    """sample(x, y) gives (r, g, b, a) at a point; ss x ss samples are averaged per pixel."""
    rows = []
    for py in range(height):
        row = bytearray(b"\0")
        for px in range(width):
            acc = [0.0] * 4
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = sample(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (ss * ss)
            colour = [acc[i] / acc[3] if acc[3] else 0 for i in range(3)]
            row += bytes(int(round(min(255, max(0, c)))) for c in colour + [alpha])
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
           chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def disc(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) <= r


def ring(x, y, cx, cy, r, w):
    return abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def rounded(x, y, x0, y0, x1, y1, r):
    if not box(x, y, x0, y0, x1, y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def segment(x, y, ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half


def outline(x, y, x0, y0, x1, y1, w):
    return box(x, y, x0, y0, x1, y1) and not box(x, y, x0 + w, y0 + w, x1 - w, y1 - w)


# --- placing and painting ------------------------------------------------------------------------

CLEAR = (0, 0, 0, 0)


def moved(glyph, scale=1.0, dx=0.0, dy=0.0):
    """`glyph` drawn `scale` times its size with its origin at (dx, dy)."""
    return lambda x, y: glyph((x - dx) / scale, (y - dy) / scale)


def painted(*layers):
    """A sample function from (shape, rgba) layers, the first that holds at a point winning;
    clear where none does."""
    def sample(x, y):
        for shape, colour in layers:
            if shape(x, y):
                return colour
        return CLEAR
    return sample


# --- glyphs the meeting's windows share, on a 40 x 40 grid --------------------------------------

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


def slash(x, y):
    """The stroke across a device that is off."""
    return segment(x, y, 9, 9, 31, 31, 1.3)


def slash_gap(x, y):
    """The clear band either side of the stroke, which keeps it readable over the glyph."""
    return segment(x, y, 9, 9, 31, 31, 2.8)


def dots(x, y):
    """Three dots in a row: more."""
    return any(disc(x, y, cx, 20, 2.8) for cx in (12, 20, 28))


def floppy(x, y):
    """A disk with its top right corner cut, hollow but for the shutter and the label, on a
    30 x 30 grid: save."""
    disk = box(x, y, 8, 8, 22, 22) and (x - 18) - (y - 8) <= 0
    inside = box(x, y, 9.6, 9.6, 20.4, 20.4) and (x - 17.4) - (y - 9.6) <= 0
    shutter = box(x, y, 11, 8, 17, 12.5)
    label = box(x, y, 11, 15, 19, 22) and not box(x, y, 12.4, 16.4, 17.6, 22)
    return (disk and not inside) or shutter or label


# --- the looks of the meeting's tool buttons -----------------------------------------------------

GREY = (190, 196, 206)
WHITE = (255, 255, 255)
BLUE = (64, 150, 255)
DEEP_BLUE = (40, 112, 214)
DIM = (96, 100, 108)
RED = (235, 87, 87)
RED_HOT = (250, 120, 120)
RED_DEEP = (200, 56, 56)

# Glyph colour and the white plate's alpha of each look of a button on the meeting's dark bars:
# resting grey, hovered white on a faint plate, pressed deep blue on a stronger one; a button
# whose pop-up is open (state 1) is blue.
TOOL_LOOKS = {
    "Normal": (GREY, 0),
    "Hot": (WHITE, 28),
    "Push": (DEEP_BLUE, 40),
    "SelNormal": (BLUE, 0),
    "SelHot": (BLUE, 28),
    "SelPush": (DEEP_BLUE, 40),
}


def with_plate(sample, alpha, width=40, height=40, inset=2, radius=4):
    """`sample` over the round-cornered white plate of a hovered or pressed button; no plate
    when `alpha` is 0."""
    if not alpha:
        return sample

    def plated(x, y):
        c = sample(x, y)
        if c[3] or not rounded(x, y, inset, inset, width - inset, height - inset, radius):
            return c
        return (255, 255, 255, alpha)
    return plated


def tool_button(glyph, colour, alpha, width=40, height=40):
    """One look of a tool button: the glyph in `colour` over the plate of `alpha`."""
    return with_plate(painted((glyph, colour + (255,))), alpha, width, height)


def crossed_button(glyph, colour, cross, alpha):
    """A device that is off: the glyph cut by a stroke in `cross`."""
    return with_plate(painted((slash, cross + (255,)), (lambda x, y: glyph(x, y) and not slash_gap(x, y),
                                                       colour + (255,))), alpha)
