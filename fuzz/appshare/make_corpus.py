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


def packets(capacity_choice, *payloads):
    """The input of fuzz_vncmp_process_msg: a capacity choice, then each packet behind its
    2-byte little-endian length."""
    return bytes([capacity_choice]) + b"".join(struct.pack("<H", len(p)) + p for p in payloads)


def vnc_data(seq, count, index, payload):
    return struct.pack("<HHBB", 0x1304, seq, count, index) + payload


GUID = bytes(range(16))


# --- RFB in this system's form: big-endian; every rectangle of encoding 0..255 carries a
# U32 payload length after its 12-byte header.
def rfb_chunks(*chunks):
    """Chunks behind their 2-byte little-endian lengths (the targets' FuzzChunks.h)."""
    return b"".join(struct.pack("<H", len(c)) + c for c in chunks)


def rect(x, y, w, h, enc, payload=b"", length=None):
    head = struct.pack(">HHHHi", x, y, w, h, enc)
    if 0 <= enc <= 255:
        return head + struct.pack(">I", len(payload) if length is None else length) + payload
    return head + payload


def update(*rects, count=None):
    return struct.pack(">BxH", 0, len(rects) if count is None else count) + b"".join(rects)


RGB888 = pixel_format(32, 24, 0, 1, (255, 255, 255), (16, 8, 0))
RGB565 = pixel_format(16, 16, 0, 1, (31, 63, 31), (11, 5, 0))


def server_init(w, h, pf, name):
    return struct.pack(">HH", w, h) + pf + struct.pack(">I", len(name)) + name


def rre(bpp_bytes, bg, subrects):
    out = struct.pack(">I", len(subrects)) + bg.to_bytes(bpp_bytes, "little")
    for pix, x, y, w, h in subrects:
        out += pix.to_bytes(bpp_bytes, "little") + struct.pack(">HHHH", x, y, w, h)
    return out


def hextile_tiles():
    """Four 16 x 16 tiles at 32 bpp: background only, two colours, coloured subrectangles, raw."""
    px = lambda v: v.to_bytes(4, "little")
    return (bytes([2]) + px(0xFFFFFF) +
            bytes([4 | 8]) + px(0x000000) + bytes([1, 0x25, 0x32]) +
            bytes([8 | 16, 2]) + px(0xFF0000) + bytes([0x00, 0x11]) + px(0x00FF00) + bytes([0xFF, 0x00]) +
            bytes([1]) + bytes(range(256)) * 4)


def client_msg_reader(flags, w, h, *chunks):
    return bytes([flags]) + struct.pack("<HH", w, h) + rfb_chunks(*chunks)


def host_connection(settings, encoding, *chunks):
    """The input of fuzz_host_connection: two settings bytes, then the viewer's chunks."""
    return bytes([settings, encoding]) + rfb_chunks(*chunks)


def fbu_request(incremental, x, y, w, h):
    return struct.pack(">BBHHHH", 3, incremental, x, y, w, h)


# 3.8, security type 1 (None), ClientInit shared.
HOST_HANDSHAKE = (b"RFB 003.008\n", bytes([1]), bytes([1]))
# SetEncodings, a full request, pointer, key down and up, a cut text, an incremental request.
HOST_MESSAGES = (struct.pack(">BxHiii", 2, 3, 16, 5, -239) + fbu_request(0, 0, 0, 96, 64) +
                 struct.pack(">BBHH", 5, 1, 40, 30) + struct.pack(">BBxxI", 4, 1, 0xFE20) +
                 struct.pack(">BBxxI", 4, 0, 0xFE20) + struct.pack(">B3xI", 6, 4) + b"clip" +
                 fbu_request(1, 0, 0, 96, 64))


def view_connection(settings, parent, *chunks):
    """The input of fuzz_view_connection: two settings bytes, then the sharer's chunks."""
    return bytes([settings, parent]) + rfb_chunks(*chunks)


# 3.8, one security type (None), result 0; ServerInit follows.
VIEW_HANDSHAKE = (b"RFB 003.008\n", bytes([1, 1]), struct.pack(">I", 0))


