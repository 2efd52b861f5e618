// Our pixel format as libvncserver's and libvncclient's rfbPixelFormat, for the peer tests.
#pragma once

#include <rfb/rfbproto.h>

#include <cstdint>

#include "appshare/rfb/pixels/PixelFormat.h"

namespace kvtest {

inline rfbPixelFormat toLibVncFormat(const rfb::PixelFormat& pf) {
    rfbPixelFormat f{};
    f.bitsPerPixel = uint8_t(pf.bpp);
    f.depth = uint8_t(pf.depth);
    f.bigEndian = pf.bigEndian;
    f.trueColour = pf.trueColour;
    f.redMax = uint16_t(pf.redMax);
    f.greenMax = uint16_t(pf.greenMax);
    f.blueMax = uint16_t(pf.blueMax);
    f.redShift = uint8_t(pf.redShift);
    f.greenShift = uint8_t(pf.greenShift);
    f.blueShift = uint8_t(pf.blueShift);
    return f;
}

}  // namespace kvtest
