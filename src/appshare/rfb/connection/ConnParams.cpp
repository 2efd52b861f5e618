/*
 * Holds and validates what one connection has negotiated. The version text is gathered piecemeal
 * across calls, pixel formats are checked field by field, and the encoding list is reduced to a
 * few flags and one current encoding that other code can read directly.
 */
#include "appshare/rfb/connection/ConnParams.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/util.h"

#include <cstdio>
#include <cstring>

namespace rfb {

namespace {

// The n of a maximum 2^n - 1 > 0, or -1 for any other value.
int fieldBits(int max) {
    // The upper limit keeps a field within 16 bits and also keeps max + 1 below from overflowing.
    if (max <= 0 || max > 0xFFFF) return -1;
    // Only a run of low one bits shares no bit with its successor: 31 & 32 is 0 and gives 5 bits,
    // while 30 & 31 is 30 and is refused.
    if ((max & (max + 1)) != 0) return -1;
    int n = 0;
    while (max) {
        max >>= 1;
        n++;
    }
    return n;
}

// In 16 bpp a maximum of 31 at shift 11 fits, as 11 + 5 is 16; at shift 12 it does not.
bool fieldFits(int max, int shift, int bpp) {
    const int n = fieldBits(max);
    return n > 0 && shift >= 0 && shift + n <= bpp;
}

}  // namespace

void checkPixelFormat(const PixelFormat& pf) {
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) throw rdr::Exception("setPF: not 8, 16 or 32 bpp?");
    bool ok = pf.depth >= 1 && pf.depth <= pf.bpp;
    // The maxima and shifts are checked for true colour only, as a colour-mapped pixel is an index
    // and has no such fields.
    if (ok && pf.trueColour)
        ok = fieldFits(pf.redMax, pf.redShift, pf.bpp) && fieldFits(pf.greenMax, pf.greenShift, pf.bpp) &&
             fieldFits(pf.blueMax, pf.blueShift, pf.bpp);
    if (!ok) throw rdr::Exception("setPF: invalid pixel format");
}

ConnParams::ConnParams() : name_(strDup("")) {}

ConnParams::~ConnParams() {
    strFree(name_);
    delete[] encodings_;
}

bool ConnParams::readVersion(rdr::InStream* is, bool* done) {
    if (verStrPos_ >= kVersionLength) return false;
    while (verStrPos_ < kVersionLength && is->check(1, 1, false)) verStr_[verStrPos_++] = char(is->readU8());
    // The characters so far stay in verStr_, and the next call continues at verStrPos_.
    if (verStrPos_ < kVersionLength) {
        *done = false;
        return true;
    }
    *done = true;
    // sscanf needs a terminated string; the array has one byte more than the text for this.
    verStr_[kVersionLength] = 0;
    return std::sscanf(verStr_, "RFB %03d.%03d\n", &majorVersion, &minorVersion) == 2;
}

void ConnParams::writeVersion(rdr::OutStream* os) {
    char str[32];
    std::snprintf(str, sizeof(str), "RFB %03d.%03d\n", majorVersion, minorVersion);
    os->writeBytes(str, kVersionLength);
    os->flush();
}

void ConnParams::setPF(const PixelFormat& pf) {
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) {
        pf_ = pf;
        throw rdr::Exception("setPF: not 8, 16 or 32 bpp?");
    }
    // A format refused here leaves the stored one unchanged.
    checkPixelFormat(pf);
    pf_ = pf;
}

void ConnParams::setName(const char* name) {
    // The copy is made before the old name is freed, so passing the result of name() back in
    // works.
    char* copy = strDup(name ? name : "");
    strFree(name_);
    name_ = copy;
}

void ConnParams::setEncodings(int nEncodings, const rdr::S32* encodings) {
    if (nEncodings < 0) nEncodings = 0;
    // The buffer only grows; a shorter list reuses it, so nEncodings_ and not the capacity tells
    // how many entries are valid.
    if (nEncodings > encodingsCapacity_) {
        delete[] encodings_;
        encodings_ = new rdr::S32[size_t(nEncodings)];
        encodingsCapacity_ = nEncodings;
    }
    nEncodings_ = nEncodings;
    if (nEncodings) std::memcpy(encodings_, encodings, size_t(nEncodings) * sizeof(rdr::S32));
    // Each list replaces the previous one entirely, so what it does not mention is switched off,
    // including desktop resize, which starts out true.
    useCopyRect = false;
    supportsLocalCursor = false;
    supportsDesktopResize = false;
    currentEncoding_ = encodingRaw;
    // Backwards, so that the first supported entry of the list is the one that stays.
    for (int i = nEncodings - 1; i >= 0; i--) {
        // For the list 16, 5 with both supported, the loop stores 5 first and then overwrites it
        // with 16.
        const rdr::S32 e = encodings_[i];
        if (e == encodingCopyRect)
            useCopyRect = true;
        else if (e == pseudoEncodingCursor)
            supportsLocalCursor = true;
        else if (e == pseudoEncodingDesktopSize)
            supportsDesktopResize = true;
        else if (e >= 0 && e <= encodingMax && Encoder::supported(unsigned(e)))
            currentEncoding_ = e;
    }
}

}  // namespace rfb
