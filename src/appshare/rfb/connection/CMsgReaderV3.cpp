/*
 * Turns the sharing side's byte stream into calls on the handler. readServerInit has to run before
 * the first readMsg, because its fields come first on the wire. After that the counter
 * nUpdateRectsLeft decides how the next bytes are parsed: at zero they start a new message, above
 * zero they are the next rectangle of the open update.
 */
#include "appshare/rfb/connection/CMsgReaderV3.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/msgTypes.h"
#include "appshare/rfb/pixels/PixelFormat.h"

#include <cstdio>
#include <memory>

namespace rfb {

CMsgReaderV3::CMsgReaderV3(CMsgHandler* handler_, rdr::InStream* is_) : CMsgReader(handler_, is_) {}

void CMsgReaderV3::readServerInit() {
    const int width = is->readU16();
    const int height = is->readU16();
    checkDesktopSize(width, height);
    handler->setDesktopSize(width, height);
    PixelFormat pf;
    pf.read(is);
    checkPixelFormat(pf);
    handler->setPixelFormat(pf);
    std::unique_ptr<char[]> name(is->readString());
    handler->setName(name.get());
    handler->serverInit();
}

void CMsgReaderV3::readMsg() {
    // Rectangles carry no type byte, so an open update has to be continued before anything is read
    // as a type.
    if (nUpdateRectsLeft > 0) {
        readUpdateRect();
        return;
    }
    const int type = is->readU8();
    switch (type) {
        case msgTypeFramebufferUpdate:
            readUpdateHeader();
            break;
        case msgTypeSetColourMapEntries:
            readSetColourMapEntries();
            break;
        case msgTypeBell:
            readBell();
            break;
        case msgTypeServerCutText:
            readServerCutText();
            break;
        default:
            std::fprintf(stderr, "unknown message type %d\n", type);
            throw rdr::Exception("unknown message type");
    }
}

void CMsgReaderV3::readUpdateHeader() {
    is->skip(1);
    nUpdateRectsLeft = is->readU16();
    readFramebufferUpdateStart();
    // An update of zero rectangles never reaches readUpdateRect, so its end is reported here to
    // pair with the start.
    if (nUpdateRectsLeft == 0) readFramebufferUpdateEnd();
}

void CMsgReaderV3::readUpdateRect() {
    const int x = is->readU16();
    const int y = is->readU16();
    const int w = is->readU16();
    const int h = is->readU16();
    // Pseudo-encodings are negative numbers sent as U32; the signed cast turns 0xFFFFFFFF into -1,
    // so the case labels can match.
    const rdr::S32 encoding = rdr::S32(is->readU32());
    switch (encoding) {
        case pseudoEncodingCursor:
            readSetCursor(w, h, Point(x, y));
            break;
        case pseudoEncodingDesktopSize:
            checkDesktopSize(w, h);
            handler->setDesktopSize(w, h);
            break;
        default:
            readRect(Rect(x, y, x + w, y + h), unsigned(encoding));
            break;
    }
    nUpdateRectsLeft--;
    // With 65535 rectangles announced and LastRect as the third, the counter falls to 65532, then
    // to 0, and the end is reported in this same call.
    if (encoding == pseudoEncodingLastRect) nUpdateRectsLeft = 0;
    if (nUpdateRectsLeft == 0) readFramebufferUpdateEnd();
}

}  // namespace rfb
