// The user input of an RFB connection: keys, pointer and clipboard text. The sharing side
// receives it from the viewer; the viewer's message writer sends it. Every operation does
// nothing by default.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual void keyEvent(rdr::U32 /*key*/, bool /*down*/) {}
    virtual void pointerEvent(const Point& /*pos*/, int /*buttonMask*/) {}
    // `text` holds `length` bytes followed by a zero byte; it stays the caller's.
    virtual void clientCutText(const char* /*text*/, int /*length*/) {}
};

}  // namespace rfb
