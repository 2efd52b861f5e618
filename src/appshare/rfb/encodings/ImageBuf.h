// The scratch pixel buffer that a message writer lends its encoders and a message reader its
// decoders: it grows to what is asked and never shrinks.
#pragma once

#include "appshare/rdr/types.h"

namespace rfb {

class ImageBuf {
public:
    ImageBuf() = default;
    ~ImageBuf() { delete[] buf_; }
    ImageBuf(const ImageBuf&) = delete;
    ImageBuf& operator=(const ImageBuf&) = delete;

    // At least `required` pixels of `bytesPerPixel` bytes, towards `requested` cut to
    // `ideal` pixels; the size in pixels goes to `*nPixels` when asked for. Throws
    // rdr::Exception when the size cannot be held in an int.
    rdr::U8* get(int required, int requested, int ideal, int bytesPerPixel, int* nPixels);

private:
    rdr::U8* buf_ = nullptr;
    int size_ = 0;
};

}  // namespace rfb
