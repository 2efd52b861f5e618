"""Writes the small pictures of the shell as PNG files: RGBA, 8 bits a channel, edges smoothed
by supersampling. Only the standard library is used (zlib and struct make the file)."""
import struct
import zlib


def render(size, sample, ss=4):
    """The rows of a size x size picture; sample(x, y) gives the colour at a point, None
    outside the shape."""
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type "none"
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(ss):
                for sx in range(ss):
                    colour = sample(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss)
                    if colour is None:
                        continue
                    cover += 1
                    for i in range(3):
                        acc[i] += colour[i]
            if cover:
                row += bytes(int(round(c / cover)) for c in acc)
            else:
                row += bytes(3)
            row.append(int(round(255 * cover / (ss * ss))))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, size, sample, ss=4):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = zlib.compress(render(size, sample, ss), 9)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
