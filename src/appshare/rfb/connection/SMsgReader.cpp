/*
 * Parses the bodies of the viewer's messages and hands each to the handler as one call. The
 * message type must already have been consumed, and the order of the reads is the wire layout.
 * Coordinates and keys are passed on as received, so range checks against the framebuffer are left
 * to the handler.
 */
#include "appshare/rfb/connection/SMsgReader.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/PixelFormat.h"

#include <memory>

namespace rfb {

SMsgReader::SMsgReader(SMsgHandler* handler_, rdr::InStream* is_) : handler(handler_), is(is_) {}

void SMsgReader::readSetPixelFormat() {
    is->skip(3);
    PixelFormat pf;
    pf.read(is);
    // Checked before any handler sees it, whatever the handler does with it.
    checkPixelFormat(pf);
    handler->setPixelFormat(pf);
}

void SMsgReader::readSetEncodings() {
    is->skip(1);
    const int n = is->readU16();
    // At most 65535 entries: bounded by the wire type.
    std::unique_ptr<rdr::U32[]> encodings(new rdr::U32[n ? size_t(n) : 1]);
    for (int i = 0; i < n; i++) encodings[size_t(i)] = is->readU32();
    // An empty list still has a one-element buffer behind it, so the pointer is valid with a count
    // of 0. The buffer is freed on return; a handler has to copy what it keeps.
    handler->setEncodings(n, encodings.get());
}

void SMsgReader::readFramebufferUpdateRequest() {
    const bool incremental = is->readU8() != 0;
    const int x = is->readU16();
    const int y = is->readU16();
    const int w = is->readU16();
    const int h = is->readU16();
    // The far edges can reach 65535 + 65535 = 131070, which an int holds but 16 bits would not.
    handler->framebufferUpdateRequest(Rect(x, y, x + w, y + h), incremental);
}

void SMsgReader::readKeyEvent() {
    const bool down = is->readU8() != 0;
    is->skip(2);
    const rdr::U32 key = is->readU32();
    handler->keyEvent(key, down);
}

void SMsgReader::readPointerEvent() {
    const int mask = is->readU8();
    const int x = is->readU16();
    const int y = is->readU16();
    handler->pointerEvent(Point(x, y), mask);
}

void SMsgReader::readClientCutText() {
    rdr::U32 len = 0;
    const std::unique_ptr<char[]> text = readCutText(is, rdr::U32(int(params::maxCutText)), &len);
    // Without a text the handler is not called, and the message is passed over silently.
    if (text) handler->clientCutText(text.get(), int(len));
}

}  // namespace rfb
