// The viewer's extra handler: the sharing side announced a new pixel format (server message
// type 10), which all following pixel data use.
#pragma once

namespace rfb {
class PixelFormat;
}

class CMsgHandlerEx {
public:
    virtual void serverSetPixelFormat(const rfb::PixelFormat& pf) = 0;

protected:
    ~CMsgHandlerEx() = default;
};
