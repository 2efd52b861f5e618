#!/usr/bin/python3
"""FEC oracle: Reed-Solomon frames made by Debian's python3-zfec, for the QoS layer's tests.

The QoS code is systematic over GF(2^8) with the field polynomial 0x11D: row 0 of the
generator is (1, 0, .., 0), row r is alpha^((r-1) j), and the top k x k part is inverted.
That is zfec's construction, so zfec's blocks are the expected frames.

  fec_oracle.py encode OUT SEED k:m:L [k:m:L ...]
      For every case: k data blocks of L random bytes (random.Random(SEED), in case order),
      then the m - k repair blocks zfec makes from them. OUT holds, per case, the header
      struct '<4sHHH' (b"FECO", k, m, L) and the m blocks in index order.
  fec_oracle.py selfcheck
      Builds the matrix in plain Python and compares every block of zfec.Encoder(k, m) for
      (4,6), (8,14), (12,21), (16,28), (16,32), (5,9); prints one JSON line and exits 0 when
      all agree.

Uses only Debian's python3 and python3-zfec.
"""
import json
import random
import struct
import sys

import zfec

POLY = 0x11D


def gf_tables():
    exp = [0] * 510
    log = [0] * 256
    x = 1
    for i in range(255):
        exp[i] = x
        log[x] = i
        x <<= 1
        if x & 0x100:
            x ^= POLY
    for i in range(255, 510):
        exp[i] = exp[i - 255]
    return exp, log


EXP, LOG = gf_tables()


def mul(a, b):
    if a == 0 or b == 0:
        return 0
    return EXP[LOG[a] + LOG[b]]


def inv(a):
    return EXP[255 - LOG[a]]


def invert(m):
    k = len(m)
    aug = [row[:] + [1 if i == j else 0 for j in range(k)] for i, row in enumerate(m)]
    for c in range(k):
        p = next(r for r in range(c, k) if aug[r][c])
        aug[c], aug[p] = aug[p], aug[c]
        s = inv(aug[c][c])
        aug[c] = [mul(s, v) for v in aug[c]]
        for r in range(k):
            if r != c and aug[r][c]:
                f = aug[r][c]
                aug[r] = [v ^ mul(f, w) for v, w in zip(aug[r], aug[c])]
    return [row[k:] for row in aug]


def generator(k, n):
    a = [[1] + [0] * (k - 1)] + [[EXP[((r - 1) * j) % 255] for j in range(k)] for r in range(1, n)]
    top = invert(a[:k])
    g = []
    for r in range(n):
        row = []
        for j in range(k):
            v = 0
            for i in range(k):
                v ^= mul(a[r][i], top[i][j])
            row.append(v)
        g.append(row)
    return g


def encode_plain(g, blocks, index):
    out = bytearray(len(blocks[0]))
    for j, b in enumerate(blocks):
        c = g[index][j]
        if c:
            for t, v in enumerate(b):
                out[t] ^= mul(c, v)
    return bytes(out)


def selfcheck():
    rng = random.Random(26)
    cases = [(4, 6), (8, 14), (12, 21), (16, 28), (16, 32), (5, 9)]
    mismatches = []
    for k, m in cases:
        g = generator(k, m)
        blocks = [rng.randbytes(64) for _ in range(k)]
        theirs = zfec.Encoder(k, m).encode(blocks)
        for i in range(m):
            if encode_plain(g, blocks, i) != bytes(theirs[i]):
                mismatches.append([k, m, i])
    print(json.dumps({"cases": len(cases), "mismatches": mismatches}))
    return 0 if not mismatches else 1


def encode(out_path, seed, specs):
    rng = random.Random(seed)
    with open(out_path, "wb") as out:
        for spec in specs:
            k, m, length = (int(v) for v in spec.split(":"))
            blocks = [rng.randbytes(length) for _ in range(k)]
            coded = zfec.Encoder(k, m).encode(blocks)
            out.write(struct.pack("<4sHHH", b"FECO", k, m, length))
            for b in coded:
                out.write(bytes(b))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "selfcheck":
        return selfcheck()
    if len(argv) >= 5 and argv[1] == "encode":
        return encode(argv[2], int(argv[3]), argv[4:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
