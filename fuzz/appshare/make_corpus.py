#!/usr/bin/python3
"""Seeds of the screen-sharing fuzz targets, from the wire layouts (Python's struct and zlib
only).

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402


def zlib_blocks(blocks, first_byte):
    c = zlib.compressobj(6)
    out = bytes([first_byte])
    for b in blocks:
        out += c.compress(b) + c.flush(zlib.Z_SYNC_FLUSH)
    return out


def pixel_format(bpp, depth, big, true_colour, maxima, shifts, tail=b""):
    return struct.pack(">BBBBHHHBBB3x", bpp, depth, big, true_colour, *maxima, *shifts) + tail


SEEDS = {
    "fuzz_zlib_in_stream": {
        # first byte: blocks - 1 in the low two bits, the refill step above them
        "one_block": zlib_blocks([b"hello " * 20], 0x00),
        "two_blocks": zlib_blocks([b"a" * 300, bytes(range(256))], 0x05),
        "four_small": zlib_blocks([b"x", b"", b"yz", b"0123456789"], 0x0b),
        "garbage": b"\x01\x78\x9c\xff\xff\x00\x00",
    },
    "fuzz_pixel_format": {
        "rgb888": pixel_format(32, 24, 0, 1, (255, 255, 255), (16, 8, 0), b"\x20\x10rgb888"),
        "rgb565_econ": pixel_format(16, 16, 0, 1, (31, 63, 31), (11, 5, 0), b"\x90\x01bgr233"),
        "bgr233": pixel_format(8, 8, 0, 1, (7, 7, 3), (0, 3, 6)),
        "colour_map": pixel_format(8, 8, 0, 0, (0, 0, 0), (0, 0, 0)),
        "big_endian": pixel_format(32, 24, 1, 1, (255, 255, 255), (16, 8, 0)),
        "max_zero": pixel_format(16, 16, 0, 1, (0, 63, 31), (11, 5, 0)),
        "shift_past": pixel_format(32, 24, 0, 1, (255, 255, 255), (200, 8, 0)),
    },
    "fuzz_hex_str_to_bin": {
        "even": b"0aFf",
        "odd": b"abc",
        "bad_digit": b"0g",
        "long": b"00112233445566778899aabbccddeeff",
    },
}


def main():
    out = corpus_util.out_dir(__file__)
    for target, seeds in SEEDS.items():
        corpus_util.write_corpus(out, target, seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
