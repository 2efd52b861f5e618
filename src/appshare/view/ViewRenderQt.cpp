/*
 * Fits the remote picture into the view by way of linked rectangles: where the scaled picture
 * lies, what part of that is inside the view, and which part of the picture this shows.
 * SetVideoFormat starts from the whole view and SetDstRect from a given place; both go through
 * AdjustZoom, which hands the results to the view. Draw repeats the fit when the view's size has
 * changed. Init clears the formats, so SetVideoFormat has to follow it before a picture can be
 * placed.
 */
#include "appshare/view/ViewRenderQt.h"

#include <algorithm>
#include <cstring>

#include "appshare/vncmp/VncMpLog.h"
#include "keystone/baselib/WTime.h"
#include "platform/qt/ScreenViewSurface.h"

namespace {

platform::ViewRect toView(const VNCRect& r) {
    return platform::ViewRect{r.left, r.top, r.right, r.bottom};
}

bool sameRect(const VNCRect& a, const VNCRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CViewRenderQt::CViewRenderQt(TickSource tick) : m_Tick(std::move(tick)) {}

CViewRenderQt::~CViewRenderQt() {
    Release();
}

uint32_t CViewRenderQt::now() const {
    return m_Tick ? m_Tick() : WBASELIB::GetTickCount();
}

// Clearing the picture format matters as well: SetVideoFormat returns early for a format equal to
// the stored one, and a new view would then miss its setup.
void CViewRenderQt::Release() {
    m_DstRect = m_DisplayRect = m_SrcRect = m_ClippedRect = VNCRect{};
    m_PictureFormat = tagBITMAPINFOHEADER{};
    m_DisplayFormat = tagBITMAPINFOHEADER{};
    m_pView.reset();
}

// The parent and the tick are stored before the view is made, so that Draw can try again after a
// failure. Until then the format and the drawing rectangle are kept without a view.
bool CViewRenderQt::Init(void* parentView) {
    Release();
    m_pParentView = parentView;
    m_dwInitTick = now();
    m_DisplayFormat.biSize = sizeof(tagBITMAPINFOHEADER);
    m_DisplayFormat.biPlanes = 1;
    m_DisplayFormat.biBitCount = 32;
    m_DisplayFormat.biCompression = kBiRgb;
    m_pView = platform::createScreenViewSurface(parentView);
    if (!m_pView) {
        VncMpLogPrint("CreateNativeWindow failed.\n");
        return false;
    }
    AdjustZoom();
    return true;
}

bool CViewRenderQt::GetViewSize(int* width, int* height) {
    if (!m_pView) return false;
    return m_pView->getWindowSize(width, height);
}

bool CViewRenderQt::AdjustZoom() {
    const int vw = m_PictureFormat.biWidth, vh = m_PictureFormat.biHeight;
    int ww = 0, wh = 0;
    if (vw <= 0 || vh <= 0 || !GetViewSize(&ww, &wh)) return false;
    // Scales as exact fractions, so that a side the rectangle decides comes out whole.
    struct Ratio {
        int64_t n, d;
        // Compares by cross-multiplying, which holds for positive denominators; the size check
        // above ensures them.
        bool operator<(const Ratio& o) const { return n * o.d < o.n * d; }
    };
    // A 1600x900 picture in an 800x600 view gives min(800/1600, 600/900, 1) = 1/2. The 1/1 entry
    // keeps this lower bound from enlarging a small picture.
    const Ratio fit = std::min({Ratio{ww, vw}, Ratio{wh, vh}, Ratio{1, 1}});
    VNCRect r = m_DstRect;
    // A rectangle wholly outside the view, or the all-zero one, stands for the whole view.
    if (r.left >= ww || r.right <= 0 || r.top >= wh || r.bottom <= 0) r = VNCRect{0, 0, ww, wh};
    const int rw = r.right - r.left, rh = r.bottom - r.top;
    // With the 1/2 above, a 400x300 rectangle at 0,0 would give 1/4 and is raised to 1/2: the
    // picture becomes 800x450 and, centred on the rectangle, lies at -200,-75 to 600,375.
    const Ratio scale = std::max(std::min(Ratio{rw, vw}, Ratio{rh, vh}), fit);
    const int dw = scale.n > 0 ? int(int64_t(vw) * scale.n / scale.d) : 0;
    const int dh = scale.n > 0 ? int(int64_t(vh) * scale.n / scale.d) : 0;
    if (dw == 0 || dh == 0) return false;
    r.left += (rw - dw) / 2;
    r.top += (rh - dh) / 2;
    r.right = r.left + dw;
    r.bottom = r.top + dh;
    // The fitted rectangle replaces the requested one, so the next fit starts from it. The early
    // returns above leave the old one in place.
    m_DstRect = r;
    m_ClippedRect =
        VNCRect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, ww), std::min(r.bottom, wh)};
    // Maps the visible part back to picture pixels. In the same example, 0..600 of a picture
    // starting at -200 gives 200 * 1600 / 800 = 400 up to 1600.
    m_SrcRect.left = int(int64_t(m_ClippedRect.left - r.left) * vw / dw);
    m_SrcRect.right = int(int64_t(m_ClippedRect.right - r.left) * vw / dw);
    m_SrcRect.top = int(int64_t(m_ClippedRect.top - r.top) * vh / dh);
    m_SrcRect.bottom = int(int64_t(m_ClippedRect.bottom - r.top) * vh / dh);
    m_pView->setDstRect(toView(m_DstRect));
    m_pView->setVideoRect(toView(m_SrcRect));
    m_nViewWidth = ww;
    m_nViewHeight = wh;
    return true;
}

