/*
 * Converts the sharer's rectangles into a display-format frame and passes that frame to the
 * render. Calls arriving before the first rectangle store the size, the drawing rectangle and the
 * input format; InitRender then applies them in one go, and later calls reach the render directly.
 * Rectangles only change the frame, which is shown by onDraw or by a moved drawing rectangle. Size
 * changes are picked up by polling checkViewSize.
 */
#include "appshare/view/ViewWindowQt.h"

#include <cstring>

#include "appshare/rfb/pixels/Region.h"
#include "appshare/vncmp/VncMpLog.h"

rfb::PixelFormat CViewWindowQt::displayPF() {
    return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}

// The frame buffer is constructed from m_DisplayPF, so that member must stay declared before it.
CViewWindowQt::CViewWindowQt(Callback* callback, void* parentView, CViewRenderQt::TickSource tick)
    : m_pCallback(callback),
      m_pParentView(parentView),
      m_DisplayPF(displayPF()),
      m_FrameBuffer(m_DisplayPF),
      m_Render(std::move(tick)) {
    VncMpLogPrint("Construct CViewWindowQt object.\n");
}

CViewWindowQt::~CViewWindowQt() {
    m_Render.Release();
    VncMpLogPrint("Deconstruct CViewWindowQt object.\n");
}

// The fields not set here stay zero, which the render's bytewise format comparison relies on. A
// 1920x1080 frame has 1920 * 1080 * 4 = 8294400 bytes.
tagBITMAPINFOHEADER CViewWindowQt::displayFormat(int width, int height) const {
    tagBITMAPINFOHEADER f{};
    f.biSize = sizeof f;
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = 32;
    f.biCompression = kBiRgb;
    f.biSizeImage = uint32_t(int64_t(width) * height * 4);
    return f;
}

// The flag is set even if no view can be made; the render itself retries while drawing.
void CViewWindowQt::InitRender() {
    if (m_bStarted) return;
    m_bStarted = true;
    m_Render.Init(m_pParentView);
    m_Render.SetVideoFormat(displayFormat(m_nWantWidth, m_nWantHeight));
    // Must follow SetVideoFormat, which resets the drawing rectangle to the whole view.
    m_Render.SetDstRect(m_WantRect);
    m_FrameBuffer.setFormats(m_FrameBuffer.getPFIn(), m_DisplayPF);
}

void CViewWindowQt::setPF(const rfb::PixelFormat& pf) {
    // The stored cursor's pixels are in the old format, so a change drops it. The test has to come
    // before the buffer takes the new format.
    if (!pf.equal(m_FrameBuffer.getPFIn())) setCursor(0, 0, rfb::Point(0, 0), nullptr, nullptr);
    if (m_bStarted)
        m_FrameBuffer.setFormats(pf, m_DisplayPF);
    else
        m_FrameBuffer.setPFIn(pf);
}

void CViewWindowQt::setSize(int width, int height) {
    m_FrameBuffer.setSize(width, height);
    if (m_bStarted)
        m_Render.SetVideoFormat(displayFormat(width, height));
    else {
        m_nWantWidth = width;
        m_nWantHeight = height;
    }
    VncMpLogPrint("CViewWindowQt::setSize,w = %d,h = %d.\n", width, height);
}

void CViewWindowQt::setColour(int index, int r, int g, int b) {
    m_FrameBuffer.setColour(index, r, g, b);
}

void CViewWindowQt::setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) {
    m_CursorHotspot = hotspot;
    if (width <= 0 || height <= 0 || !data || !mask) {
        m_Cursor.setSize(0, 0);
        return;
    }
    // Format and size go in before the data, since the mask length depends on the size; cropping
    // comes last, once pixels and mask are both there.
    m_Cursor.setPF(m_FrameBuffer.getPFIn());
    m_Cursor.setSize(width, height);
    m_Cursor.hotspot = hotspot;
    m_Cursor.imageRect(m_Cursor.getRect(), data);
    std::memcpy(m_Cursor.mask, mask, size_t(m_Cursor.maskLen()));
    m_Cursor.crop();
}

void CViewWindowQt::fillRect(const rfb::Rect& r, rdr::U32 pixel) {
    InitRender();
    m_FrameBuffer.fillRect(r, pixel);
}

void CViewWindowQt::imageRect(const rfb::Rect& r, void* pixels) {
    InitRender();
    m_FrameBuffer.imageRect(r, pixels);
}

void CViewWindowQt::copyRect(const rfb::Rect& r, int srcX, int srcY) {
    InitRender();
    // The buffer takes the move as destination minus source: a copy from 80,50 to 100,50 passes
    // 20,0.
    m_FrameBuffer.copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
}

void CViewWindowQt::onDraw() {
    if (m_bStarted) m_Render.Draw(m_FrameBuffer.frame());
}

void CViewWindowQt::setWindowRect(const VNCRect& rect) {
    if (!m_bStarted) {
        m_WantRect = rect;
        return;
    }
    m_Render.SetDstRect(rect);
    // Redraws at once, so the picture moves without waiting for the next update; an empty frame is
    // skipped.
    if (m_FrameBuffer.frameBytes()) m_Render.Draw(m_FrameBuffer.frame());
}

void CViewWindowQt::getWindowRect(VNCRect& rect) {
    // Once started this is the fitted rectangle, which can differ from the one passed to
    // setWindowRect.
    rect = m_bStarted ? m_Render.dstRect() : m_WantRect;
}

void CViewWindowQt::getWindowSize(VNCSize& size) {
    int w = 0, h = 0;
    if (!m_bStarted || !m_Render.GetViewSize(&w, &h)) w = h = 0;
    size = VNCSize{w, h};
}

bool CViewWindowQt::checkViewSize(uint64_t& wParam, int64_t& lParam) {
    if (!m_bStarted) return false;
    const VNCRect& r = m_Render.displayRect();
    const VNCRect& last = m_LastDisplayRect;
    if (r.left == last.left && r.top == last.top && r.right == last.right && r.bottom == last.bottom)
        return false;
    int vw = 0, vh = 0;
    if (!m_Render.GetViewSize(&vw, &vh)) return false;
    // Stored only after the view size is known; otherwise a change seen too early would be lost
    // instead of reported by a later call.
    m_LastDisplayRect = r;
    const int pw = m_Render.pictureFormat().biWidth, ph = m_Render.pictureFormat().biHeight;
    // Each half holds 16 bits: a view of 800x600 gives 800 << 16 | 600 = 52429400.
    wParam = uint64_t(uint32_t(vw) << 16 | (uint32_t(vh) & 0xFFFF));
    lParam = int64_t(uint32_t(pw) << 16 | (uint32_t(ph) & 0xFFFF));
    VncMpLogPrint("CViewWindowQt::View Size Changed,w = %d %d,h = %d %d.\n", r.right - r.left, vw,
                  r.bottom - r.top, vh);
    return true;
}
