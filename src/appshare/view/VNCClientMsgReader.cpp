/*
 * Reads the server's messages, handling the pixel format change itself and leaving the others to
 * the version-3 reader. For each rectangle it puts a bounded view of the payload in place of the
 * connection stream, lets the decoder run on that, then puts the stream back and moves it past the
 * payload. The payload lengths add up in a counter that GetBitrate() turns into a rate and clears.
 */
#include "appshare/view/VNCClientMsgReader.h"

#include <algorithm>
#include <cstdio>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgHandlerEx.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/msgTypes.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/vncmp/VncMpLog.h"
#include "keystone/baselib/WTime.h"

CVNCClientMsgReader::CVNCClientMsgReader(rfb::CMsgHandler* handler_, rdr::InStream* is_,
                                         CMsgHandlerEx* handlerEx)
    : rfb::CMsgReaderV3(handler_, is_),
      m_pHandlerEx(handlerEx),
      m_nLastBitrateTick(WBASELIB::GetTickCount()) {}

// The type byte is only peeked at, since the base reader has to read it itself. While rectangles
// are left, the next byte belongs to a rectangle header and must not be taken for a type.
void CVNCClientMsgReader::readMsg() {
    // Type 10 is this system's own; every other type is the version-3 reader's.
    if (nUpdateRectsLeft == 0 && is->check(1) && *is->getptr() == rfb::msgTypeServerSetPixelFormat) {
        is->skip(1);
        readServerSetPixelFormat();
        return;
    }
    rfb::CMsgReaderV3::readMsg();
}

void CVNCClientMsgReader::readServerSetPixelFormat() {
    // Three padding bytes stand between the type and the format, as in the client's
    // SetPixelFormat.
    is->skip(3);
    rfb::PixelFormat pf;
    pf.read(is);
    rfb::checkPixelFormat(pf);
    if (m_pHandlerEx) m_pHandlerEx->serverSetPixelFormat(pf);
    forgetDecoder(rfb::encodingZRLE);
    forgetDecoder(rfb::encodingTight);
}

void CVNCClientMsgReader::readRect(const rfb::Rect& r, unsigned int encoding) {
    // The marker has no length field, so nothing may be read for it.
    if (encoding == unsigned(rfb::pseudoEncodingLastRect)) return;
    // Negative encoding numbers are large values as unsigned, so this one comparison refuses them
    // too.
    if (encoding > unsigned(rfb::encodingMax)) {
        VncMpLogPrint("readRect,invalid encoding,x = %d,y = %d,width = %d,height = %d,enc = %d.\n", r.tl.x,
                      r.tl.y, r.width(), r.height(), int(encoding));
        throw rdr::Exception("Invalid encoding");
    }
    checkRectBounds(r);
    if (r.is_empty()) std::fprintf(stderr, "Warning: zero size rect\n");

    const rdr::U32 length = is->readU32();
    m_nRectBytes += length;
    handler->beginRect(r, encoding);

    // The length is compared with what the chunk holds, never added to a pointer first.
    const rdr::U32 held = rfb::bytesAvailable(is, length);
    const rdr::U8* payload = is->getptr();
    // With a length of 500 and 300 bytes held, the decoder sees 300 and the stream resumes after
    // those.
    rdr::MemInStream view(payload, int(held));
    // The view is a local object, so the connection stream must be put back on every way out, and
    // before the final setptr.
    rdr::InStream* connection = setInStream(&view);
    try {
        decodeRect(r, encoding);
    } catch (const rdr::EndOfStream&) {
        // What was drawn stays; the next rectangle is still found by the length.
        VncMpLogPrint("readRect,payload ended early,enc = %d,length = %u,held = %u,read = %d.\n",
                      int(encoding), length, held, view.pos());
    } catch (...) {
        setInStream(connection);
        throw;
    }
    setInStream(connection);
    handler->endRect(r, encoding);
    // A length beyond the chunk leaves nothing more to read in it.
    is->setptr(payload + held);
}

uint32_t CVNCClientMsgReader::GetBitrate() {
    const uint32_t now = WBASELIB::GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps past zero.
    const uint32_t elapsed = now - m_nLastBitrateTick;
    if (elapsed == 0) return 0;
    // The factor is 8 bits times 1000 ms: 125000 bytes in 1000 ms give 1000000 bits per second.
    const double bps = double(m_nRectBytes) * 8000.0 / double(elapsed);
    m_nLastBitrateTick = now;
    m_nRectBytes = 0;
    return bps >= 4294967295.0 ? UINT32_MAX : uint32_t(bps);
}
