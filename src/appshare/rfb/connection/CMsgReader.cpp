/*
 * Turns the sharing side's messages into handler calls. For each rectangle, readRect checks the
 * bounds, then brackets decodeRect with beginRect and endRect; decodeRect handles CopyRect itself
 * and passes other encodings to a decoder, which reads from this object's stream and delivers
 * pixels to the handler. Decoders are created on first use and kept for later rectangles. Sizes
 * from the wire are checked against the desktop, the settings or the bytes at hand before they are
 * used.
 */
#include "appshare/rfb/connection/CMsgReader.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/rfb/params/ServerParameters.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace rfb {

namespace {

// A fixed limit: the clipboard of this system never needs more.
constexpr rdr::U32 kMaxServerCutText = 256 * 1024;

}  // namespace

CMsgReader::CMsgReader(CMsgHandler* handler_, rdr::InStream* is_) : handler(handler_), is(is_) {}

CMsgReader::~CMsgReader() {
    for (Decoder*& d : decoders) {
        delete d;
        d = nullptr;
    }
}

rdr::U8* CMsgReader::getImageBuf(int required, int requested, int* nPixels) {
    return imageBuf.get(required, requested, imageBufIdealSize, bpp() / 8, nPixels);
}

int CMsgReader::bpp() const {
    return handler->cp().pf().bpp;
}

rdr::InStream* CMsgReader::setInStream(rdr::InStream* stream) {
    rdr::InStream* previous = is;
    is = stream;
    return previous;
}

void CMsgReader::readSetColourMapEntries() {
    is->skip(1);
    const int first = is->readU16();
    const int n = is->readU16();
    // At most 3 x 65535 values: bounded by the wire type.
    std::unique_ptr<rdr::U16[]> rgbs(new rdr::U16[size_t(n) * 3 + 1]);
    // Three values, red, green and blue, for each entry. The array is freed on return, so the
    // handler must copy what it keeps.
    for (int i = 0; i < n * 3; i++) rgbs[size_t(i)] = is->readU16();
    handler->setColourMapEntries(first, n, rgbs.get());
}

void CMsgReader::readBell() {
    handler->bell();
}

void CMsgReader::readServerCutText() {
    rdr::U32 len = 0;
    const std::unique_ptr<char[]> text = readCutText(is, kMaxServerCutText, &len);
    // No text means it was over the limit and has been skipped; the handler then hears nothing.
    if (text) handler->serverCutText(text.get(), int(len));
}

void CMsgReader::readFramebufferUpdateStart() {
    handler->framebufferUpdateStart();
}

void CMsgReader::readFramebufferUpdateEnd() {
    handler->framebufferUpdateEnd();
}

void CMsgReader::checkRectBounds(const Rect& r) const {
    const ConnParams& cp = handler->cp();
    // The bottom right corner is exclusive: on an 800 pixel wide desktop a rectangle may end at x
    // = 800, but not at 801.
    if (r.br.x > cp.width || r.br.y > cp.height) {
        std::fprintf(stderr, "Rect too big: %dx%d at %d,%d exceeds %dx%d\n", r.width(), r.height(), r.tl.x,
                     r.tl.y, cp.width, cp.height);
        throw rdr::Exception("Rect too big");
    }
}

void CMsgReader::checkDesktopSize(int width, int height) {
    const int maxWidth = params::maxDesktopWidth;
    const int maxHeight = params::maxDesktopHeight;
    if (width > maxWidth || height > maxHeight) {
        char text[128];
        std::snprintf(text, sizeof(text), "Desktop size %dx%d exceeds the limit %dx%d", width, height,
                      maxWidth, maxHeight);
        throw rdr::Exception(text);
    }
}

void CMsgReader::decodeRect(const Rect& r, unsigned int encoding) {
    if (encoding == unsigned(encodingCopyRect)) {
        readCopyRect(r);
        return;
    }
    // The range test guards the index into decoders, and also catches negative pseudo-encodings,
    // which are huge as unsigned numbers.
    if (encoding > unsigned(encodingMax) || (!decoders[encoding] && !Decoder::supported(encoding))) {
        std::fprintf(stderr, "Unknown rect encoding %d\n", int(encoding));
        throw rdr::Exception("Unknown rect encoding");
    }
    // Kept until forgetDecoder or the destructor, so state a decoder carries from one rectangle to
    // the next survives.
    if (!decoders[encoding]) decoders[encoding] = Decoder::createDecoder(encoding, this);
    decoders[encoding]->readRect(r, handler);
}

void CMsgReader::forgetDecoder(unsigned int encoding) {
    if (encoding > unsigned(encodingMax)) return;
    delete decoders[encoding];
    decoders[encoding] = nullptr;
}

void CMsgReader::readRect(const Rect& r, unsigned int encoding) {
    // This marker covers no area and has no pixel data, so it gets neither a bounds check nor
    // begin and end calls.
    if (encoding == unsigned(pseudoEncodingLastRect)) return;
    checkRectBounds(r);
    // Reported but not skipped: data may still follow, as CopyRect's source point does, and
    // leaving it unread would misalign the stream.
    if (r.is_empty()) std::fprintf(stderr, "Warning: zero size rect\n");
    handler->beginRect(r, encoding);
    decodeRect(r, encoding);
    handler->endRect(r, encoding);
}

void CMsgReader::readCopyRect(const Rect& r) {
    const int srcX = is->readU16();
    const int srcY = is->readU16();
    // The destination was checked in readRect; the source area of the same size needs its own
    // check.
    checkRectBounds(Rect(srcX, srcY, srcX + r.width(), srcY + r.height()));
    handler->copyRect(r, srcX, srcY);
}

void CMsgReader::readSetCursor(int width, int height, const Point& hotspot) {
    const uint64_t dataLen = uint64_t(width) * uint64_t(height) * uint64_t(bpp() / 8);
    // The mask has one bit per pixel, with rows padded to whole bytes. A 33x32 cursor at 32 bits
    // needs 4224 bytes of pixels and 5 * 32 = 160 of mask.
    const uint64_t maskLen = uint64_t((width + 7) / 8) * uint64_t(height);
    // Both come from the chunk in hand: what it does not hold is never allocated.
    const uint64_t need = dataLen + maskLen;
    // The clamp stops a need beyond 32 bits from wrapping to a small number in the cast; the
    // comparison itself uses the full value.
    if (need > bytesAvailable(is, rdr::U32(std::min<uint64_t>(need, UINT32_MAX))))
        throw rdr::Exception("Cursor data exceeds the message");
    std::unique_ptr<rdr::U8[]> data(new rdr::U8[size_t(dataLen) + 1]);
    std::unique_ptr<rdr::U8[]> mask(new rdr::U8[size_t(maskLen) + 1]);
    readBytesExact(is, data.get(), rdr::U32(dataLen));
    readBytesExact(is, mask.get(), rdr::U32(maskLen));
    // Both arrays are freed on return, so the handler has to copy the cursor.
    handler->setCursor(width, height, hotspot, data.get(), mask.get());
}

}  // namespace rfb
