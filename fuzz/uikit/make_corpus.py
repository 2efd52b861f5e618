#!/usr/bin/python3
"""Seeds of the widget kit's text fuzz targets: fuzz_uikit_s2ws (UTF-8 bytes, well-formed
or not), fuzz_uikit_pinyin (code points, four bytes each, little-endian) and
fuzz_uikit_mailpaste (pasted text for the e-mail field).

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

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


def main():
    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_uikit_s2ws", UTF8)
    corpus_util.write_corpus(out, "fuzz_uikit_mailpaste", PASTED)
    pinyin = {name: b"".join(struct.pack("<I", p) for p in points) for name, points in CODE_POINTS.items()}
    corpus_util.write_corpus(out, "fuzz_uikit_pinyin", pinyin)
    return 0


if __name__ == "__main__":
    sys.exit(main())
