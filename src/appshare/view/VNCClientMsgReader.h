// The viewer's reader of the sharing side's messages, with this system's protocol changes:
// every real rectangle carries its payload length L after its header, and the reader resumes
// exactly L bytes after it whatever the decoder consumed; the decoder reads from a view of
// those L bytes (or of what the chunk holds of them), so a short or hostile payload ends that
// rectangle only. It accepts the server's SetPixelFormat (type 10), refuses rectangles outside
// the framebuffer and encodings of 256 and above other than the handled pseudo-encodings,
// and counts the payload bytes for the bit rate.
//
// Threads: used on the viewer's connection thread only.
#pragma once

#include <cstdint>

#include "appshare/rfb/connection/CMsgReaderV3.h"

class CMsgHandlerEx;

class CVNCClientMsgReader : public rfb::CMsgReaderV3 {
public:
    // All three are borrowed and outlive the reader; `handlerEx` may be none.
    CVNCClientMsgReader(rfb::CMsgHandler* handler, rdr::InStream* is, CMsgHandlerEx* handlerEx);
    ~CVNCClientMsgReader() override = default;

    // Types 0 to 3 and 10, or the next rectangle while an update is open.
    void readMsg() override;

    // Bits per second of rectangle payload since the last reading (tick count in ms); 0, with
    // nothing reset, when no millisecond passed.
    uint32_t GetBitrate();

protected:
    void readRect(const rfb::Rect& r, unsigned int encoding) override;

private:
    // Type 10: the new format goes to the extended handler, and the decoders that keep
    // per-format state are made afresh.
    void readServerSetPixelFormat();

    CMsgHandlerEx* m_pHandlerEx;
    uint32_t m_nRectBytes = 0;
    uint32_t m_nLastBitrateTick;
};
