#!/usr/bin/python3
"""Python's zlib on the other end of the screen-sharing zlib streams.

usage: zlib_blocks.py MODE IN_FILE OUT_FILE

Both files hold records: a big-endian U32 length, then that many bytes.

Modes:
  inflate  Each record of IN_FILE is one flushed block of a single zlib stream; one
           decompressobj inflates them in order, and each block's output is one record of
           OUT_FILE. Exit status 2 when a block leaves input unconsumed or the stream ends.
  deflate  Each record of IN_FILE is plain data; one compressobj (level 6) compresses them in
           order with a Z_SYNC_FLUSH after each, and each block's output is one record.
"""
import struct
import sys
import zlib


def read_records(path):
    with open(path, "rb") as f:
        data = f.read()
    records, at = [], 0
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        at += 4
        records.append(data[at:at + length])
        at += length
    return records


def write_records(path, records):
    with open(path, "wb") as f:
        for r in records:
            f.write(struct.pack(">I", len(r)))
            f.write(r)


def main():
    mode, in_path, out_path = sys.argv[1:4]
    out = []
    if mode == "inflate":
        d = zlib.decompressobj()
        for block in read_records(in_path):
            out.append(d.decompress(block))
            if d.unconsumed_tail or d.eof:
                return 2
    elif mode == "deflate":
        c = zlib.compressobj(6)
        for block in read_records(in_path):
            out.append(c.compress(block) + c.flush(zlib.Z_SYNC_FLUSH))
    else:
        return 1
    write_records(out_path, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
