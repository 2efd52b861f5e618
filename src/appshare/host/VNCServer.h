// What a desktop and its owner see of a server: change tracking, the pixel buffer, and the
// messages it forwards to its connections.
#pragma once

#include "appshare/rfb/pixels/Rect.h"
#include "appshare/rfb/pixels/UpdateTracker.h"

namespace rfb {

class PixelBuffer;

class VNCServer : public UpdateTracker {
public:
    ~VNCServer() override = default;
    // The desktop's buffer (borrowed); null while the desktop is stopped.
    virtual void setPixelBuffer(PixelBuffer* pb) = 0;
    virtual void setColourMapEntries(int first = 0, int count = 0) = 0;
    virtual void serverCutText(const char* text, int length) = 0;
    virtual void bell() = 0;
    virtual bool clientsReadyForUpdate() = 0;
    virtual void closeClients(const char* reason) = 0;
    virtual void tryUpdate() = 0;
    virtual void setCursor(int width, int height, const Point& hotspot, void* data, void* mask) = 0;
    virtual void setCursorPos(const Point& p) = 0;
};

}  // namespace rfb
