#include "appshare/host/CustomFramePixelBuffer.h"

namespace rfb {

CustomFramePixelBuffer::CustomFramePixelBuffer(ImageSource source) : source_(std::move(source)) {}

CustomFramePixelBuffer::CustomFramePixelBuffer(ImageSource source, const PixelFormat& pf, int x, int y, int width,
                                               int height)
    : ManagedPixelBuffer(pf, width, height), source_(std::move(source)), x1_(x), y1_(y), x2_(x + width),
      y2_(y + height) {}

void CustomFramePixelBuffer::grabRegion(const Region& /*region*/) {
    if (!source_ || width_ <= 0 || height_ <= 0) return;
    const void* pixels = source_(x1_, y1_, x2_ - x1_, y2_ - y1_);
    if (!pixels) return;
    imageRect(Rect(0, 0, width_, height_), pixels);
}

}  // namespace rfb
