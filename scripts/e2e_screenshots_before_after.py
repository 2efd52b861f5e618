#!/usr/bin/python3
"""The end-to-end screenshots of an earlier commit against this tree, in one command.

  e2e_screenshots_before_after.py BEFORE_COMMIT [--runs N] [--out DIR] [--jobs N] [--keep]

1. BEFORE_COMMIT is checked out in a worktree of its own beside this tree (<tree>-before) and
   built (`make build`);
2. its e2e entries (`ctest --preset default -L e2e -j 2`) run there N times (default 2), the
   screenshots of each run (build/screenshots/e2e/) copied to DIR/before-1, DIR/before-2, ...;
3. this tree is built and its e2e entries run once, the screenshots copied to DIR/after;
4. scripts/compare_screenshots.py compares DIR/before-1 with DIR/after, the other runs of the
   earlier commit giving the noise (what differs between runs of one build is masked), and
   writes AFTER's pictures with the masks in grey and the differences in red to DIR/shows;
5. the worktree and its build are removed (unless --keep).
DIR defaults to build/screenshot-compare/ of this tree; a step whose folder DIR already holds is
not done again (remove the folder to redo it). Exit status: the comparison's (0: identical
outside the masks), 2 when a build fails, 3 when an e2e entry fails (the comparison still runs).
Each build takes about 9 GB; the machine is shared, so --jobs defaults to 4.
"""
import argparse
import os
import shutil
import subprocess
import sys

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHOTS = os.path.join("build", "screenshots", "e2e")


def say(text):
    print("e2e screenshots: " + text, flush=True)


def build(tree, jobs):
    env = dict(os.environ)
    env.setdefault("CCACHE_BASEDIR", os.path.dirname(TREE))
    say(f"building {tree}")
    return subprocess.run(["make", "build", f"JOBS={jobs}"], cwd=tree, env=env).returncode == 0


def run_e2e(tree, into, log):
    """Runs the e2e entries of `tree` and copies their screenshots to `into`; whether all passed.
    A failed run is run once more: on a busy machine an entry can miss a window or a tone, and
    a run that stopped early leaves shots out."""
    for attempt in (1, 2):
        shutil.rmtree(os.path.join(tree, SHOTS), ignore_errors=True)
        say(f"running the e2e entries of {tree} (log {log})")
        with open(log, "a" if attempt > 1 else "w", encoding="utf-8") as out:
            code = subprocess.run(["ctest", "--preset", "default", "-L", "e2e", "-j", "2", "--output-on-failure"],
                                  cwd=tree, stdout=out, stderr=subprocess.STDOUT).returncode
        if code == 0:
            break
        say(f"an e2e entry failed in {tree}: see {log}")
    shutil.copytree(os.path.join(tree, SHOTS), into)
    return code == 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0], epilog=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before", metavar="BEFORE_COMMIT")
    parser.add_argument("--runs", type=int, default=2, help="runs of the earlier commit (default 2, at least 2)")
    parser.add_argument("--out", default=os.path.join(TREE, "build", "screenshot-compare"), metavar="DIR")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", action="store_true", help="keep the earlier commit's worktree and build")
    args = parser.parse_args(argv)
    if args.runs < 2:
        parser.error("--runs must be at least 2: the second run gives the noise")
    os.makedirs(args.out, exist_ok=True)
    worktree = TREE.rstrip("/") + "-before"
    runs = [os.path.join(args.out, f"before-{i}") for i in range(1, args.runs + 1)]
    after = os.path.join(args.out, "after")
    passed = True
    if not all(os.path.isdir(r) for r in runs):
        if not os.path.isdir(worktree):
            subprocess.run(["git", "worktree", "add", "--detach", worktree, args.before], cwd=TREE, check=True)
        want, have = (subprocess.run(["git", "rev-parse", rev], cwd=cwd, capture_output=True, text=True,
                                     check=True).stdout.strip()
                      for rev, cwd in ((args.before + "^{commit}", TREE), ("HEAD", worktree)))
        if want != have:
            say(f"{worktree} holds {have}, not {args.before}: remove it or give that commit")
            return 2
        if not build(worktree, args.jobs):
            return 2
        for r in runs:
            if not os.path.isdir(r):
                passed &= run_e2e(worktree, r, r + ".log")
    if not os.path.isdir(after):
        if not build(TREE, args.jobs):
            return 2
        passed &= run_e2e(TREE, after, after + ".log")
    if os.path.isdir(worktree) and not args.keep:
        say(f"removing {worktree}")
        subprocess.run(["git", "worktree", "remove", "--force", worktree], cwd=TREE, check=True)
    shows = os.path.join(args.out, "shows")
    shutil.rmtree(shows, ignore_errors=True)
    noise = [a for r in runs[1:] for a in ("--noise", r)]
    code = subprocess.run([sys.executable, os.path.join(TREE, "scripts", "compare_screenshots.py"), *noise,
                           "--show", shows, runs[0], after]).returncode
    say(f"pictures with masks and differences marked: {shows}")
    return code if code or passed else 3


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
