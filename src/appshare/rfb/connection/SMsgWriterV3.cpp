/*
 * Frames updates in two ways. With a count, the header goes straight to the real stream and
 * nRectsInHeader holds the announced number. Without one, os points at the buffer updateOS and
 * nRectsInHeader is 0 until the end, when the header can be written with the true count. Cursor,
 * desktop-size and encoded rectangles pass through countRect before their bytes are written, which
 * keeps count and content in step.
 */
#include "appshare/rfb/connection/SMsgWriterV3.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/WriteSetCursorCallback.h"
#include "appshare/rfb/connection/msgTypes.h"

#include <cstring>

namespace rfb {

namespace {

// The header count of an update whose rectangles are ended by a LastRect.
constexpr int kUncounted = 0xFFFF;

void writeRectHeader(rdr::OutStream* os, int x, int y, int w, int h, int encoding) {
    os->writeU16(rdr::U16(x));
    os->writeU16(rdr::U16(y));
    os->writeU16(rdr::U16(w));
    os->writeU16(rdr::U16(h));
    os->writeU32(rdr::U32(encoding));
}

}  // namespace

SMsgWriterV3::SMsgWriterV3(ConnParams* cp_, rdr::OutStream* os_) : SMsgWriter(cp_, os_), realOS(os_) {}

SMsgWriterV3::~SMsgWriterV3() = default;

// This message has no type byte, so startMsg is not used. The name follows its length without a
// terminating zero.
void SMsgWriterV3::writeServerInit() {
    os->writeU16(rdr::U16(cp->width));
    os->writeU16(rdr::U16(cp->height));
    cp->pf().write(os);
    const char* name = cp->name();
    const size_t len = std::strlen(name);
    os->writeU32(rdr::U32(len));
    os->writeBytes(name, int(len));
    endMsg();
}

void SMsgWriterV3::startMsg(int type) {
    // While an update is buffered, a type byte would land among its rectangles and the client
    // would read it as part of one.
    if (os != realOS) throw rdr::Exception("startMsg called while writing an update?");
    os->writeU8(rdr::U8(type));
}

void SMsgWriterV3::endMsg() {
    os->flush();
}

bool SMsgWriterV3::writeSetDesktopSize() {
    if (!cp->supportsDesktopResize) return false;
    needSetDesktopSize = true;
    return true;
}

void SMsgWriterV3::cursorChange(WriteSetCursorCallback* cb) {
    wsccb = cb;
}

void SMsgWriterV3::countRect(const char* outOfSync) {
    // A zero header count marks the buffered form. Rectangle 65535 first sends the 65534 before
    // it, then counts as number 1 of the next message; the reset comes after continueUpdate, which
    // still needs the old count.
    if (nRectsInHeader == 0 && nRectsInUpdate == kMaxRectsPerMessage) {
        continueUpdate();
        nRectsInUpdate = 0;
    }
    if (++nRectsInUpdate > nRectsInHeader && nRectsInHeader) throw rdr::Exception(outOfSync);
}

void SMsgWriterV3::continueUpdate() {
    if (os != updateOS.get()) return;
    writeBufferedRects();
    os = updateOS.get();
}

void SMsgWriterV3::writeBufferedRects() {
    // The real stream must be back in place before startMsg, which throws otherwise.
    // continueUpdate points os at the emptied buffer again afterwards.
    os = realOS;
    startMsg(msgTypeFramebufferUpdate);
    os->pad(1);
    os->writeU16(rdr::U16(nRectsInUpdate));
    os->writeBytes(updateOS->data(), updateOS->length());
    updateOS->clear();
}

void SMsgWriterV3::writeSetCursor(int width, int height, const Point& hotspot, void* data, void* mask) {
    if (!wsccb) return;
    countRect("SMsgWriterV3::writeSetCursor: nRects out of sync");
    writeRectHeader(os, hotspot.x, hotspot.y, width, height, pseudoEncodingCursor);
    os->writeBytes(data, width * height * (bpp() / 8));
    // The mask has one bit per pixel with rows padded to whole bytes: a width of 17 takes 3 bytes
    // per row.
    os->writeBytes(mask, (width + 7) / 8 * height);
}

bool SMsgWriterV3::needFakeUpdate() {
    return wsccb || needSetDesktopSize;
}

void SMsgWriterV3::writePendingCursor() {
    if (!wsccb) return;
    wsccb->writeSetCursorCallback();
    // Cleared only after the call, because writeSetCursor writes nothing once wsccb is null.
    wsccb = nullptr;
}

void SMsgWriterV3::writeFramebufferUpdateStart(int nRects) {
    startMsg(msgTypeFramebufferUpdate);
    os->pad(1);
    // Pending rectangles belong to the announced count: 5 rectangles with a cursor and a desktop
    // size pending announce 7. The uncounted marker is not a number and must stay as it is.
    if (nRects != kUncounted) {
        if (needSetDesktopSize) nRects++;
        if (wsccb) nRects++;
    }
    os->writeU16(rdr::U16(nRects));
    nRectsInUpdate = 0;
    nRectsInHeader = nRects;
    // The cursor goes through countRect, so both counters and the header must be set first.
    writePendingCursor();
}

void SMsgWriterV3::writeFramebufferUpdateStart() {
    nRectsInUpdate = nRectsInHeader = 0;
    if (!updateOS) updateOS.reset(new rdr::MemOutStream(1024));
    os = updateOS.get();
    writePendingCursor();
}

void SMsgWriterV3::finishUpdateRects() {
    if (needSetDesktopSize) {
        if (!cp->supportsDesktopResize) throw rdr::Exception("Client does not support desktop resize");
        countRect("SMsgWriterV3 setDesktopSize: nRects out of sync");
        writeRectHeader(os, 0, 0, cp->width, cp->height, pseudoEncodingDesktopSize);
        needSetDesktopSize = false;
    }
    // The LastRect is a terminator and is not counted. The equality check below applies only to a
    // real announced count.
    if (nRectsInHeader == kUncounted) writeLastRect();
    if (nRectsInHeader && nRectsInHeader != kUncounted && nRectsInUpdate != nRectsInHeader)
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");
}

void SMsgWriterV3::writeFramebufferUpdateEnd() {
    // Must come before the buffer is sent, since a pending desktop-size rectangle still has to
    // enter the buffer and its count.
    finishUpdateRects();
    if (os == updateOS.get()) writeBufferedRects();
    noteUpdateSent();
    endMsg();
}

void SMsgWriterV3::startRect(const Rect& r, unsigned int encoding) {
    // Counting comes before noteRectStart because it may send and clear the buffer, which would
    // spoil a length already noted. The header is written after it and so counts towards the
    // rectangle's bytes.
    countRect("SMsgWriterV3::startRect: nRects out of sync");
    noteRectStart(r, encoding);
    writeRectHeader(os, r.tl.x, r.tl.y, r.width(), r.height(), int(encoding));
}

void SMsgWriterV3::endRect() {
    noteRectEnd();
}

void SMsgWriterV3::writeLastRect() {
    writeRectHeader(os, 0, 0, 0, 0, pseudoEncodingLastRect);
}

}  // namespace rfb
