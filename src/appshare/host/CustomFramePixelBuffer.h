// A pixel buffer that refills itself from a capture function: every grab captures its whole
// capture rectangle, whatever region is asked for. A failed capture keeps the last frame.
#pragma once

#include <functional>

#include "appshare/rfb/pixels/PixelBuffer.h"

namespace rfb {

class CustomFramePixelBuffer : public ManagedPixelBuffer {
public:
    // (x, y, width, height, out): writes width x height packed 32-bit pixels at `out`, leaving
    // what it cannot capture as it is.
    using ImageSource = std::function<void(int x, int y, int width, int height, void* out)>;

    explicit CustomFramePixelBuffer(ImageSource source);
    CustomFramePixelBuffer(ImageSource source, const PixelFormat& pf, int x, int y, int width, int height);

    void grabRegion(const Region& region) override;
    Rect captureRect() const { return Rect(x1_, y1_, x2_, y2_); }

private:
    ImageSource source_;
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

}  // namespace rfb
