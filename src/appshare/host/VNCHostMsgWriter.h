// The sharer's writer over the session-backed output stream, which keeps everything written
// since the last flush in one growing buffer. That is what lets it give every real
// rectangle (encodings 0 ... 255, CopyRect included) its 4-byte payload length, patched in
// when the rectangle ends, and patch an update's rectangle count into its header when the
// update ends; the whole update then leaves as one chunk. An update of more rectangles than
// one header counts is written as several FramebufferUpdate messages in that chunk. It also
// sends the server's SetPixelFormat (type 10).
//
// Threads: used on the sharer's connection thread only.
#pragma once

#include "appshare/rfb/connection/SMsgWriterV3.h"

namespace rfb {
class PixelFormat;
}

namespace VNCHOST {

class CVNCHostOutStream;

class CVNCHostMsgWriter : public rfb::SMsgWriterV3 {
public:
    // Both are borrowed and outlive the writer.
    CVNCHostMsgWriter(rfb::ConnParams* cp, CVNCHostOutStream* os);
    ~CVNCHostMsgWriter() override = default;

    // Reserves the update's header; its count is patched in at the end.
    void writeFramebufferUpdateStart() override;
    using rfb::SMsgWriterV3::writeFramebufferUpdateStart;
    void writeFramebufferUpdateEnd() override;
    // The rectangle header followed by a reserved length field.
    void startRect(const rfb::Rect& r, unsigned int encoding) override;
    // Patches the payload length into the field.
    void endRect() override;
    // Type 10: the pixel format of all following pixel data. The ZRLE and Tight encoders
    // are made afresh after it, in step with the viewer's decoders.
    virtual void writeSetPixelFormat(const rfb::PixelFormat& pf);

protected:
    // Also refuses a message while an update with a reserved header is open: the message
    // would flush the update half-written.
    void startMsg(int type) override;
    // Patches the count into the open header and reserves the next one.
    void continueUpdate() override;

private:
    // Writes `value` over the four bytes at stream length `at`, which are already written.
    void patchU32(int at, rdr::U32 value);

    CVNCHostOutStream* m_pHostOutStream;
    int m_nUpdateHeaderPos = -1;
    int m_nLengthPos = -1;
};

}  // namespace VNCHOST
