#!/usr/bin/python3
"""Writes the seed corpus of the screen-sharing fuzz targets under seeds/<target>/.

usage: make_seeds.py [OUT_DIR]   (default: the seeds folder beside this script)

Python's struct and zlib only.
"""
import os
import struct
import sys
import zlib


def zlib_blocks(blocks, first_byte):
    c = zlib.compressobj(6)
    out = bytes([first_byte])
    for b in blocks:
        out += c.compress(b) + c.flush(zlib.Z_SYNC_FLUSH)
    return out


def pixel_format(bpp, depth, big, true_colour, maxima, shifts, tail=b""):
    return struct.pack(">BBBBHHHBBB3x", bpp, depth, big, true_colour, *maxima, *shifts) + tail


def packets(capacity_choice, *payloads):
    """The input of fuzz_vncmp_process_msg: a capacity choice, then each packet behind its
    2-byte little-endian length."""
    return bytes([capacity_choice]) + b"".join(struct.pack("<H", len(p)) + p for p in payloads)


def vnc_data(seq, count, index, payload):
    return struct.pack("<HHBB", 0x1304, seq, count, index) + payload


GUID = bytes(range(16))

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
    "fuzz_vncmp_process_msg": {
        "logins": packets(2, struct.pack("<HHH", 0x1310, 0, 0) + GUID + struct.pack("<I", 7),
                          struct.pack("<HHH", 0x1312, 0, 3) + GUID + struct.pack("<II", 1, 2),
                          struct.pack("<HH", 0x1301, 0) + GUID + struct.pack("<I", 9),
                          struct.pack("<HH", 0x1303, 0) + GUID + struct.pack("<II", 1, 2)),
        "three_fragments": packets(3, vnc_data(0, 3, 0, b"a" * 300), vnc_data(0, 3, 1, b"b" * 300),
                                   vnc_data(0, 3, 2, b"c" * 10)),
        "over_capacity": packets(1, vnc_data(5, 2, 0, b"x" * 12), vnc_data(5, 2, 1, b"y" * 12)),
        "out_of_order": packets(2, vnc_data(3, 4, 0, b"p" * 20), vnc_data(3, 4, 2, b"q" * 20),
                                vnc_data(3, 4, 3, b"r" * 20), vnc_data(4, 1, 0, b"s")),
        "gaps_and_wrap": packets(2, vnc_data(65535, 1, 0, b"z"), vnc_data(0, 1, 0, b"z"),
                                 vnc_data(2, 2, 1, b"w"), vnc_data(9, 1, 0, b"v")),
        "junk": packets(0, b"", b"\x04\x13", b"\x10\x13" + b"\x00" * 23, b"\xff" * 40),
    },
    "fuzz_hex_str_to_bin": {
        "even": b"0aFf",
        "odd": b"abc",
        "bad_digit": b"0g",
        "long": b"00112233445566778899aabbccddeeff",
    },
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    for target, seeds in SEEDS.items():
        folder = os.path.join(out_dir, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
