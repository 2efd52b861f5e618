#!/usr/bin/python3
"""The screenshot comparison (scripts/compare_screenshots.py) on small pictures written here:
identical pictures pass; a difference where a second run of the same build differed too (the
noise), also at another pixel of its block or between two such blocks, or inside a region of
the tables (a time stamp, a video) passes; a difference outside the masks, in a window the
tables keep over a video, in a file missing in AFTER or of another size, and a mask that covers
nearly the whole picture fail, each with its own line.

usage: test_compare_screenshots.py [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "compare_screenshots.py")

# Wide enough for the table's region of the saved whiteboard's file name (330,112 180x18).
WIDTH, HEIGHT = 640, 160


def picture(changes=(), width=WIDTH, height=HEIGHT):
    """A gradient with the pixels of `changes` ((x, y), ...) set to white."""
    ys, xs = np.mgrid[0:height, 0:width]
    pixels = np.stack([xs % 256, ys % 256, (xs + ys) % 256, np.full_like(xs, 255)], axis=2).astype(np.uint8)
    for x, y in changes:
        pixels[y, x] = (255, 255, 255, 255)
    return pixels


def write_png(path, pixels):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    height, width = pixels.shape[:2]
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgba:-", path],
                   input=pixels.tobytes(), check=True, timeout=30)


def run(before, after, noise=None, name="shot.png", extra=()):
    """Writes the pictures (None: no such file) and compares: (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        folders = {"before": before, "after": after, "noise": noise}
        for folder, pixels in folders.items():
            os.makedirs(os.path.join(root, folder))
            if pixels is not None:
                write_png(os.path.join(root, folder, "sub", name), pixels)
        argv = [sys.executable, SCRIPT, *extra]
        if noise is not None:
            argv += ["--noise", os.path.join(root, "noise")]
        argv += [os.path.join(root, "before"), os.path.join(root, "after")]
        r = subprocess.run(argv, capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout + r.stderr


class CompareScreenshots(unittest.TestCase):
    def test_cases(self):
        base = picture()
        # (case, before, noise (another run of before's build), after, file name, exit code,
        #  what the line of the picture says)
        cases = [
            ("identical", base, None, base, "shot.png", 0, "1 compared, 1 identical outside masks, 0 differ"),
            ("a difference where the second run differed too", base, picture([(100, 50)]),
             picture([(100, 50)]), "shot.png", 0, "identical outside"),
            # 100,50 lies in the block 96..111 x 48..63: the block is masked whole, the next one not.
            ("a difference elsewhere in the noise's block", base, picture([(100, 50)]),
             picture([(111, 63)]), "shot.png", 0, "masked 0.2% (table 0.0%, noise 0.2%), identical outside"),
            ("a difference in the next block", base, picture([(100, 50)]), picture([(112, 50)]),
             "shot.png", 1, "1 changed pixel(s) outside, in 112,50 1x1"),
            # Blocks 6 and 10 of a row: the three between are closed, nothing beyond them.
            ("a difference between two volatile blocks", base, picture([(100, 50), (160, 50)]),
             picture([(130, 50)]), "shot.png", 0, "masked 1.2% (table 0.0%, noise 1.2%), identical outside"),
            ("a difference beside two volatile blocks", base, picture([(100, 50), (160, 50)]),
             picture([(180, 50)]), "shot.png", 1, "1 changed pixel(s) outside, in 180,50 1x1"),
            ("a difference in a region of the table", base, None, picture([(400, 120)]),
             "board-whiteboard_saved.png", 0, "masked 3.2%, identical outside"),
            ("the same difference in a file the table does not name", base, None, picture([(400, 120)]),
             "board.png", 1, "1 changed pixel(s) outside, in 400,120 1x1"),
            ("a difference the noise did not see", base, base, picture([(10, 10), (600, 150)]),
             "shot.png", 1, "2 changed pixel(s) outside, in 10,10 591x141"),
            ("missing in after", base, None, None, "shot.png", 1, "sub/shot.png: missing in"),
            ("another size", base, None, picture(width=320), "shot.png", 1,
             "sub/shot.png: size 640x160 before, 320x160 after"),
            ("a mask over the whole picture", base, 255 - base, 255 - base, "shot.png", 1,
             "masked 100.0% (table 0.0%, noise 100.0%), more than 50%: nothing left to judge"),
        ]
        for name, before, noise, after, file, code, said in cases:
            with self.subTest(name):
                got, out = run(before, after, noise, file)
                self.assertEqual(got, code, out)
                self.assertIn(said, out)

    def test_a_video_is_masked_but_not_the_box_over_it(self):
        # The meeting window of the end-to-end shots: the guest's video fills the pane
        # (351,163 898x550), the question box (621,351 358x197) lies over it, the toolbar under it.
        base = picture(width=1600, height=900)
        cases = [
            ("in the video", (400, 600), 0, "start-leave-question.png: masked 29.4%, identical outside"),
            ("in the box over it", (700, 450), 1, "1 changed pixel(s) outside, in 700,450 1x1"),
            ("in the toolbar", (700, 750), 1, "1 changed pixel(s) outside, in 700,750 1x1"),
        ]
        for name, point, code, said in cases:
            with self.subTest(name):
                got, out = run(base, picture([point], width=1600, height=900), name="start-leave-question.png")
                self.assertEqual(got, code, out)
                self.assertIn(said, out)
        # A picture of another size of that name is no end-to-end shot: nothing is masked.
        got, out = run(picture(), picture([(400, 150)]), name="start-leave-question.png")
        self.assertEqual(got, 1, out)
        self.assertIn("start-leave-question.png: masked 0.0%, 1 changed pixel(s) outside", out)

    def test_a_file_missing_in_the_noise_masks_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            for folder in ("before", "after", "noise"):
                os.makedirs(os.path.join(root, folder))
            write_png(os.path.join(root, "before", "a.png"), picture())
            write_png(os.path.join(root, "after", "a.png"), picture([(10, 10)]))
            r = subprocess.run([sys.executable, SCRIPT, "--noise", os.path.join(root, "noise"),
                                os.path.join(root, "before"), os.path.join(root, "after")],
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("a.png: masked 0.0% (table 0.0%, noise 0.0%) [not in", r.stdout)
            self.assertIn("1 changed pixel(s) outside, in 10,10 1x1", r.stdout)

    def test_show_marks_masks_and_differences(self):
        with tempfile.TemporaryDirectory() as root:
            for folder, pixels in (("before", picture()), ("noise", picture([(100, 50)])),
                                   ("after", picture([(100, 50), (300, 20)]))):
                write_png(os.path.join(root, folder, "a.png"), pixels)
            shows = os.path.join(root, "shows")
            r = subprocess.run([sys.executable, SCRIPT, "--noise", os.path.join(root, "noise"), "--show", shows,
                                os.path.join(root, "before"), os.path.join(root, "after")],
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            data = subprocess.run(["convert", os.path.join(shows, "a.png"), "-depth", "8", "rgba:-"],
                                  capture_output=True, check=True, timeout=30).stdout
            shown = np.frombuffer(data, dtype=np.uint8).reshape(HEIGHT, WIDTH, 4)
            self.assertEqual(tuple(shown[20, 300]), (255, 0, 0, 255))
            masked = shown[48:64, 96:112, :3]
            self.assertTrue((masked[..., 0] == masked[..., 1]).all(), "the masked block is grey")
            self.assertTrue((shown[0:40, 200:240, :3] < 86).all(), "the rest is darkened")


if __name__ == "__main__":
    unittest.main()
