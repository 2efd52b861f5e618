// ZRLE (encoding 16): 64 x 64 tiles, each raw, solid, packed palette, plain or palette
// run-length (whichever the byte estimate finds smallest), all tiles of the connection through
// one deflate stream. A rectangle whose compressed bytes would pass maxLen goes out in part.
//
// Threads: used on its connection's thread only.
#pragma once

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/ZlibOutStream.h"
#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Encoder.h"

namespace rfb {

class ZRLEEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~ZRLEEncoder() override = default;

    // True when all of `r` was sent; false when only its upper part `*actual` was.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

    // The most compressed bytes one rectangle may produce.
    static int maxLen;

private:
    explicit ZRLEEncoder(SMsgWriter* writer);
    SMsgWriter* writer;
    rdr::ZlibOutStream zos;
    rdr::MemOutStream mos;
};

// The coders by pixel form: the bands of `r` from `ig` through `zos` into `mos`, using `buf`
// (one tile and a pixel) for the tiles; false with `*actual` the rows sent when maxLen was
// reached.
bool zrleEncode8(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                 Rect* actual, ImageGetter* ig);
bool zrleEncode16(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                  Rect* actual, ImageGetter* ig);
bool zrleEncode32(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                  Rect* actual, ImageGetter* ig);
bool zrleEncode24A(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                   Rect* actual, ImageGetter* ig);
bool zrleEncode24B(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                   Rect* actual, ImageGetter* ig);

// One tile of w x h pixels (the pixel after the tile in `data` is overwritten) to `os`.
void zrleEncodeTile8(rdr::U8* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile16(rdr::U16* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile32(rdr::U32* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile24A(rdr::U32* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile24B(rdr::U32* data, int w, int h, rdr::OutStream* os);

}  // namespace rfb
