// A viewer-side handler for the reader and decoder tests: it draws fills, images and copies
// into a framebuffer of the connection's size and format and records every call as a short
// line ("begin 0,0 4x2 enc 0", "fill ...", "end ..."), so that a test can check both the
// pixels and the order of the calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgHandlerEx.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace kvtest {

// Stands in for a viewer while a reader decodes server messages. Each override adds its line to
// calls before it acts, so the log gives the order in which the reader made the calls. The drawing
// overrides then change fb, while cursor, colour map and cut text data are copied into public
// fields that hold the last one received. The connection parameters in cp() are shared state:
// their pixel format decides how many bytes setCursor copies.
class RecordingCMsgHandler : public rfb::CMsgHandler, public CMsgHandlerEx {
public:
    // A framebuffer of `w` x `h` in `pf`.
    RecordingCMsgHandler(int w, int h, const rfb::PixelFormat& pf) {
        cp().width = w;
        cp().height = h;
        cp().setPF(pf);
        fb.setPF(pf);
        fb.setSize(w, h);
        int stride;
        uint8_t* p = fb.getPixelsRW(fb.getRect(), &stride);
        // A known filler makes pixels that no call has drawn show up in a comparison.
        std::fill(p, p + fb.dataLen(), uint8_t(0xEE));
    }

    void setDesktopSize(int w, int h) override {
        note("size %dx%d", w, h);
        rfb::CMsgHandler::setDesktopSize(w, h);
    }
    void setCursor(int w, int h, const rfb::Point& hotspot, void* data, void* mask) override {
        note("cursor %dx%d hot %d,%d", w, h, hotspot.x, hotspot.y);
        const size_t dataLen = size_t(w) * size_t(h) * size_t(cp().pf().bpp / 8);
        cursorData.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + dataLen);
        // Mask rows are padded to whole bytes: a 10x3 cursor has 2 bytes a row, 6 in all.
        const size_t maskLen = size_t((w + 7) / 8) * size_t(h);
        cursorMask.assign(static_cast<uint8_t*>(mask), static_cast<uint8_t*>(mask) + maskLen);
    }
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        note("format %d", pf.bpp);
        rfb::CMsgHandler::setPixelFormat(pf);
    }
    void setName(const char* name) override {
        note("name %s", name);
        rfb::CMsgHandler::setName(name);
    }
    void serverInit() override { note("serverInit"); }
    void framebufferUpdateStart() override { note("start"); }
    void framebufferUpdateEnd() override { note("end update"); }
    void beginRect(const rfb::Rect& r, unsigned int enc) override { rect("begin", r, int(enc)); }
    void endRect(const rfb::Rect& r, unsigned int enc) override { rect("end", r, int(enc)); }
    void setColourMapEntries(int first, int n, uint16_t* rgbs) override {
        note("colours %d+%d", first, n);
        // Three values per entry, so n = 2 copies 6.
        colours.assign(rgbs, rgbs + 3 * n);
    }
    void bell() override { note("bell"); }
    void serverCutText(const char* text, int length) override {
        note("cut %d", length);
        // Taken by length, so zero bytes inside the text are kept.
        cutText.assign(text, size_t(length));
    }
    void fillRect(const rfb::Rect& r, uint32_t pixel) override {
        // The pixel is logged as a signed number: 0xFFFFFFFF reads -1.
        rect("fill", r, int(pixel));
        fb.fillRect(r, pixel);
    }
    void imageRect(const rfb::Rect& r, void* pixels) override {
        rect("image", r, 0);
        fb.imageRect(r, pixels);
    }
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override {
        note("copy %d,%d %dx%d from %d,%d", r.tl.x, r.tl.y, r.width(), r.height(), srcX, srcY);
        // The buffer takes the move as destination minus source: to 10,5 from 4,5 is 6,0.
        fb.copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
    }
    void serverSetPixelFormat(const rfb::PixelFormat& pf) override {
        note("server format %d", pf.bpp);
        // A cursor that comes after this is measured in the new format.
        cp().setPF(pf);
    }

    // The framebuffer's bytes.
    std::vector<uint8_t> pixels() {
        int stride;
        const uint8_t* p = fb.getPixelsRW(fb.getRect(), &stride);
        return std::vector<uint8_t>(
            p, p + size_t(fb.width()) * size_t(fb.height()) * size_t(fb.getPF().bpp / 8));
    }
    // Calls whose line starts with `prefix`.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        // A bare "end" counts both the endRect lines and "end update"; "end update" counts
        // finished updates alone.
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) n++;
        return n;
    }

    rfb::ManagedPixelBuffer fb;
    std::vector<std::string> calls;
    std::vector<uint8_t> cursorData, cursorMask;
    std::vector<uint16_t> colours;
    std::string cutText;

private:
    template <class... A>
    void note(const char* format, A... args) {
        // Longer lines, such as one with a long name, are cut to 159 characters.
        char line[160];
        std::snprintf(line, sizeof(line), format, args...);
        calls.push_back(line);
    }
    void rect(const char* what, const rfb::Rect& r, int value) {
        // Gives, for example, "begin 0,0 4x2 0", the encoding last.
        note("%s %d,%d %dx%d %d", what, r.tl.x, r.tl.y, r.width(), r.height(), value);
    }
};

}  // namespace kvtest
