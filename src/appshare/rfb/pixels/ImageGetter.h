// Something that hands out the pixels of a rectangle: a pixel buffer, or a translator in front
// of one.
#pragma once

#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class ImageGetter {
public:
    // Copies the pixels of `r` into `imageBuf`, whose rows are `outStride` pixels apart (0: the
    // width of `r`).
    virtual void getImage(void* imageBuf, const Rect& r, int outStride = 0) = 0;
    virtual ~ImageGetter() = default;
};

}  // namespace rfb
