/*
 * Narrows the reported changes to blocks whose pixels really differ, by comparing the frame with a
 * stored older copy. The first compare only fills that copy and leaves the reported regions alone.
 * Each later one replays the copies on the old frame, then checks the changed and copied areas
 * through compareRect, which also brings the old frame up to date for the next call.
 */
#include "appshare/rfb/ComparingUpdateTracker.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rfb {

ComparingUpdateTracker::ComparingUpdateTracker(PixelBuffer* buffer)
    : SimpleUpdateTracker(true), fb(buffer), oldFb(buffer->getPF(), 0, 0) {
    // The whole frame starts as changed, and the first compare lets that stand.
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
        firstCompare = false;
        return;
    }

    // Only a copy that reads and writes inside the frame can be applied to the old frame; the
    // other destinations are sent as pixels.
    const Region frameRegion(frame);
    // In a frame 100 wide with a copy_delta of 30 to the right, only destinations from x = 30 have
    // their source inside the frame.
    const Region copyable = frameRegion.intersect(Region(frame.translate(copy_delta)));
    // This must come before copied is cut down, or the destinations removed there would be
    // reported nowhere.
    changed.assign_union(copied.subtract(copyable).intersect(frameRegion));
    copied.assign_intersect(copyable);

    std::vector<Rect> rects;
    // The flags follow the direction of the move, so that no rectangle overwrites old pixels that
    // a later one still has to read.
    copied.get_rects(&rects, copy_delta.x <= 0, copy_delta.y <= 0);
    for (const Rect& r : rects) oldFb.copyRect(r, copy_delta);

    // Copied areas are checked too, because the frame may have been drawn on since the copy.
    Region toCheck = changed.union_(copied);
    toCheck.assign_intersect(frameRegion);
    toCheck.get_rects(&rects);

    Region newChanged;
    for (const Rect& r : rects) compareRect(r, &newChanged);

    // A block that differs even after the copy is sent as pixels, so it must not stay in copied as
    // well.
    copied.assign_subtract(newChanged);
    changed = newChanged;
}

void ComparingUpdateTracker::compareRect(const Rect& r, Region* newChanged) {
    if (!r.enclosed_by(fb->getRect())) return;
    const int bytesPerPixel = fb->getPF().bpp / 8;
    std::vector<Rect> changedBlocks;
    for (int blockTop = r.tl.y; blockTop < r.br.y; blockTop += kBlockSize) {
        const int blockBottom = std::min(blockTop + kBlockSize, r.br.y);
        int oldStride;
        rdr::U8* oldBlockPtr = oldFb.getPixelsRW(Rect(r.tl.x, blockTop, r.br.x, blockBottom), &oldStride);
        // Strides count pixels: 1024 at 32 bits per pixel is 4096 bytes.
        const size_t oldStrideBytes = size_t(oldStride) * size_t(bytesPerPixel);
        for (int blockLeft = r.tl.x; blockLeft < r.br.x; blockLeft += kBlockSize) {
            const int blockRight = std::min(blockLeft + kBlockSize, r.br.x);
            const Rect pos(blockLeft, blockTop, blockRight, blockBottom);
            int newStride;
            const rdr::U8* newPtr = fb->getPixelsR(pos, &newStride);
            const size_t newStrideBytes = size_t(newStride) * size_t(bytesPerPixel);
            const size_t rowBytes = size_t(blockRight - blockLeft) * size_t(bytesPerPixel);
            rdr::U8* oldPtr = oldBlockPtr;
            for (int y = blockTop; y < blockBottom; y++) {
                if (std::memcmp(oldPtr, newPtr, rowBytes) != 0) {
                    // From the first differing row down, the old frame takes the new pixels.
                    changedBlocks.push_back(pos);
                    // This loop goes on with the same y, so rows already found equal are not
                    // copied.
                    for (; y < blockBottom; y++) {
                        std::memcpy(oldPtr, newPtr, rowBytes);
                        oldPtr += oldStrideBytes;
                        newPtr += newStrideBytes;
                    }
                    break;
                }
                oldPtr += oldStrideBytes;
                newPtr += newStrideBytes;
            }
            // Steps to the next block in the strip's top row; oldPtr did the walking down, so this
            // pointer never left that row.
            oldBlockPtr += rowBytes;
        }
    }

    if (!changedBlocks.empty()) {
        Region blocks;
        blocks.setOrderedRects(changedBlocks);
        newChanged->assign_union(blocks);
    }
}

}  // namespace rfb
