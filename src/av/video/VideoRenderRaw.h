// One local preview render: it hands the camera's processed frames to the raw-data callback of
// the user interface, measures their frame rate and reports a new format and every closed
// two-second rate window with event 4097 to its notify target. It never decodes; when shown it draws each frame into the view it was opened on through a local view
// renderer (this platform has no camera preview layer of its own).
//
// Threads: SetFormat and WriteData come from the camera's processing thread, everything else
// from the owner's thread; the render's lock guards its state. The raw-data callback and the
// notify run on the processing thread under that lock and must not call back into the render
// or its manager.
#pragma once

#include <cstdint>
#include <memory>

#include "av/video/VideoRenderView.h"
#include "av/video/VideoTextWriter.h"
#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoRect.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"

namespace WVideo {

// The event a render sends for a new format and for each closed rate window (lParam: its id).
constexpr uint64_t kRenderEventState = 4097;

class CVideoRenderRaw {
public:
    CVideoRenderRaw();
    virtual ~CVideoRenderRaw();
    CVideoRenderRaw(const CVideoRenderRaw&) = delete;
    CVideoRenderRaw& operator=(const CVideoRenderRaw&) = delete;

    bool Open(uint32_t id, void* view, const WBASE_NOTIFY& notify);
    void Close();
    // Takes an I420, YV12 or IYUV format (false for others); a new one is announced with 4097.
    bool SetFormat(const tagBITMAPINFOHEADER& format);
    // One frame of the format; a frame of another length is ignored.
    void WriteData(uint8_t* frame, uint32_t length);
    // A zero-width or zero-height rectangle is widened to one pixel.
    void SetRenderPos(const tagRECT& rect);
    void GetRenderPos(tagRECT& rect);
    void Show(int8_t show);
    void ShowText(const wchar_t* text);
    void ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void ShowText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void GetState(VideoRender_State& state);
    void SetDisplayMode(int mode);
    void SetRawDataCallback(void* user, VideoRenderRawDataCallback callback);
    void SetRenderWnd(void* view);
    void OnDraw() {}
    bool SavePicture() { return false; }

private:
    // A closed rate window spans at least this long.
    static constexpr uint32_t kRateWindowMs = 2000;

    // Under the lock: a text buffer of one frame exists exactly while texts exist.
    void KeepTextBuffer();
    void Notify();

    CVideoTextWriter texts_;
    CVideoRenderView viewRenderer_;
    bool hasTexts_ = false;
    std::unique_ptr<uint8_t[]> textBuffer_;
    uint32_t textBufferSize_ = 0;
    uint32_t id_ = 0;
    void* view_ = nullptr;
    WBASELIB::WLock lock_;
    tagRECT rect_{0, 0, 1, 1};
    WBASE_NOTIFY notify_{};
    tagBITMAPINFOHEADER format_{};
    int8_t show_ = 1;
    uint32_t windowStart_;
    uint32_t frames_ = 0;
    uint32_t frameRate_ = 0;
    VideoRenderRawDataCallback callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace WVideo
