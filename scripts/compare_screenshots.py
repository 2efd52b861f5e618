#!/usr/bin/python3
"""Compares two folders of PNG screenshots pixel by pixel.

Every PNG under BEFORE (searched recursively) is compared with the file of the same relative
path under AFTER. Two kinds of mask keep out what differs from run to run of one build:
  - the tables below: regions named by hand, MASKS and E2E_MASKS (a clock, a file name with the
    time in it) and VIDEOS (the end-to-end shots' camera pictures) less the windows over them
    (KEEP); the E2E tables hold only for pictures of the end-to-end display's size;
  - with --noise DIR (repeatable): another run of the build that made BEFORE. The pixels where
    BEFORE and DIR differ are volatile (moving camera video, a speaking indicator, a spinner);
    each is grown to its whole block of --block pixels square, and the gaps between such blocks
    closed, so that the pixels of a moving picture that happened to match in the runs are masked
    too. Two runs alike say nothing of a third where a picture is taken at an uncertain moment
    (a video that may have come or not): such regions belong in VIDEOS.
Outside the masks the two pictures must be identical. One line per file says what share of it
is masked and, where anything differs outside the masks, how many pixels and their bounding
box; a file masked beyond --max-masked counts as differing (a mask that covers the window
proves nothing). Exits 1 when any file differs (or is missing in AFTER), 0 when all agree.

Pixels are read through ImageMagick (`convert`), as 8-bit RGBA.

usage: compare_screenshots.py [--list-masks] [--noise DIR]... [--block N] [--max-masked F]
                              [--show DIR] [--all] BEFORE AFTER

The end-to-end screenshots (build/screenshots/e2e/ of a tree, written by `ctest -L e2e`) of
one commit against another, two runs of the first giving the noise:
  scripts/e2e_screenshots_before_after.py BEFORE_COMMIT
which builds BEFORE_COMMIT in a worktree of its own, runs the e2e entries there twice and in
this tree once, and calls this script as
  compare_screenshots.py --noise RUN2 --show DIFFS RUN1 AFTER
"""
import argparse
import fnmatch
import os
import subprocess
import sys

import numpy as np

# (patterns of the relative path, (x, y, width, height) or None for the whole picture, why).
# Negative x or y count from the right or bottom edge.
MASKS = [
    # The notice of a saved whiteboard names the file, whose name carries the local date and time.
    (["*whiteboard_saved.png"], (330, 112, 180, 18), "saved whiteboard's file name"),
    # The documents page shows when each file was uploaded, down to the second.
    (["*whole-?-documents.png"], (1260, 318, 200, 20), "upload time of the document"),
]

# The tables below hold for the end-to-end shots only (tests/e2e: the whole display, of this
# size), whose names other folders' pictures may share.
E2E_SIZE = (1600, 900)
E2E_MASKS = [
    # The chat window's first two lines end in the time they were said.
    (["*chat*"], (596, 266, 150, 22), "time of the first chat line"),
    (["*chat*"], (596, 314, 150, 22), "time of the second chat line"),
    # The text cursor of the chat's input blinks.
    (["*chat*"], (484, 596, 6, 24), "the chat input's text cursor"),
    # The upload box shows the path of the file, in the test's temporary folder of a random name,
    # and when the files there were written.
    (["whole-a-upload-dialog.png"], (1160, 228, 112, 16), "the temporary folder's name"),
    (["whole-a-upload-dialog.png"], (1486, 276, 114, 36), "the files' times"),
    # The spinner of a meeting waiting for its service turns.
    (["reconnect-kept-waiting.png"], (766, 416, 68, 68), "the waiting spinner"),
]

# The end-to-end shots show the synthetic cameras' moving pictures: which frame is on the
# screen at the shot, and whether the first one has come yet, differs from run to run, also
# where a few runs of one build happened to agree. The standing meeting's guest fills the
# meeting window's video pane ...
VIDEOS = [
    (["first-pictures-*", "join-guest-*", "join-chat.png", "join-participants.png", "join-leave-question.png",
      "start-guest-*", "start-chat.png", "start-participants.png", "start-leave-question.png",
      "reconnect-joined-*", "reconnect-kept-back.png", "reconnect-kept-guest-*", "reconnect-lost-box.png",
      "reconnect-lost-still.png", "package-meeting.png"], (351, 163, 898, 550), "the guest's video"),
    # ... with two programs the other's picture lies at the pane's top (its top rows, the
    # frame's marker strip, span the pane when it is the only one), the small ones in the row
    # under it ...
    (["*-sees-*", "*-chat-*", "*-participants.png", "*-leave-question.png", "whole-b-camera-*", "whole-b-row-a-*"],
     (526, 163, 548, 413), "the other's video"),
    (["*-sees-*", "*-after-b-left.png", "*-chat-*", "*-end-question.png", "*-participants*", "*-leave-question.png",
      "whole-b-camera-*", "whole-b-row-a-*"], (351, 163, 817, 62), "the top rows of the large video"),
    (["*-sees-*", "*-after-b-left.png", "*-chat-*", "*-end-question.png", "*-participants*", "*-leave-question.png",
      "whole-b-camera-*", "whole-b-row-a-*", "whole-b-board-*"], (351, 576, 898, 137), "the row of small videos"),
    # ... beside the whiteboard and the shared screen, one small picture; and the shared screen
    # as it is received is a lossy picture that the next updates refine.
    (["start-board.png", "whole-a-board-*", "whole-a-screen-shared.png"], (101, 225, 198, 161),
     "the video beside the board"),
    (["whole-b-screen-seen.png"], (505, 242, 628, 471), "the shared screen as received"),
]

