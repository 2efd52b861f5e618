#!/usr/bin/python3
"""Times python3-zfec's C core on the benchmark's own data, for bench_fec.

  zfec_bench.py DATA K MAXR L
DATA holds K data frames of L bytes. Encoding makes the MAXR repair frames; decoding
rebuilds the first MAXR data frames from the remaining data and the repair frames (the same
loss as the benchmark's). Each is repeated for about half a second; one JSON line gives the
data rate in MB/s (K x L bytes per group).
"""
import json
import sys
import time

import zfec


def rate(fn, group_bytes):
    n = 0
    start = time.perf_counter()
    while True:
        for _ in range(64):
            fn()
        n += 64
        elapsed = time.perf_counter() - start
        if elapsed >= 0.5:
            return group_bytes * n / elapsed / 1e6


def main(argv):
    path, k, max_r, length = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    with open(path, "rb") as f:
        raw = f.read()
    data = tuple(raw[i * length:(i + 1) * length] for i in range(k))
    m = k + max_r
    encoder = zfec.Encoder(k, m)
    wanted = tuple(range(k, m))
    repairs = encoder.encode(data, wanted)
    received = tuple(data[max_r:]) + tuple(repairs)
    numbers = tuple(range(max_r, k)) + wanted
    decoder = zfec.Decoder(k, m)
    rebuilt = decoder.decode(received, numbers)
    if [bytes(b) for b in rebuilt] != list(data):
        print(json.dumps({"error": "zfec did not rebuild the data"}))
        return 1
    group = k * length
    print(json.dumps({
        "encode_mbps": rate(lambda: encoder.encode(data, wanted), group),
        "decode_mbps": rate(lambda: decoder.decode(received, numbers), group),
    }))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
