"""Seeds of fuzz_encoded_audio_source (make_corpus.py writes them): records of
[u16 LE length][packet] or [u16 0x8000 | n] for n + 1 reads of 10 ms. Packets: codec byte, duration byte, u32 LE stamp,
whole frames; AMR-WB storage frames start with (mode << 3) | 4."""
import struct

FRAME = {8: (0, 18), 9: (2, 33), 10: (5, 47), 11: (8, 61), 5: (None, 30)}


def frame(codec, fill):
    mode, size = FRAME[codec]
    head = bytes([(mode << 3) | 4]) if mode is not None else b""
    return head + bytes([fill & 0xFF]) * (size - len(head))


def packet(codec, frames, stamp, fill=0x55):
    body = b"".join(frame(codec, fill + i) for i in range(frames))
    return struct.pack("<BBI", codec, 20 * frames, stamp) + body


def record(p):
    return struct.pack("<H", len(p)) + p


def reads(n):
    return struct.pack("<H", 0x8000 | (n - 1))


def seeds():
    seeds = {
        "steady9": b"".join(record(packet(9, 2, 40 * i)) + reads(4) for i in range(8)),
        "switch9to11": record(packet(9, 2, 0)) + record(packet(9, 2, 40)) + record(packet(11, 2, 80)) + reads(12),
        "twelve_frames": record(packet(10, 12, 0)) + reads(16) + reads(16),
        "g7221": b"".join(record(packet(5, 2, 40 * i)) for i in range(4)) + reads(8),
        "short": record(b"\x09\x14" + b"\x00" * 5) + record(packet(9, 1, 0)[:7]) + reads(2),
        "forged_header": record(struct.pack("<BBI", 9, 40, 0) + b"\x44" + b"\x00" * 32 + b"\x7c" + b"\x00" * 32) + reads(8),
    }
    return seeds

