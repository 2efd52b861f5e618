/*
 * Serialises the viewer's requests and input, each message bracketed by startMsg and endMsg, which
 * the derived class supplies. The borrowed connection parameters shape what is sent: their
 * capability flags select the pseudo-encodings, and their framebuffer size bounds the pointer
 * position.
 */
#include "appshare/rfb/connection/CMsgWriter.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/msgTypes.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelFormat.h"

#include <algorithm>

namespace rfb {

CMsgWriter::CMsgWriter(ConnParams* cp_, rdr::OutStream* os_) : cp(cp_), os(os_) {}

void CMsgWriter::writeSetPixelFormat(const PixelFormat& pf) {
    startMsg(msgTypeSetPixelFormat);
    os->pad(3);
    pf.write(os);
    endMsg();
}

void CMsgWriter::writeSetEncodings(int nEncodings, rdr::U32* encodings) {
    startMsg(msgTypeSetEncodings);
    os->pad(1);
    // The count travels as 16 bits while the loop below writes nEncodings entries, so the two
    // agree only for 0 to 65535.
    os->writeU16(rdr::U16(nEncodings));
    for (int i = 0; i < nEncodings; i++) os->writeU32(encodings[i]);
    endMsg();
}

void CMsgWriter::writeSetEncodings(int preferredEncoding, bool useCopyRect) {
    // Two pseudo-encodings, the preferred one, CopyRect and every number 0 ... 255.
    rdr::U32 encodings[4 + encodingMax + 1];
    // The order of filling is the order of preference that the peer sees.
    int n = 0;
    if (cp->supportsLocalCursor) encodings[n++] = rdr::U32(pseudoEncodingCursor);
    if (cp->supportsDesktopResize) encodings[n++] = rdr::U32(pseudoEncodingDesktopSize);
    // A preferred encoding that is negative or has no decoder is left out, as announcing it would
    // invite rectangles the viewer cannot decode.
    if (preferredEncoding >= 0 && Decoder::supported(unsigned(preferredEncoding)))
        encodings[n++] = rdr::U32(preferredEncoding);
    if (useCopyRect) encodings[n++] = rdr::U32(encodingCopyRect);
    // The preferred encoding is skipped because, if supported, it is already in the list.
    for (int i = encodingMax; i >= 0; i--)
        if (i != preferredEncoding && Decoder::supported(unsigned(i))) encodings[n++] = rdr::U32(i);
    writeSetEncodings(n, encodings);
}

void CMsgWriter::writeFramebufferUpdateRequest(const Rect& r, bool incremental) {
    startMsg(msgTypeFramebufferUpdateRequest);
    os->writeU8(incremental ? 1 : 0);
    os->writeU16(rdr::U16(r.tl.x));
    os->writeU16(rdr::U16(r.tl.y));
    os->writeU16(rdr::U16(r.width()));
    os->writeU16(rdr::U16(r.height()));
    endMsg();
}

void CMsgWriter::keyEvent(rdr::U32 key, bool down) {
    startMsg(msgTypeKeyEvent);
    os->writeU8(down ? 1 : 0);
    os->pad(2);
    os->writeU32(key);
    endMsg();
}

void CMsgWriter::pointerEvent(const Point& pos, int buttonMask) {
    // With a width of 1024, 1500 becomes 1023 and -5 becomes 0. The lower bound is applied last,
    // so a width of 0, whose upper bound is -1, still gives 0.
    const int x = std::max(0, std::min(pos.x, cp->width - 1));
    const int y = std::max(0, std::min(pos.y, cp->height - 1));
    startMsg(msgTypePointerEvent);
    os->writeU8(rdr::U8(buttonMask));
    os->writeU16(rdr::U16(x));
    os->writeU16(rdr::U16(y));
    endMsg();
}

void CMsgWriter::clientCutText(const char* text, int length) {
    startMsg(msgTypeClientCutText);
    writeCutText(os, text, length);
    endMsg();
}

}  // namespace rfb
