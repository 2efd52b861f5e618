#!/usr/bin/python3
"""Draws the chat's pictures: the 35 emoticons (24 x 24 GIFs, a face of simple shapes that
differs in colour, eyes and mouth) into emotion/image/expression/, and the unread badge's dot
and number background (18 x 18) and the chat panel's font and emoticon buttons (22 x 22,
normal, hover and pressed) into image/skin/. The chat button itself is drawn with the meeting
tool bar's other buttons (resources/meeting/image/make_toolbar_images.py).
Only the standard library is used; the GIF encoder below is plain LZW."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = [
    "no", "ok", "jus", "toux", "zaij", "fad", "kaf", "ku", "jio", "huaix", "dax", "qiang",
    "dey", "weix", "xind", "xins", "wosh", "wuyu", "yun", "han", "dand", "zhut", "shqi",
    "yiwen", "se", "hua", "kum", "shuai", "tiaop", "jiub", "biz", "nang", "fan", "kul", "guz",
]
# Index 0 is transparent.
PALETTE = [
    (255, 255, 255), (250, 205, 40), (60, 40, 20), (220, 50, 50),
    (60, 110, 220), (255, 255, 255), (70, 170, 80), (240, 140, 170),
]
FACES = [1, 1, 7, 6, 4]
SIZE = 24


def lzw(indices, min_bits):
    clear, end = 1 << min_bits, (1 << min_bits) + 1
    table = {(i,): i for i in range(clear)}
    bits, width, out, acc = 0, min_bits + 1, bytearray(), 0
    next_code = end + 1

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    put(clear)
    run = (indices[0],)
    for p in indices[1:]:
        longer = run + (p,)
        if longer in table:
            run = longer
            continue
        put(table[run])
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            put(clear)
            table = {(i,): i for i in range(clear)}
            next_code, width = end + 1, min_bits + 1
        run = (p,)
    put(table[run])
    put(end)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def write_gif(path, size, pixels):
    head = b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF2, 0, 0)
    head += b"".join(bytes(c) for c in PALETTE)
    control = b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # index 0 transparent
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0)
    data = lzw(pixels, 3)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    with open(path, "wb") as f:
        f.write(head + control + image + b"\x03" + blocks + b"\x00\x3b")


def face(k):
    colour = FACES[k % len(FACES)]
    eyes = (k // len(FACES)) % 3
    mouth = (k // (len(FACES) * 3) + k) % 4
    c = (SIZE - 1) / 2
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - c, y - c)
            p = 0
            if r <= 11:
                p = 2
            if r <= 10:
                p = colour
            for ex in (c - 4, c + 4):
                ey = c - 3
                if eyes == 0 and math.hypot(x - ex, y - ey) <= 1.6:
                    p = 2
                elif eyes == 1 and abs(y - ey) < 0.8 and abs(x - ex) <= 2:
                    p = 2
                elif eyes == 2 and math.hypot(x - ex, y - ey) <= 2.2:
                    p = 5 if math.hypot(x - ex, y - ey) > 1 else 2
            dy, dx = y - (c + 4), x - c
            if mouth == 0 and abs(dx) <= 4 and abs(dy - (dx * dx) / 8) < 0.8:
                p = 2
            elif mouth == 1 and abs(dx) <= 4 and abs(dy + (dx * dx) / 8 - 2) < 0.8:
                p = 2
            elif mouth == 2 and math.hypot(dx, dy) <= 2.2:
                p = 3
            elif mouth == 3 and abs(dy) < 0.8 and abs(dx) <= 4:
                p = 2
            # A small mark of its own keeps every picture distinct from the others.
            if x == 1 + (k % 22) and y == 22:
                p = 4
            pixels.append(p)
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, size, sample):
    rows = b"".join(b"\0" + b"".join(bytes(sample(x, y)) for x in range(size)) for y in range(size))
    head = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def disc(fill, radius):
    def sample(x, y):
        return fill + (255,) if math.hypot(x - 8.5, y - 8.5) <= radius else (0, 0, 0, 0)
    return sample


def letter(fill):
    # A capital A: two slanted strokes meeting at the top and a cross bar.
    def sample(x, y):
        if not 3 <= y <= 19:
            return (0, 0, 0, 0)
        half = (y - 3) * 7.5 / 16
        edge = min(abs(x - (10.5 - half)), abs(x - (10.5 + half)))
        if edge <= 1.2 or (y in (13, 14) and abs(x - 10.5) <= half):
            return fill + (255,)
        return (0, 0, 0, 0)
    return sample


def smiley(fill):
    # A ring with two eyes and a smiling mouth.
    def sample(x, y):
        r = math.hypot(x - 10.5, y - 10.5)
        eye = min(math.hypot(x - 7.5, y - 8), math.hypot(x - 13.5, y - 8)) <= 1.5
        mouth = 3.5 <= r <= 5 and y >= 12
        if 8.5 <= r <= 10 or eye or mouth:
            return fill + (255,)
        return (0, 0, 0, 0)
    return sample


def main():
    gifs = os.path.join(HERE, "emotion", "image", "expression")
    os.makedirs(gifs, exist_ok=True)
    for k, name in enumerate(NAMES):
        write_gif(os.path.join(gifs, name + ".gif"), SIZE, face(k))
    skin = os.path.join(HERE, "image", "skin")
    os.makedirs(skin, exist_ok=True)
    tools = {"Normal": (110, 110, 110), "Hot": (40, 150, 240), "Push": (20, 110, 190)}
    for look, fill in tools.items():
        write_png(os.path.join(skin, "ChatFont" + look + ".png"), 22, letter(fill))
        write_png(os.path.join(skin, "ChatEmotion" + look + ".png"), 22, smiley(fill))
    write_png(os.path.join(skin, "UnReadChatMsg.png"), 18, disc((230, 40, 40), 4))
    write_png(os.path.join(skin, "UnReadChatMsgBk.png"), 18, disc((230, 40, 40), 8.5))


if __name__ == "__main__":
    main()
