#!/usr/bin/python3
"""Seeds of the file-transfer fuzz targets: fuzz_file_msg (runs of u16-length-prefixed
payloads) and fuzz_file_unpack (gzip streams and broken ones).

Payloads are the file-transfer messages the server sends, little-endian, texts counted with
a u16 length that includes their zero byte.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402


def text(s):
    raw = s if isinstance(s, bytes) else s.encode("utf-8")
    return struct.pack("<H", len(raw) + 1) + raw + b"\0"


def run(*payloads):
    return b"".join(struct.pack("<H", len(p)) + p for p in payloads)


def recv_rep(result, index, name, size=1000, compressed=0):
    return struct.pack("<HHHIIIBB", 0x1415, result, index, 1000 + index, 77, size, compressed, 0) + text(name)


def gz(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, 31)
    return c.compress(data) + c.flush()


def main():
    out = corpus_util.out_dir(__file__)
    msgs = {
        "login": run(struct.pack("<HH", 0x1410, 0) + text("http://files/x"),
                     struct.pack("<HHIH", 0x1411, 0, 5000, 2) + text("http://files/y")),
        "replies": run(struct.pack("<HHHII", 0x1414, 0, 0, 1001, 5), recv_rep(0, 0, "dir/a.txt"),
                       recv_rep(8199, 1, "b")),
        "names": run(recv_rep(0, 0, "../x"), recv_rep(0, 1, "/abs"), recv_rep(0, 2, b"a\x01b"),
                     recv_rep(0, 3, b"a\0b"), recv_rep(0, 4, "n" * 300), recv_rep(0, 5, b"\xff\xfe")),
        "data": run(struct.pack("<HII", 0x1422, 1001, 0), struct.pack("<HIII", 0x1425, 1001, 0, 4) + b"abcd",
                    struct.pack("<HI", 0x1423, 1001), struct.pack("<HI", 0x1424, 1001), struct.pack("<HH", 0x1402, 0)),
        "lengths": run(struct.pack("<HHH", 0x1410, 0, 0), struct.pack("<HIII", 0x1425, 1, 0, 5) + b"abcd",
                       b"\x02\x14\x00"),
    }
    body = bytes(range(256)) * 64
    streams = {
        "text": gz(b"hello, file server\n" * 100),
        "binary": gz(body, 1),
        "empty": gz(b""),
        "zeros": gz(b"\0" * (2 << 20)),
        "cut": gz(body)[:-9],
        "two": gz(b"first") + gz(b"second"),
        "plain": b"not a gzip stream",
    }
    corpus_util.write_corpus(out, "fuzz_file_msg", msgs)
    corpus_util.write_corpus(out, "fuzz_file_unpack", streams)
    return 0


if __name__ == "__main__":
    sys.exit(main())
