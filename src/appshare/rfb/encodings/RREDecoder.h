// RRE (encoding 2): fills the rectangle with the background, then each subrectangle, clipped
// to the rectangle.
#pragma once

#include "appshare/rfb/encodings/Decoder.h"

namespace rdr {
class InStream;
}

namespace rfb {

class RREDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~RREDecoder() override = default;

    // Pixel sizes other than 8, 16 and 32 bits draw nothing.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit RREDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
};

// The RRE decoders of one pixel size; a count with the top bit set counts as no subrectangles.
void rreDecode8(const Rect& r, rdr::InStream* is, CMsgHandler* handler);
void rreDecode16(const Rect& r, rdr::InStream* is, CMsgHandler* handler);
void rreDecode32(const Rect& r, rdr::InStream* is, CMsgHandler* handler);

}  // namespace rfb
