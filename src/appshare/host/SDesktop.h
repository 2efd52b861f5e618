// The desktop a server shares: it provides the pixel buffer and carries out the viewers'
// input. The server starts it at the first authenticated connection and stops it at the end.
#pragma once

#include "appshare/rfb/connection/InputHandler.h"
#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class VNCServer;

class SDesktop : public InputHandler {
public:
    ~SDesktop() override = default;
    // Must give the server a pixel buffer (setPixelBuffer) before it returns.
    virtual void start(VNCServer* /*server*/) {}
    virtual void stop() {}
    // A connection asks for an update after none did.
    virtual void framebufferUpdateRequest() {}
    virtual Point getFbSize() { return Point(0, 0); }
};

}  // namespace rfb
