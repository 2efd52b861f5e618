/*
 * Draws an RRE rectangle through fillRect calls alone, without a pixel buffer. readRect picks the
 * template instance by pixel size; rreDecode reads the count and the background, fills the whole
 * area, then paints the subrectangles in stream order, so later ones cover earlier ones.
 */
#include "appshare/rfb/encodings/RREDecoder.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgReader.h"
#include "appshare/rfb/connection/streamUtil.h"

namespace rfb {

namespace {

template <class T>
void rreDecode(const Rect& r, rdr::InStream* is, CMsgHandler* handler) {
    const rdr::U32 count = is->readU32();
    const T bg = readPixel<T>(is);
    // An empty rectangle still carries its payload, but there is nothing to draw.
    if (!r.is_empty()) handler->fillRect(r, bg);
    // The count was a signed number once: one with the top bit set draws nothing more.
    const rdr::U32 nSubrects = (count & 0x80000000u) ? 0 : count;
    for (rdr::U32 i = 0; i < nSubrects; i++) {
        // All five fields are read before the clipping decides whether to draw, which keeps the
        // stream in step.
        const T pixel = readPixel<T>(is);
        const int x = is->readU16();
        const int y = is->readU16();
        const int w = is->readU16();
        const int h = is->readU16();
        // Offsets are relative to the rectangle's corner: in a rectangle spanning x 10 to 20, x 5
        // with width 10 gives 15 to 25, cut to 15 to 20.
        const Rect sub = Rect(r.tl.x + x, r.tl.y + y, r.tl.x + x + w, r.tl.y + y + h).intersect(r);
        if (!sub.is_empty()) handler->fillRect(sub, pixel);
    }
}

}  // namespace

void rreDecode8(const Rect& r, rdr::InStream* is, CMsgHandler* handler) {
    rreDecode<rdr::U8>(r, is, handler);
}
void rreDecode16(const Rect& r, rdr::InStream* is, CMsgHandler* handler) {
    rreDecode<rdr::U16>(r, is, handler);
}
void rreDecode32(const Rect& r, rdr::InStream* is, CMsgHandler* handler) {
    rreDecode<rdr::U32>(r, is, handler);
}

Decoder* RREDecoder::create(CMsgReader* reader) {
    return new RREDecoder(reader);
}

void RREDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    switch (reader->bpp()) {
        case 8:
            rreDecode8(r, is, handler);
            break;
        case 16:
            rreDecode16(r, is, handler);
            break;
        case 32:
            rreDecode32(r, is, handler);
            break;
        default:
            break;
    }
}

}  // namespace rfb
