#!/usr/bin/python3
"""Seeds of fuzz_wav: RIFF WAVE files of 16-bit PCM at 16000 Hz mono, with and without extra
chunks, the extensible tag, other formats, a data chunk longer than the file, and cut files.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402


def wav(tag=1, channels=1, rate=16000, bits=16, samples=(0, 1, -1, 1000), extra=b"", claimed=None):
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    data = b"".join(struct.pack("<h", s) for s in samples)
    body = b"WAVE" + extra + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data) if claimed is None else claimed) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    seeds = {
        "plain": wav(),
        "list_chunk_odd": wav(extra=b"LIST" + struct.pack("<I", 3) + b"abc\0"),
        "extensible": wav(tag=0xFFFE),
        "stereo": wav(channels=2),
        "rate_8k": wav(rate=8000),
        "claims_more": wav(claimed=0xFFFFFFF0),
        "cut_in_format": wav()[:30],
        "no_data": wav()[:36],
    }
    corpus_util.write_corpus(corpus_util.out_dir(__file__), "fuzz_wav", seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
