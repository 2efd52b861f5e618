// Shows the viewer's frame through the platform's drawing view: it fits the picture into the
// drawing rectangle keeping its aspect ratio, centred and never smaller than the whole-view
// fit capped at 1, and hands each frame to the view. A view that could not be made is tried
// again while drawing, for 15000 ms after the last Init.
//
// Threads: the viewer's worker thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/VncRect.h"

namespace platform {
class ScreenViewSurface;
}

class CViewRenderQt {
public:
    // How long after the last Init a missing view is made again while drawing.
    static constexpr uint32_t kRecreateWindowMs = 15000;
    using TickSource = std::function<uint32_t()>;

    // `tick`: milliseconds of a monotonic clock; the framework's tick count when empty.
    explicit CViewRenderQt(TickSource tick = TickSource());
    ~CViewRenderQt();
    CViewRenderQt(const CViewRenderQt&) = delete;
    CViewRenderQt& operator=(const CViewRenderQt&) = delete;

    // Makes the view in `parentView` (after releasing what there was); false when none can
    // be made ("CreateNativeWindow failed.\n").
    bool Init(void* parentView);
    void Release();
    // The picture's size and format; width or height 0 is refused.
    bool SetVideoFormat(const tagBITMAPINFOHEADER& format);
    void SetDstRect(const VNCRect& rect);
    // Fits the picture into the drawing rectangle (see the header); false when there is
    // nothing to fit or no view size.
    bool AdjustZoom();
    // Shows `frame` (the picture's image size in bytes).
    void Draw(const uint8_t* frame);

    const VNCRect& dstRect() const { return m_DstRect; }
    const VNCRect& displayRect() const { return m_DisplayRect; }
    const VNCRect& srcRect() const { return m_SrcRect; }
    const tagBITMAPINFOHEADER& pictureFormat() const { return m_PictureFormat; }
    const tagBITMAPINFOHEADER& displayFormat() const { return m_DisplayFormat; }
    bool hasView() const { return m_pView != nullptr; }
    // The view's size; false without a view or before its size is known.
    bool GetViewSize(int* width, int* height);

private:
    uint32_t now() const;

    VNCRect m_DstRect{};
    VNCRect m_DisplayRect{};
    VNCRect m_SrcRect{};
    VNCRect m_ClippedRect{};
    tagBITMAPINFOHEADER m_PictureFormat{};
    tagBITMAPINFOHEADER m_DisplayFormat{};
    void* m_pParentView = nullptr;
    std::unique_ptr<platform::ScreenViewSurface> m_pView;
    uint32_t m_dwInitTick = 0;
    int m_nViewWidth = 0;
    int m_nViewHeight = 0;
    TickSource m_Tick;
};
