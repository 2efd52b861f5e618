// The parameters of one RFB connection that both ends keep: protocol version, framebuffer
// size and pixel format, desktop name, and what the client's encoding list allows. The message
// handler of each end owns one; readers and writers borrow it.
//
// Threads: used on the owning connection's thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

// Throws rdr::Exception "setPF: not 8, 16 or 32 bpp?" for another pixel size, and
// "setPF: invalid pixel format" unless the depth is 1 ... bpp and, for true colour, every
// maximum is 2^n - 1 > 0 with shift + n <= bpp: the pixel code divides by the maxima and
// shifts by the shifts, so a format from a peer is checked before anything uses it.
void checkPixelFormat(const PixelFormat& pf);

class ConnParams {
public:
    ConnParams();
    ~ConnParams();
    ConnParams(const ConnParams&) = delete;
    ConnParams& operator=(const ConnParams&) = delete;

    // Collects the 12-character version text from what `is` holds without waiting. False,
    // reading nothing, once all 12 are held; otherwise true, with `*done` set when the text is
    // complete, and then true only when it scans as "RFB %03d.%03d\n" into both versions.
    bool readVersion(rdr::InStream* is, bool* done);
    // "RFB %03d.%03d\n" with the two versions, exactly 12 bytes, then a flush.
    void writeVersion(rdr::OutStream* os);

    // Stores `pf`, then throws for a pixel size other than 8, 16 or 32 (the format stays
    // stored); a format that fails the other checks of checkPixelFormat is refused unstored.
    void setPF(const PixelFormat& pf);
    const PixelFormat& pf() const { return pf_; }

    // A copy of `name` (none counts as "").
    void setName(const char* name);
    const char* name() const { return name_; }

    // Copies the client's encoding list (most preferred first) and derives CopyRect, local
    // cursor and desktop resize from it; the current encoding becomes the first entry of 0 ...
    // 255 that the encoder registry supports, Raw when none is.
    void setEncodings(int nEncodings, const rdr::S32* encodings);
    int nEncodings() const { return nEncodings_; }
    const rdr::S32* encodings() const { return encodings_; }
    int currentEncoding() const { return currentEncoding_; }

    int majorVersion = 0;
    int minorVersion = 0;
    int width = 0;
    int height = 0;
    bool useCopyRect = false;
    bool supportsLocalCursor = false;
    bool supportsDesktopResize = true;

private:
    static constexpr int kVersionLength = 12;

    PixelFormat pf_;
    char* name_;
    int nEncodings_ = 0;
    int encodingsCapacity_ = 0;
    rdr::S32* encodings_ = nullptr;
    int currentEncoding_ = 0;
    char verStr_[kVersionLength + 1] = {};
    int verStrPos_ = 0;
};

}  // namespace rfb
