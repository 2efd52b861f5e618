"""Seeds of fuzz_video_render (make_corpus.py writes them): records of [u16 LE length][frame],
each frame a 7-byte header (codec type | 0x10 for a key frame, width / 8, height / 8, u32 LE
timestamp) and its payload. H.264 payloads are access units of a short stream that ffmpeg's
libx264 encoder makes (skipped when ffmpeg is missing); the others are hand-made headers."""
import struct

from video_decode_seeds import h264_units


def frame(codec, key, w8, h8, stamp, payload):
    header = struct.pack("<BBBI", codec | (0x10 if key else 0), w8, h8, stamp)
    body = header + payload
    return struct.pack("<H", len(body)) + body


def seeds():
    seeds = {
        "zero_size": frame(3, True, 0, 18, 100, b"\x00\x00\x00\x01\x65") + frame(3, True, 22, 0, 100, b"\x01"),
        "delta_first": frame(3, False, 22, 18, 100, b"\x00\x00\x00\x01\x41") + frame(3, True, 22, 18, 166, b""),
        "short": b"\x07\x00" + b"\x13\x16\x12\x00\x00\x00\x00" + b"\x08\x00" + b"\x13\x16\x12\x00\x00\x00\x00\x00",
        "largest": frame(3, True, 255, 255, 1, b"\x00\x00\x00\x01\x67\x42"),
        "other_codecs": frame(2, True, 22, 18, 1, b"I\x04\x00\x00\x00\x4f\xf9\x08\x01" + b"\x5a" * 16)
        + frame(6, True, 22, 18, 2, b"\x9d\x01\x2a" + b"\x00" * 12) + frame(15, True, 22, 18, 3, b"\x00"),
    }
    units = h264_units("176x144")
    if units:
        seeds["h264_stream"] = b"".join(frame(3, i == 0, 22, 18, 1000 + 66 * i, u) for i, u in enumerate(units))
        seeds["h264_size_change"] = frame(3, True, 22, 18, 1000, units[0]) + frame(3, False, 44, 36, 1066, units[1]) \
            + frame(3, True, 11, 9, 1132, units[0])
    return seeds
