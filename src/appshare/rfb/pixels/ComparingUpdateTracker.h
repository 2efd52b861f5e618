// An update tracker that keeps a copy of the frame and turns the reported changes into proven
// ones: `compare()` drops every reported pixel that did not actually change, in 16 x 16 blocks.
// `fb` is not owned and must keep its size and format for the tracker's life.
#pragma once

#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/UpdateTracker.h"

#include <vector>

namespace rfb {

class ComparingUpdateTracker : public SimpleUpdateTracker {
public:
    // The whole of `buffer` starts out changed.
    explicit ComparingUpdateTracker(PixelBuffer* buffer);
    ~ComparingUpdateTracker() override = default;

    // First call: takes a copy of the frame; everything stays changed. Later calls: applies the
    // pending copy to the old frame, then keeps as changed only the blocks that differ from it.
    // A copy whose source or destination leaves the frame is sent as changed pixels instead.
    virtual void compare();

    // The edge of the compared blocks, in pixels.
    static constexpr int kBlockSize = 16;

private:
    // Adds the blocks of `r` that differ from the old frame to `newChanged` and brings the old
    // frame up to date there. A rectangle not entirely inside the frame adds nothing.
    void compareRect(const Rect& r, Region* newChanged);

    PixelBuffer* fb;
    ManagedPixelBuffer oldFb;
    bool firstCompare = true;
    // Scratch of compareRect, kept between calls.
    std::vector<int> firstDifferingRow;
    std::vector<Rect> changedBlocks;
};

}  // namespace rfb
