// Hextile (encoding 5): each tile is built in a 1024-pixel buffer (four tiles' worth, so that
// no subrectangle position or size a tile can carry reaches outside it) and handed to the
// handler whole.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Decoder.h"

namespace rdr {
class InStream;
}

namespace rfb {

class HextileDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~HextileDecoder() override = default;

    // Pixel sizes other than 8, 16 and 32 bits read nothing.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit HextileDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
};

// The tile decoders of one pixel size; `buf` holds at least 1024 pixels.
void hextileDecode8(const Rect& r, rdr::InStream* is, rdr::U8* buf, CMsgHandler* handler);
void hextileDecode16(const Rect& r, rdr::InStream* is, rdr::U16* buf, CMsgHandler* handler);
void hextileDecode32(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* handler);

}  // namespace rfb
