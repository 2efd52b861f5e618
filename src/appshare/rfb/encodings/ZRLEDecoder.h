// The viewer side of ZRLE (encoding 16): one inflate stream for all rectangles of the
// connection. A tile that breaks its layout (a run past the tile, an index beyond the palette,
// data past the rectangle's compressed bytes) ends that rectangle, logged once; what was drawn
// stays, and the rest of its compressed bytes is still inflated so the stream stays in step.
//
// Threads: used on its connection's thread only.
#pragma once

#include "appshare/rdr/ZlibInStream.h"
#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Decoder.h"

namespace rdr {
class InStream;
}

namespace rfb {

class ZRLEDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~ZRLEDecoder() override = default;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit ZRLEDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
    rdr::ZlibInStream zis;
};

// The decoders by pixel form: the compressed length and the tiles of `r` from `is` through
// `zis`, drawn through `handler` with `buf` (one tile) as the tile buffer. A broken tile throws
// rdr::Exception.
void zrleDecode8(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U8* buf, CMsgHandler* handler);
void zrleDecode16(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U16* buf,
                  CMsgHandler* handler);
void zrleDecode32(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U32* buf,
                  CMsgHandler* handler);
void zrleDecode24A(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U32* buf,
                   CMsgHandler* handler);
void zrleDecode24B(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U32* buf,
                   CMsgHandler* handler);

}  // namespace rfb
