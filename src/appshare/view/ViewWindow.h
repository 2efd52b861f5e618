// The viewer's window: it keeps the remote screen in a frame buffer and shows it inside the
// parent view of the viewing settings. The connection hands it every decoded rectangle; the
// window reports back through its Callback (the connection).
//
// Threads: the viewer's worker thread only.
#pragma once

#include <cstdint>

#include "appshare/rdr/types.h"
#include "appshare/rfb/connection/InputHandler.h"
#include "appshare/rfb/pixels/Rect.h"
#include "interfaces/VncRect.h"

namespace rfb {
class PixelFormat;
}

struct VNCSize {
    int32_t cx;
    int32_t cy;
};

class CViewWindow {
public:
    // What the window asks of its connection.
    class Callback : public rfb::InputHandler {
    public:
        virtual void displayChanged() = 0;
        // The window finished painting a frame: the next update may be asked for.
        virtual void paintCompleted() = 0;
        virtual bool sysCommand(uint64_t wParam, int64_t lParam) = 0;
        virtual void closeWindow() = 0;
        virtual void refreshMenu(bool enable) = 0;
    };

    virtual ~CViewWindow() = default;

    // A picture of the frame; none here.
    virtual void* getImage() = 0;
    virtual void setZoomPercent(int percent) = 0;
    virtual void setBumpScroll(bool on) = 0;
    // The display's own format, in which the frame is kept.
    virtual const rfb::PixelFormat& getNativePF() = 0;
    // A native handle of the drawing window; none here.
    virtual void* getHandle() = 0;
    virtual void setName(const char* name) = 0;
    virtual void setEmulate3(bool on) = 0;
    virtual void setPointerEventInterval(int ms) = 0;
    // The sharer's pixel format of the rectangles to come.
    virtual void setPF(const rfb::PixelFormat& pf) = 0;
    virtual const rfb::PixelFormat& getPF() = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void setColour(int index, int r, int g, int b) = 0;
    // `data` holds width x height pixels in the sharer's format and `mask` ((width + 7) / 8) x
    // height bytes; both stay the caller's.
    virtual void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) = 0;
    virtual void showCursor() = 0;
    virtual void serverCutText(const char* text, int length) = 0;
    // Rectangles lie inside the frame; pixels are in the sharer's format.
    virtual void fillRect(const rfb::Rect& r, rdr::U32 pixel) = 0;
    virtual void imageRect(const rfb::Rect& r, void* pixels) = 0;
    virtual void copyRect(const rfb::Rect& r, int srcX, int srcY) = 0;
    virtual void refreshWindowPalette(int first, int count) = 0;
    virtual void setWindowRect(const VNCRect& rect) = 0;
    virtual void getWindowRect(VNCRect& rect) = 0;
    virtual void setParentView(void* parentView) = 0;
    virtual void getWindowSize(VNCSize& size) = 0;
    // True once after the shown picture's size changed: wParam = view width << 16 | height,
    // lParam = picture width << 16 | height.
    virtual bool checkViewSize(uint64_t& wParam, int64_t& lParam) = 0;
    // Shows the frame as it stands.
    virtual void onDraw() = 0;
};