bool CViewRenderQt::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    if (format.biWidth == 0 || format.biHeight == 0) {
        VncMpLogPrint("CViewRenderQt::SetVideoFormat failed,invalid input format.\n");
        return false;
    }
    // Compares the whole structure bytewise, so callers must zero the fields they do not use.
    if (std::memcmp(&format, &m_PictureFormat, sizeof format) == 0) {
        VncMpLogPrint("CViewRenderQt::SetVideoFormat,format unchanged.\n");
        return true;
    }
    m_DisplayFormat.biWidth = format.biWidth;
    m_DisplayFormat.biHeight = format.biHeight;
    m_DisplayFormat.biSizeImage = uint32_t(int64_t(format.biWidth) * format.biHeight * 4);
    m_PictureFormat = format;
    if (m_pView) m_pView->setVideoFormat(format.biWidth, format.biHeight, format.biBitCount);
    int ww = 0, wh = 0;
    // A new format drops the earlier drawing rectangle; a caller wanting its own must call
    // SetDstRect afterwards.
    if (GetViewSize(&ww, &wh)) m_DstRect = VNCRect{0, 0, ww, wh};
    AdjustZoom();
    // Records the picture's place at the format change. SetDstRect leaves it alone, so moving the
    // picture does not count as a new size.
    m_DisplayRect = m_DstRect;
    VncMpLogPrint("Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.\n",
                  format.biWidth, format.biHeight, int(format.biBitCount), format.biCompression);
    return true;
}

void CViewRenderQt::SetDstRect(const VNCRect& rect) {
    VncMpLogPrint("SetDstRect: %d %d %d %d.\n", rect.left, rect.top, rect.right, rect.bottom);
    if (sameRect(rect, m_DstRect)) return;
    m_DstRect = rect;
    AdjustZoom();
}

void CViewRenderQt::Draw(const uint8_t* frame) {
    // The unsigned difference stays right when the tick count wraps.
    if (!m_pView && m_pParentView && now() - m_dwInitTick < kRecreateWindowMs) {
        m_pView = platform::createScreenViewSurface(m_pParentView);
        if (m_pView)
            m_pView->setVideoFormat(m_PictureFormat.biWidth, m_PictureFormat.biHeight,
                                    m_PictureFormat.biBitCount);
    }
    if (!m_pView) return;
    int ww = 0, wh = 0;
    if (!m_pView->getWindowSize(&ww, &wh)) return;
    // Compared with the size at the last successful fit, so a failed fit is tried again at the
    // next frame.
    if (ww != m_nViewWidth || wh != m_nViewHeight) {
        if (!AdjustZoom()) return;
        // A view whose size was not known at the format change (the Qt view learns it on the
        // main thread) gets the picture's place now.
        if (m_DisplayRect.right <= m_DisplayRect.left || m_DisplayRect.bottom <= m_DisplayRect.top)
            m_DisplayRect = m_DstRect;
    }
    m_pView->draw(frame, m_PictureFormat.biSizeImage, m_PictureFormat.biWidth, m_PictureFormat.biHeight);
}
