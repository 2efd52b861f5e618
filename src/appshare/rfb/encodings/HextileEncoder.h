// Hextile (encoding 5): 16 x 16 tiles, each solid, two-coloured or many-coloured with
// subrectangles, or raw when its coded form would exceed its raw size. Background and
// foreground carry over from tile to tile when they repeat.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Encoder.h"

namespace rdr {
class OutStream;
}

namespace rfb {

class HextileEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~HextileEncoder() override = default;

    // Always the whole rectangle: true, `actual` untouched.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit HextileEncoder(SMsgWriter* writer) : writer(writer) {}
    SMsgWriter* writer;
};

// The tile coders of one pixel size: all tiles of `r`, taken from `ig`, to `os`.
void hextileEncode8(const Rect& r, rdr::OutStream* os, ImageGetter* ig);
void hextileEncode16(const Rect& r, rdr::OutStream* os, ImageGetter* ig);
void hextileEncode32(const Rect& r, rdr::OutStream* os, ImageGetter* ig);

// The classification of one tile of w x h pixels: 0 for a solid tile (background only),
// hextileAnySubrects for two colours, with hextileSubrectsColoured for more. The background is
// the more frequent of the first two colours, the foreground the other.
int hextileTestTileType8(const rdr::U8* data, int w, int h, rdr::U8* bg, rdr::U8* fg);
int hextileTestTileType16(const rdr::U16* data, int w, int h, rdr::U16* bg, rdr::U16* fg);
int hextileTestTileType32(const rdr::U32* data, int w, int h, rdr::U32* bg, rdr::U32* fg);

// The subrectangles of one tile (`data` is overwritten) into `encoded`, count byte first;
// the bytes written, or -1 as soon as they would exceed the tile's raw size.
int hextileEncodeTile8(rdr::U8* data, int w, int h, int flags, rdr::U8 bg, rdr::U8* encoded);
int hextileEncodeTile16(rdr::U16* data, int w, int h, int flags, rdr::U16 bg, rdr::U8* encoded);
int hextileEncodeTile32(rdr::U32* data, int w, int h, int flags, rdr::U32 bg, rdr::U8* encoded);

}  // namespace rfb
