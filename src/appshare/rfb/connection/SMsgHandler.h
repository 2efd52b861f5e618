// What the sharing side's message reader delivers: the viewer's input and its requests. The
// handler owns the connection's parameters; the defaults store what belongs there.
//
// Threads: used on the sharer's connection thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/InputHandler.h"
#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class PixelFormat;

class SMsgHandler : public InputHandler {
public:
    SMsgHandler() = default;
    ~SMsgHandler() override = default;
    SMsgHandler(const SMsgHandler&) = delete;
    SMsgHandler& operator=(const SMsgHandler&) = delete;

    virtual void clientInit(bool /*shared*/) {}
    // Stores the format in the connection parameters (setPF, which may throw).
    virtual void setPixelFormat(const PixelFormat& pf);
    // Hands the list to the connection parameters, then calls supportsLocalCursor.
    virtual void setEncodings(int nEncodings, rdr::U32* encodings);
    virtual void framebufferUpdateRequest(const Rect& /*r*/, bool /*incremental*/) {}
    // The client's cursor capability may have changed (cp().supportsLocalCursor).
    virtual void supportsLocalCursor() {}

    ConnParams& cp() { return cp_; }
    const ConnParams& cp() const { return cp_; }

private:
    ConnParams cp_;
};

}  // namespace rfb
