#!/usr/bin/python3
"""Writes the seed corpora of the QoS fuzz targets, from the wire layouts (struct only):

  make_avqos_seeds.py OUTDIR
    OUTDIR/avqos_msg/         data units, states, window sizes, and their near misses
    OUTDIR/frame_un_packet/   frames of whole and cut samples
    OUTDIR/fec_decoder/       FEC frames of two groups with interleaved repair frames
Run a target with its folder: fuzz_avqos_msg OUTDIR/avqos_msg
"""
import os
import struct
import sys


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def unit(k, r, seq, frames):
    count = len(frames)
    head = 1 | count << 4 | (max(k, 1) - 1) << 8 | (max(r, 1) - 1) << 12
    return struct.pack("<HH", head, seq) + b"".join(frames)


def fec_header(seq, last, index):
    return struct.pack("<H", (seq & 0x3FF) | (0x400 if last else 0) | index << 11)


def main(out):
    msg = os.path.join(out, "avqos_msg")
    write(msg, "unit_one_frame", unit(8, 2, 7, [fec_header(0, False, 0) + bytes(range(40))]))
    write(msg, "unit_two_frames", unit(4, 1, 8, [fec_header(1, False, 4) + b"\x11" * 30,
                                                 fec_header(2, False, 0) + b"\x22" * 30]))
    write(msg, "unit_header_only", unit(8, 2, 9, []))
    write(msg, "state", struct.pack("<8BHHH", 2, 10, 2, 1, 0, 20, 3, 0, 2, 300, 17))
    write(msg, "state_short", struct.pack("<8BHH", 2, 10, 2, 1, 0, 20, 3, 0, 2, 300)[:13])
    write(msg, "window", struct.pack("<BHHH", 0x13, 7, 1280, 720))
    write(msg, "window_bad_length", struct.pack("<BHHH", 0x13, 9, 1280, 720))

    frames = os.path.join(out, "frame_un_packet")
    sample = bytes(range(256)) * 2
    first = struct.pack("<BBHI", 1, 0, 8 + 100, len(sample)) + sample[:100]
    cont = struct.pack("<BBH", 3, 1, 4 + len(sample) - 100) + sample[100:]
    # First byte: frame length = 5 + 4 x value.
    write(frames, "key_then_continuation", bytes([250]) + (first + cont + b"\x04").ljust(1005, b"\0"))
    write(frames, "lost_continuation", bytes([60]) + (first + struct.pack("<BBH", 3, 3, 20) + bytes(16)).ljust(245, b"\0"))
    write(frames, "huge_sample", bytes([2]) + struct.pack("<BBHI", 1, 0, 9, 1 << 21) + b"\0")

    fec = os.path.join(out, "fec_decoder")
    k, max_r, length = 4, 4, 16
    body = bytes([k - 1, max_r, length - 1])
    for seq in (0, 1):
        for i in range(k):
            if seq == 1 and i < 2:
                body += fec_header(0, i == 1, k + i) + bytes([0x40 + i]) * length
            body += fec_header(seq, False, i) + bytes([seq * 16 + i]) * length
    write(fec, "two_groups", body)
    write(fec, "bad_index", bytes([3, 4, 15]) + fec_header(0, False, 31) + bytes(16))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
