"""Seeds of fuzz_video_decode (make_corpus.py writes them): a selector byte, then records of
[u16 LE length][frame]. H.264 seeds are access units of a short stream that ffmpeg's libx264 encoder makes
(skipped when ffmpeg is missing); WMV9 seeds are hand-made frames: marker "I", i32 LE length,
private data (a WMV3 sequence header), frame bytes; or another marker and frame bytes."""
import os
import shutil
import struct
import subprocess
import tempfile

# WMV3 main-profile sequence header (STRUCT_C), and one with the forbidden RES_TRANSTAB bit.
WMV3_HEADER = bytes([0x4F, 0xF9, 0x08, 0x01])
WMV3_BAD = bytes([0x4F, 0xF9, 0x0C, 0x01])


def record(frame):
    return struct.pack("<H", len(frame)) + frame


def wmv9(private, body):
    return b"I" + struct.pack("<i", len(private)) + private + body


def access_units(stream):
    """Cuts Annex B into access units at each slice with first_mb_in_slice 0 (the top bit of
    the byte after its NAL header) and at parameter sets that follow a slice."""
    starts = []
    i = 0
    while True:
        i = stream.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    units, current, slice_seen = [], b"", False
    for k, s in enumerate(starts):
        end = starts[k + 1] - 3 if k + 1 < len(starts) else len(stream)
        nal = stream[s:end].rstrip(b"\x00")
        if not nal:
            continue
        kind = nal[0] & 0x1F
        first = kind in (1, 5) and len(nal) > 1 and nal[1] & 0x80
        if current and slice_seen and (kind in (6, 7, 8, 9) or first):
            units.append(current)
            current, slice_seen = b"", False
        current += b"\x00\x00\x00\x01" + nal
        slice_seen = slice_seen or kind in (1, 5)
    if current:
        units.append(current)
    return units


def h264_units(size):
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        return []
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "s.h264")
        subprocess.run([ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=%s:rate=15" % size, "-frames:v", "4", "-c:v", "libx264",
                        "-preset", "ultrafast", "-tune", "zerolatency", "-f", "h264", path], check=True)
        with open(path, "rb") as f:
            return access_units(f.read())


def seeds():
    seeds = {
        "wmv9_open": b"\x01" + record(wmv9(WMV3_HEADER, b"\x5a" * 24)) + record(b"P" + b"\x11" * 16),
        "wmv9_no_private_first": b"\x01" + record(b"P" + b"\x5a" * 8) + record(wmv9(WMV3_HEADER, b"\x00" * 8)),
        "wmv9_changed": b"\x05" + record(wmv9(WMV3_HEADER, b"\x33" * 8)) + record(wmv9(b"\x47\xf9\x08\x01", b"\x33" * 8)),
        "wmv9_bad_header": b"\x01" + record(wmv9(WMV3_BAD, b"\x00" * 8)) + record(wmv9(WMV3_HEADER, b"")),
        "wmv9_lengths": b"\x03" + record(b"I" + struct.pack("<i", 17) + b"\x00" * 17)
        + record(b"I" + struct.pack("<i", -1)) + record(b"I\x10\x00\x00\x00" + b"\x00" * 4),
    }
    small = h264_units("176x144")
    if small:
        seeds["h264_stream"] = b"\x00" + b"".join(record(u) for u in small)
        seeds["h264_rgb"] = b"\x02" + b"".join(record(u) for u in small)
        seeds["h264_tight_destination"] = b"\xfc" + b"".join(record(u) for u in small)
    large = h264_units("352x288")
    if large:
        seeds["h264_larger_than_destination"] = b"\x00" + record(large[0]) + b"".join(record(u) for u in small[1:])
    return seeds

