/*
 * Picks the compact pixel form from a client's format: 8 and 16 bits map directly, while 32 bits
 * depends on whether the colours stay within the low or the high three bytes.
 */
#include "appshare/rfb/encodings/ZRLE.h"

#include "appshare/rfb/pixels/PixelFormat.h"

namespace rfb {

ZrleForm zrleForm(const PixelFormat& pf) {
    switch (pf.bpp) {
        case 8:
            return ZrleForm::p8;
        case 16:
            return ZrleForm::p16;
        case 32:
            break;
        default:
            return ZrleForm::none;
    }
    // 64-bit arithmetic: maxima and shifts come from the wire.
    const auto below24 = [](int max, int shift) {
        return shift < 40 && (static_cast<unsigned long long>(unsigned(max)) << shift) < (1ull << 24);
    };
    const bool fitsLow = below24(pf.redMax, pf.redShift) && below24(pf.greenMax, pf.greenShift) &&
                         below24(pf.blueMax, pf.blueShift);
    const bool fitsHigh = pf.redShift >= 8 && pf.greenShift >= 8 && pf.blueShift >= 8;
    // The low three bytes lie at memory bytes 0-2 in a little-endian pixel and at 1-3 in a
    // big-endian one; for the high three it is the reverse.
    if ((fitsLow && !pf.bigEndian) || (fitsHigh && pf.bigEndian)) return ZrleForm::p24A;
    if ((fitsLow && pf.bigEndian) || (fitsHigh && !pf.bigEndian)) return ZrleForm::p24B;
    return ZrleForm::p32;
}

}  // namespace rfb
