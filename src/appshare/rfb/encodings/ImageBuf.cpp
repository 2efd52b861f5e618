/*
 * Sizes the shared scratch buffer; growing it drops the old contents and ends the life of pointers
 * handed out before.
 */
#include "appshare/rfb/encodings/ImageBuf.h"

#include "appshare/rdr/Exception.h"

#include <algorithm>
#include <cstdint>

namespace rfb {

rdr::U8* ImageBuf::get(int required, int requested, int ideal, int bytesPerPixel, int* nPixels) {
    // Computed in 64 bits so that the limit check sees the true product.
    int64_t wanted = int64_t(std::min(requested, ideal)) * bytesPerPixel;
    wanted = std::max<int64_t>(wanted, int64_t(required) * bytesPerPixel);
    if (wanted > INT32_MAX) throw rdr::Exception("image buffer too large");
    if (wanted > size_) {
        delete[] buf_;
        buf_ = nullptr;
        buf_ = new rdr::U8[size_t(wanted)];
        size_ = int(wanted);
    }
    if (nPixels) *nPixels = bytesPerPixel ? size_ / bytesPerPixel : 0;
    return buf_;
}

}  // namespace rfb
