/*
 * Checks reported changes against a private copy of the frame as it stood at the previous
 * comparison. The first comparison just fills that copy. Later ones replay the pending copy
 * operation on it, compare the reported areas block by block with the live buffer, and replace the
 * inherited changed and copied regions with the result. Differing blocks are written back to the
 * copy at the same time, so it again matches the buffer in the areas checked.
 */
#include "appshare/rfb/pixels/ComparingUpdateTracker.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rfb {

ComparingUpdateTracker::ComparingUpdateTracker(PixelBuffer* buffer)
    : SimpleUpdateTracker(true), fb(buffer), oldFb(buffer->getPF(), 0, 0) {
    changed.assign_union(Region(fb->getRect()));
}

void ComparingUpdateTracker::compare() {
    const Rect frame = fb->getRect();
    if (firstCompare) {
        oldFb.setSize(fb->width(), fb->height());
        for (int y = 0; y < fb->height(); y += kBlockSize) {
            const Rect pos(0, y, fb->width(), std::min(fb->height(), y + kBlockSize));
            int srcStride;
            const rdr::U8* srcData = fb->getPixelsR(pos, &srcStride);
            oldFb.imageRect(pos, srcData, srcStride);
        }
        // The changed and copied regions stay as reported here, because there was no earlier frame
        // to compare them with.
        firstCompare = false;
        return;
    }

    // Only a copy that reads and writes inside the frame can be applied to the old frame; the
    // other destinations are sent as pixels.
    const Region frameRegion(frame);
    // A destination p reads from p - copy_delta, so shifting the frame by the delta gives the
    // destinations whose source is inside. With a frame 100 wide and a delta of 10 to the right,
    // that leaves columns 10 to 99.
    const Region copyable = frameRegion.intersect(Region(frame.translate(copy_delta)));
    // This must come before `copied` is trimmed, or the destinations dropped from it would be
    // reported nowhere.
    changed.assign_union(copied.subtract(copyable).intersect(frameRegion));
    copied.assign_intersect(copyable);

    std::vector<Rect> rects;
    // The rectangle order follows the copy direction, so that writing one rectangle does not
    // overwrite source pixels that a later one still has to read.
    copied.get_rects(&rects, copy_delta.x <= 0, copy_delta.y <= 0);
    for (const Rect& r : rects) oldFb.copyRect(r, copy_delta);

    // Copied areas are checked too: the live frame may have been drawn on since the copy, and then
    // the replayed pixels differ from it.
    Region toCheck = changed.union_(copied);
    toCheck.assign_intersect(frameRegion);
    toCheck.get_rects(&rects);

    Region newChanged;
    for (const Rect& r : rects) compareRect(r, &newChanged);

    // What stays in `copied` matched after the replay, so the copy alone reproduces it; blocks
    // that differ go out as pixels instead.
    copied.assign_subtract(newChanged);
    changed = newChanged;
}

void ComparingUpdateTracker::compareRect(const Rect& r, Region* newChanged) {
    if (!r.enclosed_by(fb->getRect())) return;
    const size_t bytesPerPixel = size_t(fb->getPF().bpp / 8);
    // Blocks are counted from the left edge of `r`, not on a grid of the frame. A rectangle 40
    // pixels wide gives (40 + 15) / 16 = 3 blocks, the last one 8 wide.
    const int nBlocks = (r.width() + kBlockSize - 1) / kBlockSize;
    changedBlocks.clear();
    for (int blockTop = r.tl.y; blockTop < r.br.y; blockTop += kBlockSize) {
        const int blockBottom = std::min(blockTop + kBlockSize, r.br.y);
        const Rect stripe(r.tl.x, blockTop, r.br.x, blockBottom);
        int oldStride, newStride;
        rdr::U8* oldRow = oldFb.getPixelsRW(stripe, &oldStride);
        const rdr::U8* newRow = fb->getPixelsR(stripe, &newStride);
        const size_t oldStrideBytes = size_t(oldStride) * bytesPerPixel;
        const size_t newStrideBytes = size_t(newStride) * bytesPerPixel;
        const size_t blockBytes = size_t(kBlockSize) * bytesPerPixel;
        const size_t rowBytes = size_t(r.width()) * bytesPerPixel;

        // The row of each block where it first differs; -1 while it matches. A row is compared
        // in runs of the blocks still matching, and a run that differs block by block.
        firstDifferingRow.assign(size_t(nBlocks), -1);
        for (int y = blockTop; y < blockBottom; y++) {
            const rdr::U8* oldPtr = oldRow + size_t(y - blockTop) * oldStrideBytes;
            const rdr::U8* newPtr = newRow + size_t(y - blockTop) * newStrideBytes;
            for (int b = 0; b < nBlocks;) {
                // A block already known to differ needs no further comparison, since its remaining
                // rows are copied anyway.
                if (firstDifferingRow[size_t(b)] >= 0) {
                    b++;
                    continue;
                }
                int e = b;
                while (e < nBlocks && firstDifferingRow[size_t(e)] < 0) e++;
                const size_t from = size_t(b) * blockBytes;
                // The last block may be narrower than the others, so the run must end at the
                // rectangle's edge.
                const size_t to = std::min(size_t(e) * blockBytes, rowBytes);
                if (std::memcmp(oldPtr + from, newPtr + from, to - from) != 0) {
                    for (int k = b; k < e; k++) {
                        const size_t at = size_t(k) * blockBytes;
                        if (std::memcmp(oldPtr + at, newPtr + at, std::min(blockBytes, rowBytes - at)) != 0)
                            firstDifferingRow[size_t(k)] = y;
                    }
                }
                b = e;
            }
        }

        // From its first differing row down, a changed block takes the new pixels.
        for (int k = 0; k < nBlocks; k++) {
            const int first = firstDifferingRow[size_t(k)];
            if (first < 0) continue;
            const int left = r.tl.x + k * kBlockSize;
            const int right = std::min(left + kBlockSize, r.br.x);
            changedBlocks.push_back(Rect(left, blockTop, right, blockBottom));
            const size_t at = size_t(k) * blockBytes;
            const size_t width = size_t(right - left) * bytesPerPixel;
            // The rows above `first` compared equal, so the old frame already holds them.
            for (int y = first; y < blockBottom; y++)
                std::memcpy(oldRow + size_t(y - blockTop) * oldStrideBytes + at,
                            newRow + size_t(y - blockTop) * newStrideBytes + at, width);
        }
    }

    if (!changedBlocks.empty()) {
        Region blocks;
        // The blocks were gathered stripe by stripe and from left to right within each, which
        // gives setOrderedRects its ordered input.
        blocks.setOrderedRects(changedBlocks);
        newChanged->assign_union(blocks);
    }
}

}  // namespace rfb
