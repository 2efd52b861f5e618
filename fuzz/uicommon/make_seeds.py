#!/usr/bin/python3
"""Writes the seed corpora of the widget kit's text fuzz targets.

  make_seeds.py OUTDIR   -> OUTDIR/s2ws/* (UTF-8 bytes, well-formed or not),
                            OUTDIR/pinyin/* (code points, four bytes each, little-endian) and
                            OUTDIR/mailpaste/* (pasted text for the e-mail field)
"""
import os
import struct
import sys

UTF8 = {
    "ascii": b"Project plan",
    "chinese": "王小明 张伟".encode("utf-8"),
    "emoji_and_last": "\U0001F601\U0010FFFF".encode("utf-8"),
    "cut_lead": b"\xc3",
    "cut_three": b"a\xe4\xb8",
    "overlong": b"\xc0\xaf\xe0\x80\xaf",
    "surrogate": b"\xed\xa0\x80",
    "above_max": b"\xf4\x90\x80\x80",
    "continuations": b"\x80\xbf\xff",
}

CODE_POINTS = {
    "names": [ord(c) for c in "张三AB王小明"],
    "edges": [0x3007, 0x4E00, 0x9FA5, 0x9FA6, 0x4DFF, 0x3000, 0x1F601],
    "odd_values": [0xD800, 0x110000, 0xFFFFFFFF, 0x80000000, 0],
}


PASTED = {
    "two": b"a@x.com, b@y.org",
    "one_bad": b"a@x.com, nonsense",
    "separators": b" a@x.com;;b@y.org\r\n\tc@z.net ,",
    "named": b"Ann <a@x.com>",
    "long_domain": b"a@" + b"b." * 40 + b"com",
    "wide": "张伟@例子.中国; x@y.org".encode("utf-8"),
    "bad_utf8": b"a@x.com\xff\xfeb@y.org",
}


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    for name, data in UTF8.items():
        write(os.path.join(out, "s2ws"), name, data)
    for name, data in PASTED.items():
        write(os.path.join(out, "mailpaste"), name, data)
    for name, points in CODE_POINTS.items():
        write(os.path.join(out, "pinyin"), name, b"".join(struct.pack("<I", p) for p in points))


if __name__ == "__main__":
    main()
