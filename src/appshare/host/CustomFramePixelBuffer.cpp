/*
 * Refills a managed 32-bit frame through a capture callback, straight into the frame's rows or
 * through a packed temporary.
 */
#include "appshare/host/CustomFramePixelBuffer.h"

#include <vector>

namespace rfb {

CustomFramePixelBuffer::CustomFramePixelBuffer(ImageSource source) : source_(std::move(source)) {}

CustomFramePixelBuffer::CustomFramePixelBuffer(ImageSource source, const PixelFormat& pf, int x, int y,
                                               int width, int height)
    : ManagedPixelBuffer(pf, width, height),
      source_(std::move(source)),
      x1_(x),
      y1_(y),
      x2_(x + width),
      y2_(y + height) {}

void CustomFramePixelBuffer::grabRegion(const Region& /*region*/) {
    // The callback writes 32-bit pixels, so a frame of another pixel size is left untouched, as is
    // an empty one.
    if (!source_ || width_ <= 0 || height_ <= 0 || getPF().bpp != 32) return;
    // Straight into the frame: its rows follow each other without a gap.
    int stride = 0;
    rdr::U8* frame = getPixelsRW(Rect(0, 0, width_, height_), &stride);
    // The callback leaves no gap between rows, so it may write in place only when the stride,
    // counted in pixels, equals the width.
    if (stride == width_) {
        source_(x1_, y1_, x2_ - x1_, y2_ - y1_, frame);
        return;
    }
    std::vector<rdr::U32> pixels(size_t(width_) * size_t(height_));
    source_(x1_, y1_, x2_ - x1_, y2_ - y1_, pixels.data());
    imageRect(Rect(0, 0, width_, height_), pixels.data());
}

}  // namespace rfb
