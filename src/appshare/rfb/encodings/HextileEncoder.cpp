/*
 * Codes a rectangle as Hextile tiles straight into the writer's stream. For each tile
 * hextileEncode fetches the pixels, has testTileType choose the colours and the mask, and has
 * encodeTile build the subrectangles in a local buffer, since their size decides between the coded
 * and the raw form. The last background and foreground sent are remembered across tiles and must
 * match what a decoder holds at that point, so every path that changes the decoder's colours also
 * updates or invalidates them.
 */
#include "appshare/rfb/encodings/HextileEncoder.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/encodings/Hextile.h"
#include "appshare/rfb/encodings/SubrectSearch.h"
#include "appshare/rfb/pixels/ImageGetter.h"

#include <cstring>

namespace rfb {

namespace {

constexpr int kTilePixels = hextileTileSize * hextileTileSize;

// The scan stops at the first pixel of a third colour, so the counts cover only the pixels before
// it: A A B A C gives 3 for A and 1 for B, and A becomes the background. The tile must have at
// least one pixel; for a solid tile *fg is not written.
template <class T>
int testTileType(const T* data, int w, int h, T* bg, T* fg) {
    const T* p = data;
    const T* end = data + w * h;
    const T c1 = *p;
    int n1 = 0;
    while (p < end && *p == c1) {
        p++;
        n1++;
    }
    if (p == end) {
        *bg = c1;
        return 0;
    }
    const T c2 = *p;
    int n2 = 0;
    int flags = hextileAnySubrects;
    for (; p < end; p++) {
        if (*p == c1) {
            n1++;
        } else if (*p == c2) {
            n2++;
        } else {
            flags |= hextileSubrectsColoured;
            break;
        }
    }
    if (n1 >= n2) {
        *bg = c1;
        *fg = c2;
    } else {
        *bg = c2;
        *fg = c1;
    }
    return flags;
}

// Scans row by row for pixels that differ from bg. The count fits its byte: with tiles classified
// by testTileType, two-coloured ones have at most 128 foreground pixels out of 256, and
// many-coloured ones of 32 bits spend 6 bytes per subrectangle, so at most 170 fit into 1024
// bytes.
template <class T>
int encodeTile(T* data, int w, int h, int flags, T bg, rdr::U8* encoded) {
    const int rawSize = w * h * int(sizeof(T));
    const bool coloured = (flags & hextileSubrectsColoured) != 0;
    rdr::U8* count = encoded;
    rdr::U8* out = encoded + 1;
    *count = 0;
    for (int y = 0; y < h; y++) {
        const T* row = data + y * w;
        int x = 0;
        while (x < w) {
            if (row[x] == bg) {
                x++;
                continue;
            }
            const T colour = row[x];
            int sw, sh;
            findSubrect(data, w, h, x, y, colour, &sw, &sh);
            if (coloured) {
                if ((out - encoded) + int(sizeof(T)) > rawSize) return -1;
                std::memcpy(out, &colour, sizeof(T));
                out += sizeof(T);
            }
            // Tested before the two bytes are stored, so `encoded` needs no more than the raw size
            // of the tile. A subrectangle at x 3, y 5 starts with 0x35.
            if ((out - encoded) + 2 > rawSize) return -1;
            *out++ = rdr::U8(x << 4 | y);
            *out++ = rdr::U8((sw - 1) << 4 | (sh - 1));
            (*count)++;
            // The first row needs no clearing because x steps over it; the rows below are still to
            // be scanned.
            clearSubrectBelowFirstRow(data, w, x, y, sw, sh, bg);
            x += sw;
        }
    }
    return int(out - encoded);
}

template <class T>
void hextileEncode(const Rect& r, rdr::OutStream* os, ImageGetter* ig) {
    T tile[kTilePixels];
    rdr::U8 encoded[kTilePixels * sizeof(T)];
    T oldBg = 0, oldFg = 0;
    bool oldBgValid = false, oldFgValid = false;
    forEachHextileTile(r, [&](const Rect& t) {
        const int w = t.width();
        const int h = t.height();
        ig->getImage(tile, t);
        T bg = 0, fg = 0;
        int flags = testTileType(tile, w, h, &bg, &fg);
        if (!oldBgValid || oldBg != bg) {
            flags |= hextileBgSpecified;
            oldBg = bg;
            oldBgValid = true;
        }
        int encodedLength = 0;
        if (flags & hextileAnySubrects) {
            if (flags & hextileSubrectsColoured) {
                // The decoder's foreground will be replaced by the subrectangle colours, so the
                // next two-coloured tile has to send its own.
                oldFgValid = false;
            } else if (!oldFgValid || oldFg != fg) {
                flags |= hextileFgSpecified;
                oldFg = fg;
                oldFgValid = true;
            }
            encodedLength = encodeTile(tile, w, h, flags, bg, encoded);
            if (encodedLength < 0) {
                // The coder overwrote the tile: take its pixels again.
                ig->getImage(tile, t);
                os->writeU8(hextileRaw);
                os->writeBytes(tile, w * h * int(sizeof(T)));
                // The colours noted above for this tile were never sent, as a raw tile carries
                // just its mask and pixels. Forgetting both makes the next tile state its
                // background again.
                oldBgValid = oldFgValid = false;
                return;
            }
        }
        // The decoder reads in this order: mask, background, foreground, then the count and the
        // subrectangles.
        os->writeU8(rdr::U8(flags));
        if (flags & hextileBgSpecified) os->writeBytes(&bg, sizeof(T));
        if (flags & hextileFgSpecified) os->writeBytes(&fg, sizeof(T));
        if (flags & hextileAnySubrects) os->writeBytes(encoded, encodedLength);
    });
}

}  // namespace

void hextileEncode8(const Rect& r, rdr::OutStream* os, ImageGetter* ig) {
    hextileEncode<rdr::U8>(r, os, ig);
}
void hextileEncode16(const Rect& r, rdr::OutStream* os, ImageGetter* ig) {
    hextileEncode<rdr::U16>(r, os, ig);
}
void hextileEncode32(const Rect& r, rdr::OutStream* os, ImageGetter* ig) {
    hextileEncode<rdr::U32>(r, os, ig);
}

int hextileTestTileType8(const rdr::U8* data, int w, int h, rdr::U8* bg, rdr::U8* fg) {
    return testTileType(data, w, h, bg, fg);
}
int hextileTestTileType16(const rdr::U16* data, int w, int h, rdr::U16* bg, rdr::U16* fg) {
    return testTileType(data, w, h, bg, fg);
}
int hextileTestTileType32(const rdr::U32* data, int w, int h, rdr::U32* bg, rdr::U32* fg) {
    return testTileType(data, w, h, bg, fg);
}

int hextileEncodeTile8(rdr::U8* data, int w, int h, int flags, rdr::U8 bg, rdr::U8* encoded) {
    return encodeTile(data, w, h, flags, bg, encoded);
}
int hextileEncodeTile16(rdr::U16* data, int w, int h, int flags, rdr::U16 bg, rdr::U8* encoded) {
    return encodeTile(data, w, h, flags, bg, encoded);
}
int hextileEncodeTile32(rdr::U32* data, int w, int h, int flags, rdr::U32 bg, rdr::U8* encoded) {
    return encodeTile(data, w, h, flags, bg, encoded);
}

Encoder* HextileEncoder::create(SMsgWriter* writer) {
    return new HextileEncoder(writer);
}

bool HextileEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    writer->startRect(r, encodingHextile);
    rdr::OutStream* os = writer->getOutStream();
    switch (writer->bpp()) {
        case 8:
            hextileEncode8(r, os, ig);
            break;
        case 16:
            hextileEncode16(r, os, ig);
            break;
        case 32:
            hextileEncode32(r, os, ig);
            break;
        default:
            break;
    }
    writer->endRect();
    return true;
}

}  // namespace rfb
