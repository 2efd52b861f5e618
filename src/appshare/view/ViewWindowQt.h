// The viewer's window on Linux: the frame buffer in the display's format and the render that
// shows it through the platform's drawing view (a Qt widget in the meeting window, or the
// synthetic view of the tests). The view is made with the first rectangle; until then the
// frame size and the drawing rectangle wait. The cursor is kept but not drawn, and the view
// takes no input, so this window never calls its callback's input operations.
//
// Threads: the viewer's worker thread only.
#pragma once

#include "appshare/rfb/pixels/Cursor.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/view/PixelBufferQt.h"
#include "appshare/view/ViewRenderQt.h"
#include "appshare/view/ViewWindow.h"

class CViewWindowQt final : public CViewWindow {
public:
    // `callback` and `parentView` are borrowed. `tick` as for the render.
    CViewWindowQt(Callback* callback, void* parentView,
                  CViewRenderQt::TickSource tick = CViewRenderQt::TickSource());
    ~CViewWindowQt() override;
    CViewWindowQt(const CViewWindowQt&) = delete;
    CViewWindowQt& operator=(const CViewWindowQt&) = delete;

    void* getImage() override { return nullptr; }
    void setZoomPercent(int) override {}
    void setBumpScroll(bool) override {}
    const rfb::PixelFormat& getNativePF() override { return m_DisplayPF; }
    void* getHandle() override { return nullptr; }
    void setName(const char*) override {}
    void setEmulate3(bool) override {}
    void setPointerEventInterval(int) override {}
    void setPF(const rfb::PixelFormat& pf) override;
    const rfb::PixelFormat& getPF() override { return m_FrameBuffer.getPFIn(); }
    void setSize(int width, int height) override;
    void setColour(int index, int r, int g, int b) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) override;
    void showCursor() override {}
    void serverCutText(const char*, int) override {}
    void fillRect(const rfb::Rect& r, rdr::U32 pixel) override;
    void imageRect(const rfb::Rect& r, void* pixels) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;
    void refreshWindowPalette(int, int) override { m_FrameBuffer.refreshPalette(); }
    void setWindowRect(const VNCRect& rect) override;
    void getWindowRect(VNCRect& rect) override;
    void setParentView(void*) override {}
    void getWindowSize(VNCSize& size) override;
    bool checkViewSize(uint64_t& wParam, int64_t& lParam) override;
    void onDraw() override;

    // The display format of a 32-bit render: blue, green, red and one unused byte in memory.
    static rfb::PixelFormat displayPF();

    rfb::PixelBufferQt& frameBuffer() { return m_FrameBuffer; }
    const rfb::Cursor& cursor() const { return m_Cursor; }
    CViewRenderQt& render() { return m_Render; }
    bool started() const { return m_bStarted; }

private:
    void InitRender();
    tagBITMAPINFOHEADER displayFormat(int width, int height) const;

    Callback* m_pCallback;
    void* m_pParentView;
    rfb::Cursor m_Cursor;
    rfb::Point m_CursorHotspot;
    rfb::PixelFormat m_DisplayPF;
    rfb::PixelBufferQt m_FrameBuffer;
    CViewRenderQt m_Render;
    VNCRect m_LastDisplayRect{};
    bool m_bStarted = false;
    int m_nWantWidth = 0;
    int m_nWantHeight = 0;
    VNCRect m_WantRect{};
};
