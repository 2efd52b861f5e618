#!/usr/bin/python3
"""Compares two folders of PNG screenshots pixel by pixel.

Every PNG under BEFORE (searched recursively) is compared with the file of the same relative
path under AFTER. Regions that show a time stamp (a clock, a duration) are masked by the table
MASKS below. Prints one line per differing file with its count of changed pixels (or why it
cannot be compared: missing, other size), then a summary; exits 1 when any file differs,
0 when all are identical.

Pixels are read through ImageMagick (`convert`, already a test dependency), as 8-bit RGBA.

usage: compare_screenshots.py [--list-masks] BEFORE AFTER
"""
import argparse
import fnmatch
import os
import subprocess
import sys

# (pattern of the relative path, (x, y, width, height) or None for the whole picture, why).
# Negative x or y count from the right or bottom edge. The end-to-end runs' meeting pictures
# also show the synthetic camera's moving video, which differs from run to run of one build:
# compare those runs with a second run of the same build to see what is noise.
MASKS = [
    # The notice of a saved whiteboard names the file, whose name carries the local date and time.
    ("*whiteboard_saved.png", (330, 112, 180, 18), "saved whiteboard's file name"),
    # The documents page shows when each file was uploaded, down to the second.
    ("*whole-?-documents.png", (1260, 318, 200, 20), "upload time of the document"),
]


def masks_for(rel):
    return [(region, why) for pattern, region, why in MASKS if fnmatch.fnmatch(rel, pattern)]


def read_rgba(path):
    """(width, height, bytes) of the picture at `path`."""
    size = subprocess.run(["identify", "-format", "%w %h\n", path], capture_output=True,
                          text=True, check=True, timeout=60).stdout.split("\n")[0].split()
    width, height = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"],
                          capture_output=True, check=True, timeout=60).stdout
    if len(data) != width * height * 4:
        raise ValueError(f"{path}: {len(data)} bytes for {width}x{height}")
    return width, height, data


def masked_rows(width, height, regions):
    """For each row, the list of [x0, x1) column ranges that are masked."""
    rows = [[] for _ in range(height)]
    for region in regions:
        if region is None:
            x, y, w, h = 0, 0, width, height
        else:
            x, y, w, h = region
            x = x + width if x < 0 else x
            y = y + height if y < 0 else y
        for row in range(max(0, y), min(height, y + h)):
            rows[row].append((max(0, x), min(width, x + w)))
    return rows


def changed_pixels(a, b, width, height, regions):
    rows = masked_rows(width, height, regions)
    stride = width * 4
    count = 0
    for row in range(height):
        ra = a[row * stride:(row + 1) * stride]
        rb = b[row * stride:(row + 1) * stride]
        if ra == rb:
            continue
        for x in range(width):
            if ra[x * 4:x * 4 + 4] != rb[x * 4:x * 4 + 4] and not any(
                    x0 <= x < x1 for x0, x1 in rows[row]):
                count += 1
    return count


def pngs(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith(".png"):
                yield os.path.relpath(os.path.join(root, name), folder)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list-masks", action="store_true", help="print the mask table and stop")
    parser.add_argument("before", nargs="?")
    parser.add_argument("after", nargs="?")
    args = parser.parse_args(argv)
    if args.list_masks:
        for pattern, region, why in MASKS:
            print(f"{pattern}\t{region if region else 'whole picture'}\t{why}")
        return 0
    if not args.before or not args.after:
        parser.error("BEFORE and AFTER are needed")
    for folder in (args.before, args.after):
        if not os.path.isdir(folder):
            print(f"{folder}: not a folder", file=sys.stderr)
            return 2
    names = sorted(pngs(args.before))
    differing = 0
    for rel in names:
        other = os.path.join(args.after, rel)
        if not os.path.isfile(other):
            print(f"{rel}: missing in {args.after}")
            differing += 1
            continue
        wa, ha, a = read_rgba(os.path.join(args.before, rel))
        wb, hb, b = read_rgba(other)
        if (wa, ha) != (wb, hb):
            print(f"{rel}: size {wa}x{ha} before, {wb}x{hb} after")
            differing += 1
            continue
        count = changed_pixels(a, b, wa, ha, [r for r, _ in masks_for(rel)])
        if count:
            print(f"{rel}: {count} changed pixel(s)")
            differing += 1
    for rel in sorted(set(pngs(args.after)) - set(names)):
        print(f"{rel}: only in {args.after}")
    print(f"{len(names)} compared, {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
