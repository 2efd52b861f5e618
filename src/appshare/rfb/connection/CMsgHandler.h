// What the viewer's message reader and the decoders deliver: the desktop's size, format and
// name, updates bracketed by their start and end and by each rectangle's begin and end, the
// pixels (fill, image, copy), the cursor, the bell and clipboard text. The handler owns the
// connection's parameters; the defaults store what belongs there.
//
// Threads: used on the viewer's connection thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class PixelFormat;

class CMsgHandler {
public:
    CMsgHandler() = default;
    virtual ~CMsgHandler() = default;
    CMsgHandler(const CMsgHandler&) = delete;
    CMsgHandler& operator=(const CMsgHandler&) = delete;

    // Stores the size in the connection parameters.
    virtual void setDesktopSize(int width, int height);
    // `data` holds width x height pixels and `mask` ((width + 7) / 8) x height bytes; both stay
    // the caller's.
    virtual void setCursor(int /*width*/, int /*height*/, const Point& /*hotspot*/, void* /*data*/,
                           void* /*mask*/) {}
    // Stores the format in the connection parameters (setPF, which may throw).
    virtual void setPixelFormat(const PixelFormat& pf);
    virtual void setName(const char* name);
    // Throws rdr::Exception "CMsgHandler::serverInit called": a connection must take over.
    virtual void serverInit();
    virtual void framebufferUpdateStart() {}
    virtual void framebufferUpdateEnd() {}
    virtual void beginRect(const Rect& /*r*/, unsigned int /*encoding*/) {}
    virtual void endRect(const Rect& /*r*/, unsigned int /*encoding*/) {}
    // Throws rdr::Exception "CMsgHandler::setColourMapEntries called".
    virtual void setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs);
    virtual void bell() {}
    virtual void serverCutText(const char* /*text*/, int /*length*/) {}
    // Pixels of the rectangle, in the connection's pixel format. `r` lies inside the
    // framebuffer; `pixels` holds its rows without gaps and stays the caller's.
    virtual void fillRect(const Rect& /*r*/, rdr::U32 /*pixel*/) {}
    virtual void imageRect(const Rect& /*r*/, void* /*pixels*/) {}
    // The rectangle takes the content of the same-sized area at (srcX, srcY), which lies
    // inside the framebuffer.
    virtual void copyRect(const Rect& /*r*/, int /*srcX*/, int /*srcY*/) {}

    ConnParams& cp() { return cp_; }
    const ConnParams& cp() const { return cp_; }

private:
    ConnParams cp_;
};

}  // namespace rfb
