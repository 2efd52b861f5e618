#include "appshare/host/VNCHostMsgWriter.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/connection/msgTypes.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/vncmp/VNCHostOutStream.h"

namespace VNCHOST {

namespace {

// The four header bytes of a FramebufferUpdate message of `rects` rectangles.
rdr::U32 updateHeader(int rects) {
    return rdr::U32(rfb::msgTypeFramebufferUpdate) << 24 | rdr::U16(rects);
}

}  // namespace

CVNCHostMsgWriter::CVNCHostMsgWriter(rfb::ConnParams* cp_, CVNCHostOutStream* os_)
    : rfb::SMsgWriterV3(cp_, os_), m_pHostOutStream(os_) {}

void CVNCHostMsgWriter::startMsg(int type) {
    if (m_nUpdateHeaderPos >= 0) throw rdr::Exception("startMsg called while writing an update?");
    rfb::SMsgWriterV3::startMsg(type);
}

void CVNCHostMsgWriter::patchU32(int at, rdr::U32 value) {
    // Everything since the last flush lies in one buffer: `at` is an offset into it.
    rdr::U8* p = m_pHostOutStream->getptr() - (m_pHostOutStream->length() - at);
    p[0] = rdr::U8(value >> 24);
    p[1] = rdr::U8(value >> 16);
    p[2] = rdr::U8(value >> 8);
    p[3] = rdr::U8(value);
}

void CVNCHostMsgWriter::writeFramebufferUpdateStart() {
    nRectsInUpdate = nRectsInHeader = 0;
    m_nUpdateHeaderPos = m_pHostOutStream->length();
    os->pad(4);
    writePendingCursor();
}

void CVNCHostMsgWriter::writeFramebufferUpdateEnd() {
    finishUpdateRects();
    if (nRectsInHeader == 0 && m_nUpdateHeaderPos >= 0)
        patchU32(m_nUpdateHeaderPos, updateHeader(nRectsInUpdate));
    m_nUpdateHeaderPos = -1;
    noteUpdateSent();
    endMsg();
}

void CVNCHostMsgWriter::continueUpdate() {
    if (m_nUpdateHeaderPos < 0) return;
    patchU32(m_nUpdateHeaderPos, updateHeader(nRectsInUpdate));
    m_nUpdateHeaderPos = m_pHostOutStream->length();
    os->pad(4);
}

void CVNCHostMsgWriter::startRect(const rfb::Rect& r, unsigned int encoding) {
    rfb::SMsgWriterV3::startRect(r, encoding);
    m_nLengthPos = m_pHostOutStream->length();
    os->pad(4);
}

void CVNCHostMsgWriter::endRect() {
    if (m_nLengthPos >= 0) {
        patchU32(m_nLengthPos, rdr::U32(m_pHostOutStream->length() - m_nLengthPos - 4));
        m_nLengthPos = -1;
    }
    rfb::SMsgWriterV3::endRect();
}

void CVNCHostMsgWriter::writeSetPixelFormat(const rfb::PixelFormat& pf) {
    startMsg(rfb::msgTypeServerSetPixelFormat);
    os->pad(3);
    pf.write(os);
    endMsg();
    // The viewer's reader makes its ZRLE and Tight decoders afresh at this message: new
    // encoders start their deflate streams at the same point.
    forgetEncoder(rfb::encodingZRLE);
    forgetEncoder(rfb::encodingTight);
}

}  // namespace VNCHOST
