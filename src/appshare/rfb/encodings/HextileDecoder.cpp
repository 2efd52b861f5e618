/*
 * Turns the Hextile bytes of one rectangle into finished tiles for the handler. readRect borrows
 * the reader's image buffer and picks the template instance by pixel size; hextileDecode then
 * reads a mask byte per tile, paints the tile in the buffer and passes it on. Background and
 * foreground outlive the tile they were read in, so the tiles must be decoded in wire order.
 */
#include "appshare/rfb/encodings/HextileDecoder.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgReader.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/Hextile.h"

namespace rfb {

namespace {

// Four tiles: a subrectangle at x, y <= 15 of up to 16 x 16 pixels, placed with the tile's
// own stride (at most 16), ends at pixel (15 + 15) x 16 + 15 + 15 = 510.
constexpr int kTileBufferPixels = 1024;

template <class T>
void hextileDecode(const Rect& r, rdr::InStream* is, T* buf, CMsgHandler* handler) {
    T bg = 0, fg = 0;
    forEachHextileTile(r, [&](const Rect& t) {
        const int w = t.width();
        const int h = t.height();
        const int flags = is->readU8();
        // A raw tile is w * h plain pixels: the other mask bits are not looked at, and bg and fg
        // keep their values for the next tile.
        if (flags & hextileRaw) {
            readBytesExact(is, buf, rdr::U32(w * h) * sizeof(T));
            handler->imageRect(t, buf);
            return;
        }
        if (flags & hextileBgSpecified) bg = readPixel<T>(is);
        for (int i = 0; i < w * h; i++) buf[i] = bg;
        if (flags & hextileFgSpecified) fg = readPixel<T>(is);
        if (flags & hextileAnySubrects) {
            const int nSubrects = is->readU8();
            for (int i = 0; i < nSubrects; i++) {
                // This overwrites the carried foreground, so a later tile that brings none of its
                // own is painted in the last colour read here.
                if (flags & hextileSubrectsColoured) fg = readPixel<T>(is);
                const int xy = is->readU8();
                const int wh = is->readU8();
                // Position and size take a byte each, the size less one: 0x35 and 0x1F give x 3, y
                // 5, width 2 and height 16.
                const int sx = xy >> 4, sy = xy & 15;
                const int sw = (wh >> 4) + 1, sh = (wh & 15) + 1;
                for (int y = sy; y < sy + sh; y++) {
                    T* p = buf + y * w + sx;
                    for (int x = 0; x < sw; x++) p[x] = fg;
                }
            }
        }
        handler->imageRect(t, buf);
    });
}

}  // namespace

void hextileDecode8(const Rect& r, rdr::InStream* is, rdr::U8* buf, CMsgHandler* handler) {
    hextileDecode(r, is, buf, handler);
}
void hextileDecode16(const Rect& r, rdr::InStream* is, rdr::U16* buf, CMsgHandler* handler) {
    hextileDecode(r, is, buf, handler);
}
void hextileDecode32(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* handler) {
    hextileDecode(r, is, buf, handler);
}

Decoder* HextileDecoder::create(CMsgReader* reader) {
    return new HextileDecoder(reader);
}

void HextileDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    rdr::U8* buf = reader->getImageBuf(kTileBufferPixels);
    switch (reader->bpp()) {
        case 8:
            hextileDecode8(r, is, buf, handler);
            break;
        case 16:
            hextileDecode16(r, is, reinterpret_cast<rdr::U16*>(buf), handler);
            break;
        case 32:
            hextileDecode32(r, is, reinterpret_cast<rdr::U32*>(buf), handler);
            break;
        default:
            break;
    }
}

}  // namespace rfb