# Windows over the videos, compared in spite of VIDEOS (not of MASKS or --noise).
KEEP = [
    (["*leave-question.png", "reconnect-lost-box.png", "reconnect-lost-still.png"], (621, 351, 358, 197),
     "the question box"),
    (["*chat*"], (481, 225, 298, 480), "the chat window"),
    (["*participants.png", "whole-b-row-a-*"], (881, 226, 298, 479), "the participants window"),
]


def matching(table, rel):
    """The entries of `table` whose patterns match the relative path or the file's name."""
    names = (rel, os.path.basename(rel))
    return [(region, why) for patterns, region, why in table
            if any(fnmatch.fnmatch(name, pattern) for pattern in patterns for name in names)]


def read_rgba(path):
    """The picture at `path` as an array of height x width x 4 bytes."""
    size = subprocess.run(["identify", "-format", "%w %h\n", path], capture_output=True,
                          text=True, check=True, timeout=60).stdout.split("\n")[0].split()
    width, height = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"],
                          capture_output=True, check=True, timeout=60).stdout
    if len(data) != width * height * 4:
        raise ValueError(f"{path}: {len(data)} bytes for {width}x{height}")
    return np.frombuffer(data, dtype=np.uint8).reshape(height, width, 4)


def write_rgba(path, pixels):
    height, width = pixels.shape[:2]
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgba:-", path],
                   input=pixels.tobytes(), check=True, timeout=60)


def region_mask(height, width, regions):
    """True where one of the table's regions lies."""
    mask = np.zeros((height, width), dtype=bool)
    for region in regions:
        if region is None:
            mask[:, :] = True
            continue
        x, y, w, h = region
        x = x + width if x < 0 else x
        y = y + height if y < 0 else y
        mask[max(0, y):max(0, y + h), max(0, x):max(0, x + w)] = True
    return mask


def changed(a, b):
    return (a != b).any(axis=2)


def shifted_any(cells, rows, cols):
    """True where a cell within `rows` up or down and `cols` left or right is True."""
    out = np.zeros_like(cells)
    height, width = cells.shape
    for dr in range(-rows, rows + 1):
        for dc in range(-cols, cols + 1):
            out[max(0, dr):height + min(0, dr), max(0, dc):width + min(0, dc)] |= \
                cells[max(0, -dr):height + min(0, -dr), max(0, -dc):width + min(0, -dc)]
    return out


def close_gaps(cells, rows, cols):
    """The gaps of up to 2*rows cells down and 2*cols across between True cells filled (a
    closing): the bits of a moving picture that happened to match between the runs lie between
    those that did not. Nothing grows outwards."""
    padded = np.pad(cells, ((rows, rows), (cols, cols)))
    grown = shifted_any(padded, rows, cols)
    closed = ~shifted_any(~grown, rows, cols)
    return closed[rows:rows + cells.shape[0], cols:cols + cells.shape[1]] | cells