def decoder_input(enc_index, pf_index, w, h, x, y, length_mode, delta, payload):
    return bytes([enc_index | pf_index << 2, w, h, x, y, length_mode, delta]) + payload

def zlib_stream(blocks):
    """Each block deflated with a sync flush, all on one stream."""
    c = zlib.compressobj(6)
    return [c.compress(b) + c.flush(zlib.Z_SYNC_FLUSH) for b in blocks]


def zrle_payloads(tiles):
    """ZRLE payloads: the compressed length, then the tile data, all on one stream."""
    return [struct.pack(">I", len(z)) + z for z in zlib_stream(tiles)]


def compact(data):
    """A Tight compact length (1 to 3 bytes) and the data."""
    n, out = len(data), bytearray([len(data) & 0x7F])
    if n > 0x7F:
        out[0] |= 0x80
        out.append(n >> 7 & 0x7F)
        if n > 0x3FFF:
            out[1] |= 0x80
            out.append(n >> 14 & 0xFF)
    return bytes(out) + data


def tight_basic(control, zdata, filter_bytes=b""):
    return bytes([control | (0x40 if filter_bytes else 0)]) + filter_bytes + compact(zdata)


def stream_input(encoding, pixel_format, rects, payloads):
    """The input of fuzz_rfb_stream_decoders: encoding and format, then per rectangle its size,
    position, declared length and payload."""
    out = bytes([encoding | pixel_format << 2])
    for (w, h, x, y), p in zip(rects, payloads):
        out += bytes([w, h, x, y]) + struct.pack(">H", len(p)) + p
    return out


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
    "fuzz_vnc_client_msg_reader": {
        "server_init_then_raw": client_msg_reader(
            0x82, 64, 32, server_init(64, 32, RGB888, b"desk"),
            update(rect(0, 0, 2, 2, 0, bytes(range(16))), rect(4, 4, 1, 1, 0, bytes(4), length=40) + bytes(36))),
        "rre_and_copy": client_msg_reader(
            2, 64, 32, update(rect(0, 0, 8, 8, 2, rre(4, 0xFFFFFF, [(0, 1, 1, 2, 2), (0xFF, 7, 0, 1, 1)])),
                              rect(8, 8, 8, 8, 1, struct.pack(">HH", 0, 0)))),
        "hextile_32x32": client_msg_reader(2, 64, 32, update(rect(0, 0, 32, 32, 5, hextile_tiles()))),
        "cursor_size_lastrect": client_msg_reader(
            2, 64, 32, update(rect(1, 1, 3, 2, -239, bytes(24) + bytes([0xE0, 0xA0])), rect(0, 0, 80, 40, -223),
                              rect(0, 0, 0, 0, -224), count=0xFFFF)),
        "format_then_update": client_msg_reader(
            2, 64, 32, struct.pack(">B3x", 10) + RGB565, update(rect(0, 0, 2, 1, 0, bytes(4)))),
        "split_update": client_msg_reader(
            0, 16, 16, update(rect(0, 0, 1, 1, 0, b"\x07"), count=2), rect(1, 1, 1, 1, 2, rre(1, 3, []))),
        "messages": client_msg_reader(
            2, 8, 8, struct.pack(">BxHH", 1, 0, 1) + struct.pack(">HHH", 1, 2, 3) + bytes([2]) +
            struct.pack(">B3xI", 3, 4) + b"clip"),
    },
    "fuzz_smsg_reader": {
        "every_message": bytes([1]) + rfb_chunks(
            bytes([0]),
            struct.pack(">B3x", 0) + RGB565 + struct.pack(">BxHiii", 2, 3, 5, 1, -239) +
            struct.pack(">BBHHHH", 3, 1, 0, 0, 640, 480) + struct.pack(">BBxxI", 4, 1, 0xFF0D) +
            struct.pack(">BBHH", 5, 1, 10, 20) + struct.pack(">B3xI", 6, 5) + b"hello"),
        "cut_text_too_long": bytes([0]) + rfb_chunks(struct.pack(">B3xI", 6, 0x40001) + b"x" * 100),
        "bad_format": bytes([0]) + rfb_chunks(struct.pack(">B3x", 0) +
                                              pixel_format(32, 24, 0, 1, (0, 255, 255), (16, 8, 0))),
    },
    # Settings bytes (accept flags, share mode, CopyRect, cursor, desktop size; encoding and
    # quality), then the viewer's chunks: version, security type, ClientInit, messages.
    "fuzz_host_connection": {
        "raw_input": host_connection(0x07, 0 | 3 << 3, *HOST_HANDSHAKE, HOST_MESSAGES),
        "video_key_frame": host_connection(0x00, 5 | 3 << 3, *HOST_HANDSHAKE, fbu_request(0, 0, 0, 96, 64),
                                           fbu_request(1, 0, 0, 96, 64), fbu_request(0, 0, 0, 96, 64)),
        "tight_mode3": host_connection(0x02 | 3 << 3 | 1 << 6, 3 | 1 << 3, *HOST_HANDSHAKE,
                                       fbu_request(0, 0, 0, 96, 64) + struct.pack(">BBHH", 5, 1, 90, 60),
                                       fbu_request(1, 60000, 0, 100, 100)),
        "zrle_low_format": host_connection(0x20, 4 | 1 << 3, *HOST_HANDSHAKE,
                                           struct.pack(">B3x", 0) + RGB565 + fbu_request(0, 0, 0, 5000, 5000)),
        "version_3_3": host_connection(0x00, 2 | 2 << 3, b"RFB 003.003\n", bytes([1]), fbu_request(0, 0, 0, 96, 64)),
        "version_4_0": host_connection(0x00, 0, b"RFB 004.000\n"),
        "bad_security": host_connection(0x00, 0, b"RFB 003.008\n", bytes([2])),
        "split_messages": host_connection(0x07, 1 << 3, *HOST_HANDSHAKE, HOST_MESSAGES[:7], HOST_MESSAGES[7:]),
    },
    # Settings bytes (the target lays the handshake, allow flags, bump scroll, zoom; the parent
    # view's size, a view rectangle, a refusing parent), then the sharer's chunks.
    "fuzz_view_connection": {
        "own_handshake_raw": view_connection(
            0x1E, 0, *VIEW_HANDSHAKE, server_init(64, 32, RGB888, b"desk"),
            update(rect(0, 0, 2, 2, 0, bytes(range(16))), rect(8, 8, 4, 4, 1, struct.pack(">HH", 0, 0)))),
        "version_3_3": view_connection(0x02, 1, b"RFB 003.003\n", struct.pack(">I", 1),
                                       server_init(32, 32, RGB565, b"old"), update(rect(1, 1, 1, 1, 0, bytes(2)))),
        "security_refused": view_connection(0x00, 0, b"RFB 003.008\n", bytes([0]) + struct.pack(">I", 6) + b"denied"),
        "result_failed": view_connection(0x00, 0, b"RFB 003.008\n", bytes([1, 1]),
                                         struct.pack(">II", 1, 4) + b"nope"),
        "laid_hextile_zrle": view_connection(
            0x5F, 4, update(rect(0, 0, 32, 32, 5, hextile_tiles())),
            update(rect(32, 0, 8, 8, 16, zrle_payloads([bytes([1, 0x5A, 0x10, 0x20])])[0]))),
        "colour_map_and_format": view_connection(
            0x01, 1, struct.pack(">B3x", 10) + pixel_format(8, 8, 0, 0, (0, 0, 0), (0, 0, 0)),
            struct.pack(">BxHH", 1, 0, 2) + struct.pack(">HHHHHH", 65535, 0, 0, 0, 65535, 0),
            update(rect(0, 0, 2, 1, 0, bytes([0, 1]))),
            struct.pack(">BxHH", 1, 250, 10) + bytes(60)),
        "cursor_size_cut": view_connection(
            0x9F, 2, update(rect(1, 1, 3, 2, -239, bytes(24) + bytes([0xE0, 0xA0])), rect(0, 0, 120, 40, -223)),
            update(rect(100, 30, 2, 2, 0, bytes(16))), bytes([2]) + struct.pack(">B3xI", 3, 4) + b"clip"),
        "split_and_stalled": view_connection(
            0x03, 8, update(rect(0, 0, 1, 1, 0, bytes(4)), count=2), rect(1, 1, 1, 1, 2, rre(4, 3, [])),
            b"", b"", b"", update(rect(90, 60, 6, 4, 0, bytes(96)))),
    },
    "fuzz_rfb_decoders": {
        "raw_4x2": decoder_input(0, 2, 4, 2, 0, 0, 0, 0, bytes(range(32))),
        "raw_short": decoder_input(0, 1, 4, 4, 10, 10, 2, 8, bytes(range(32))),
        "rre_8bpp": decoder_input(1, 0, 16, 16, 3, 3, 0, 0, rre(1, 5, [(9, 0, 0, 4, 4), (7, 10, 10, 100, 100)])),
        "rre_long_length": decoder_input(1, 2, 8, 8, 0, 0, 1, 200, rre(4, 0, [(1, 1, 1, 1, 1)])),
        "hextile_32bpp": decoder_input(2, 2, 32, 32, 0, 0, 0, 0, hextile_tiles()),
        "hextile_narrow": decoder_input(2, 0, 4, 20, 0, 0, 0, 0,
                                        bytes([14, 1, 2, 1, 0xFF, 0xFF, 8, 2, 0x00, 0xF0, 0x33, 0x11])),
    },
    "fuzz_rfb_stream_decoders": {
        # ZRLE at 8 bpp: a solid 8 x 8, a packed palette, then a plain run-length tile, one stream.
        "zrle_three_tiles": stream_input(0, 0, [(8, 8, 0, 0), (4, 2, 8, 0), (16, 1, 0, 8)], zrle_payloads([
            bytes([1, 0x5A]),
            bytes([2, 1, 2, 0b10100000, 0b01010000]),
            bytes([0x80, 7, 15]),
        ])),
        # ZRLE at 32 bpp (24A): raw cpixels and a palette run.
        "zrle_24a": stream_input(0, 2, [(2, 2, 0, 0), (8, 1, 2, 0)], zrle_payloads([
            bytes([0]) + bytes(range(12)),
            bytes([0x82, 1, 2, 3, 4, 5, 6, 0x80, 2, 1, 0x81, 1]),
        ])),
        # Tight in 24-bit mode: a fill, a bitmap under 12 bytes, full colour on stream 0, and a
        # rectangle that resets stream 0 first.
        "tight_forms": stream_input(1, 2, [(3, 3, 0, 0), (8, 2, 4, 0), (8, 2, 0, 4), (8, 2, 0, 8)], [
            bytes([0x80, 255, 0, 0]),
            bytes([0x50, 1, 1, 0, 0, 0, 9, 9, 9, 0xF0, 0x0F]),
            tight_basic(0x00, zlib_stream([bytes(range(48))])[0]),
            tight_basic(0x01, zlib_stream([bytes(range(48, 96))])[0]),
        ]),
        # Tight at 16 bpp: indexed on stream 2, gradient on stream 3.
        "tight_16bpp": stream_input(1, 1, [(8, 4, 0, 0), (8, 4, 0, 4)], [
            bytes([0x60, 1, 3]) + bytes(range(8)) + compact(zlib_stream([bytes([i % 4 for i in range(32)])])[0]),
            tight_basic(0x70, zlib_stream([bytes(range(64))])[0], bytes([2])),
        ]),
        # Video: lengths of 0 and 1, and a frame that is not H.264.
        "video_small": stream_input(2, 2, [(16, 16, 0, 0), (16, 16, 0, 0), (16, 16, 0, 0)], [
            struct.pack(">I", 0), struct.pack(">IB", 1, 0x31), struct.pack(">IB", 5, 0x31) + bytes([0, 0, 0, 1]),
        ]),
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
