#include "platform/videoview/PictureConvert.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

namespace platform {

void convertedSize(int w, int h, int shownW, int shownH, int& tw, int& th) {
    const bool small = shownW > 0 && shownH > 0 && shownW * 2 <= w && shownH * 2 <= h;
    tw = small ? shownW : w;
    th = small ? shownH : h;
}

bool convertPicture(const uint8_t* const planes[3], const int strides[3], int w, int h, uint8_t* to,
                    int toStride, int tw, int th, std::vector<uint8_t>& scratch) {
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0 || !to) return false;
    const uint8_t* y = planes[0];
    const uint8_t* u = planes[1];
    const uint8_t* v = planes[2];
    int ys = strides[0], us = strides[1], vs = strides[2];
    if (tw != w || th != h) {
        const int cw = (tw + 1) / 2, ch = (th + 1) / 2;
        scratch.resize(size_t(tw) * size_t(th) + 2 * size_t(cw) * size_t(ch));
        uint8_t* sy = scratch.data();
        uint8_t* su = sy + size_t(tw) * size_t(th);
        uint8_t* sv = su + size_t(cw) * size_t(ch);
        // Bilinear keeps a flat colour exact (the box filter's fixed point rounds it down by
        // one at ratios that are not whole) and samples better than a painter's nearest pixel.
        if (libyuv::I420Scale(y, ys, u, us, v, vs, w, h, sy, tw, su, cw, sv, cw, tw, th,
                              libyuv::kFilterBilinear) != 0)
            return false;
        y = sy, u = su, v = sv;
        ys = tw, us = vs = cw;
    } else if (!scratch.empty()) {
        std::vector<uint8_t>().swap(scratch);
    }
    return libyuv::I420ToARGB(y, ys, u, us, v, vs, to, toStride, tw, th) == 0;
}

}  // namespace platform