def grow_to_blocks(mask, block):
    """Every block x block square that holds a True pixel, all True, and the gaps between such
    squares closed (close_gaps)."""
    height, width = mask.shape
    rows, cols = -(-height // block), -(-width // block)
    padded = np.zeros((rows * block, cols * block), dtype=bool)
    padded[:height, :width] = mask
    blocks = close_gaps(padded.reshape(rows, block, cols, block).any(axis=(1, 3)), 1, 5)
    return np.repeat(np.repeat(blocks, block, axis=0), block, axis=1)[:height, :width]


def shown(after, masked, differing):
    """AFTER darkened, its masked pixels in light grey and the differences outside them in red:
    a red the pictures' own reds (a video's colour bars) cannot be taken for."""
    out = after.copy()
    out[..., :3] //= 3
    grey = (after[..., :3].astype(np.uint16).sum(axis=2) // 12 + 128).astype(np.uint8)
    for channel in range(3):
        out[..., channel][masked] = grey[masked]
    out[differing] = (255, 0, 0, 255)
    out[..., 3] = 255
    return out


def bounding_box(mask):
    ys, xs = np.nonzero(mask)
    return f"{xs.min()},{ys.min()} {xs.max() - xs.min() + 1}x{ys.max() - ys.min() + 1}"


def compare(rel, before_dir, after_dir, noise_dirs, args):
    """(differs, masked share or None, the line to print or None)."""
    other = os.path.join(after_dir, rel)
    if not os.path.isfile(other):
        return True, None, f"{rel}: missing in {after_dir}"
    a = read_rgba(os.path.join(before_dir, rel))
    b = read_rgba(other)
    if a.shape != b.shape:
        return True, None, f"{rel}: size {a.shape[1]}x{a.shape[0]} before, {b.shape[1]}x{b.shape[0]} after"
    height, width = a.shape[:2]
    masks, videos, keep = matching(MASKS, rel), [], []
    if (width, height) == E2E_SIZE:
        masks, videos, keep = masks + matching(E2E_MASKS, rel), matching(VIDEOS, rel), matching(KEEP, rel)
    table = region_mask(height, width, [r for r, _ in videos])
    table &= ~region_mask(height, width, [r for r, _ in keep])
    table |= region_mask(height, width, [r for r, _ in masks])
    noise = np.zeros((height, width), dtype=bool)
    notes = []
    for folder in noise_dirs:
        path = os.path.join(folder, rel)
        if not os.path.isfile(path):
            notes.append(f"not in {folder}")
            continue
        n = read_rgba(path)
        if n.shape != a.shape:
            notes.append(f"size {n.shape[1]}x{n.shape[0]} in {folder}")
            continue
        noise |= changed(a, n)
    noise = grow_to_blocks(noise, args.block)
    masked = table | noise
    differing = changed(a, b) & ~masked
    share = masked.mean()
    line = f"{rel}: masked {100 * share:.1f}%"
    if noise_dirs:
        line += f" (table {100 * table.mean():.1f}%, noise {100 * noise.mean():.1f}%)"
    if notes:
        line += " [" + "; ".join(notes) + "]"
    count = int(differing.sum())
    too_much = share > args.max_masked
    if count:
        line += f", {count} changed pixel(s) outside, in {bounding_box(differing)}"
    elif too_much:
        line += f", more than {100 * args.max_masked:.0f}%: nothing left to judge"
    else:
        line += ", identical outside"
    if args.show and (count or share):
        os.makedirs(os.path.join(args.show, os.path.dirname(rel)), exist_ok=True)
        write_rgba(os.path.join(args.show, rel), shown(b, masked, differing))
    differs = bool(count) or too_much
    return differs, share, line if (differs or args.all or share) else None


def pngs(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith(".png"):
                yield os.path.relpath(os.path.join(root, name), folder)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     epilog="\n".join(__doc__.splitlines()[2:]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list-masks", action="store_true", help="print the mask table and stop")
    parser.add_argument("--noise", action="append", default=[], metavar="DIR",
                        help="another run of BEFORE's build: where it differs from BEFORE is masked")
    parser.add_argument("--block", type=int, default=16,
                        help="side of the square a volatile pixel masks whole (default 16)")
    parser.add_argument("--max-masked", type=float, default=0.5, metavar="F",
                        help="share of a picture above which its masks leave too little (default 0.5)")
    parser.add_argument("--show", metavar="DIR",
                        help="write AFTER's pictures with masks in grey, differences in red, to DIR")
    parser.add_argument("--all", action="store_true", help="a line also for every unmasked identical file")
    parser.add_argument("before", nargs="?")
    parser.add_argument("after", nargs="?")
    args = parser.parse_args(argv)
    if args.list_masks:
        for title, table in (("masked", MASKS), ("masked e2e", E2E_MASKS), ("video e2e", VIDEOS), ("kept e2e", KEEP)):
            for patterns, region, why in table:
                print(f"{title}\t{' '.join(patterns)}\t{region if region else 'whole picture'}\t{why}")
        return 0
    if not args.before or not args.after:
        parser.error("BEFORE and AFTER are needed")
    if not 0 < args.max_masked <= 1 or args.block < 1:
        parser.error("--max-masked must be above 0 and at most 1, --block at least 1")
    for folder in [args.before, args.after] + args.noise:
        if not os.path.isdir(folder):
            print(f"{folder}: not a folder", file=sys.stderr)
            return 2
    names = sorted(pngs(args.before))
    differing = 0
    shares = []
    for rel in names:
        differs, share, line = compare(rel, args.before, args.after, args.noise, args)
        differing += differs
        if line:
            print(line)
        if share:
            shares.append(100 * share)
    for rel in sorted(set(pngs(args.after)) - set(names)):
        print(f"{rel}: only in {args.after}")
    summary = f"{len(names)} compared, {len(names) - differing} identical outside masks, {differing} differ"
    if shares:
        summary += (f"; {len(shares)} with a mask, masked share median {sorted(shares)[len(shares) // 2]:.1f}%,"
                    f" largest {max(shares):.1f}%")
    print(summary)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
