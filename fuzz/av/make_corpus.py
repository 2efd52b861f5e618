#!/usr/bin/python3
"""Seeds of the QoS fuzz targets, from the wire layouts (struct only):
  fuzz_avqos_msg        data units, states, window sizes, and their near misses
  fuzz_frame_un_packet  frames of whole and cut samples
  fuzz_fec_decoder      FEC frames of two groups with interleaved repair frames

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402


def write(seeds, name, data):
    seeds[name] = data


def unit(k, r, seq, frames):
    count = len(frames)
    head = 1 | count << 4 | (max(k, 1) - 1) << 8 | (max(r, 1) - 1) << 12
    return struct.pack("<HH", head, seq) + b"".join(frames)


def fec_header(seq, last, index):
    return struct.pack("<H", (seq & 0x3FF) | (0x400 if last else 0) | index << 11)


def main():
    msg = {}
    write(msg, "unit_one_frame", unit(8, 2, 7, [fec_header(0, False, 0) + bytes(range(40))]))
    write(msg, "unit_two_frames", unit(4, 1, 8, [fec_header(1, False, 4) + b"\x11" * 30,
                                                 fec_header(2, False, 0) + b"\x22" * 30]))
    write(msg, "unit_header_only", unit(8, 2, 9, []))
    write(msg, "state", struct.pack("<8BHHH", 2, 10, 2, 1, 0, 20, 3, 0, 2, 300, 17))
    write(msg, "state_short", struct.pack("<8BHH", 2, 10, 2, 1, 0, 20, 3, 0, 2, 300)[:13])
    write(msg, "window", struct.pack("<BHHH", 0x13, 7, 1280, 720))
    write(msg, "window_bad_length", struct.pack("<BHHH", 0x13, 9, 1280, 720))

    frames = {}
    sample = bytes(range(256)) * 2
    first = struct.pack("<BBHI", 1, 0, 8 + 100, len(sample)) + sample[:100]
    cont = struct.pack("<BBH", 3, 1, 4 + len(sample) - 100) + sample[100:]
    # First byte: frame length = 5 + 4 x value.
    write(frames, "key_then_continuation", bytes([250]) + (first + cont + b"\x04").ljust(1005, b"\0"))
    write(frames, "lost_continuation", bytes([60]) + (first + struct.pack("<BBH", 3, 3, 20) + bytes(16)).ljust(245, b"\0"))
    write(frames, "huge_sample", bytes([2]) + struct.pack("<BBHI", 1, 0, 9, 1 << 21) + b"\0")

    fec = {}
    k, max_r, length = 4, 4, 16
    body = bytes([k - 1, max_r, length - 1])
    for seq in (0, 1):
        for i in range(k):
            if seq == 1 and i < 2:
                body += fec_header(0, i == 1, k + i) + bytes([0x40 + i]) * length
            body += fec_header(seq, False, i) + bytes([seq * 16 + i]) * length
    write(fec, "two_groups", body)
    write(fec, "bad_index", bytes([3, 4, 15]) + fec_header(0, False, 31) + bytes(16))
    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_avqos_msg", msg)
    corpus_util.write_corpus(out, "fuzz_frame_un_packet", frames)
    corpus_util.write_corpus(out, "fuzz_fec_decoder", fec)
    # The audio play-out, video decoder and media transport targets keep their seeds in
    # modules of their own.
    import audio_packet_seeds
    import video_decode_seeds

    corpus_util.write_corpus(out, "fuzz_encoded_audio_source", audio_packet_seeds.seeds())
    corpus_util.write_corpus(out, "fuzz_video_decode", video_decode_seeds.seeds())
    import video_render_seeds

    corpus_util.write_corpus(out, "fuzz_video_render", video_render_seeds.seeds())
    import media_seeds

    command, channel = media_seeds.seeds()
    corpus_util.write_corpus(out, "fuzz_media_command", command)
    corpus_util.write_corpus(out, "fuzz_media_channel", channel)
    return 0


if __name__ == "__main__":
    sys.exit(main())
