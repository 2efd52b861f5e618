// The viewer's writer of its messages: one method per message, each leaving as one chunk
// (the version-3 form flushes at the end of every message). As an InputHandler it sends the
// user's keys, pointer and clipboard text.
//
// Threads: used on the viewer's connection thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/connection/InputHandler.h"
#include "appshare/rfb/pixels/Rect.h"

namespace rdr {
class OutStream;
}

namespace rfb {

class ConnParams;
class PixelFormat;

class CMsgWriter : public InputHandler {
public:
    ~CMsgWriter() override = default;
    CMsgWriter(const CMsgWriter&) = delete;
    CMsgWriter& operator=(const CMsgWriter&) = delete;

    void keyEvent(rdr::U32 key, bool down) override;
    // The position is clamped to the framebuffer of the connection parameters.
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int length) override;

    virtual void writeClientInit(bool shared) = 0;
    virtual void writeSetPixelFormat(const PixelFormat& pf);
    virtual void writeSetEncodings(int nEncodings, rdr::U32* encodings);
    // The list built from the connection parameters and the decoder registry: Cursor and
    // DesktopSize when enabled, `preferredEncoding`, CopyRect when asked for, then every other
    // supported encoding from 255 down.
    virtual void writeSetEncodings(int preferredEncoding, bool useCopyRect);
    virtual void writeFramebufferUpdateRequest(const Rect& r, bool incremental);

protected:
    // Both are borrowed and outlive the writer.
    CMsgWriter(ConnParams* cp, rdr::OutStream* os);

    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    ConnParams* cp;
    rdr::OutStream* os;
};

}  // namespace rfb
