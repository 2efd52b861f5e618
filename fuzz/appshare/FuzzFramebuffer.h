// A viewer-side handler for the fuzz targets: it draws what the reader delivers into a
// framebuffer of the connection's size and format, so that a rectangle the reader lets
// through outside the framebuffer, or pixels of the wrong size, are caught.
#pragma once

#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgHandlerEx.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace kvfuzz {

// The pixel formats a fuzz input picks from: 8, 16 and 32 bits, and 32 bits big-endian.
inline const rfb::PixelFormat& fuzzFormat(unsigned index) {
    static const rfb::PixelFormat formats[] = {
        rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6),
        rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
        rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
        rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16),
    };
    return formats[index & 3];
}

class FramebufferHandler : public rfb::CMsgHandler, public CMsgHandlerEx {
public:
    FramebufferHandler(int w, int h, const rfb::PixelFormat& pf) {
        cp().setPF(pf);
        fb.setPF(pf);
        setDesktopSize(w, h);
    }
    void setDesktopSize(int w, int h) override {
        rfb::CMsgHandler::setDesktopSize(w, h);
        fb.setSize(w, h);
    }
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::CMsgHandler::setPixelFormat(pf);
        fb.setPF(pf);
    }
    void serverSetPixelFormat(const rfb::PixelFormat& pf) override { setPixelFormat(pf); }
    void serverInit() override {}
    void setColourMapEntries(int, int n, rdr::U16* rgbs) override {
        for (int i = 0; i < 3 * n; i++) sum += rgbs[i];
    }
    void setCursor(int w, int h, const rfb::Point&, void* data, void* mask) override {
        const size_t dataLen = size_t(w) * size_t(h) * size_t(cp().pf().bpp / 8);
        const size_t maskLen = size_t((w + 7) / 8) * size_t(h);
        if (dataLen) sum += static_cast<rdr::U8*>(data)[dataLen - 1];
        if (maskLen) sum += static_cast<rdr::U8*>(mask)[maskLen - 1];
    }
    void serverCutText(const char* text, int length) override { sum += unsigned(text[length]); }
    void fillRect(const rfb::Rect& r, rdr::U32 pixel) override { fb.fillRect(r, pixel); }
    void imageRect(const rfb::Rect& r, void* pixels) override { fb.imageRect(r, pixels); }
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override {
        fb.copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
    }

    rfb::ManagedPixelBuffer fb;
    unsigned sum = 0;
};

}  // namespace kvfuzz
