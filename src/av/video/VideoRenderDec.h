// One remote video render: a thread that takes each written frame out of the play-out buffer
// when the user's play clock reaches it, (re)creates the decoder on a key frame of a new codec
// or size, decodes it, hands the picture to the picture callback (lent, in the decoder's own
// buffer) and to the raw-data callback (copied into the decode buffer, which exists only for
// that and for overlay texts) and, when shown, draws it through the view renderer (texts
// written into a copy, never into the decoder's picture).
//
// Threads: Write (and GetRenderWinPos) on the media transport's receiver thread; the thread
// body on its own; everything else on the owner's thread. The render lock guards the decoder,
// the buffers, the formats, the view renderer and the rectangle and is held for the whole of a
// frame's drawing, so the raw-data callback runs under it: the callback must not call back into
// the render or its manager (StopRender joins this thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "av/video/VideoCodec.h"
#include "av/video/VideoRenderBuffer.h"
#include "av/video/VideoRenderView.h"
#include "av/video/VideoTextWriter.h"
#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoRect.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WThread.h"
#include "keystone/baselib/WWaitLock.h"

namespace WVideo {

class CVideoRenderDec : public WBASELIB::WThread {
public:
    // Bytes of the frame header in front of every coded frame.
    static constexpr uint32_t kHeaderBytes = 7;

    CVideoRenderDec();
    ~CVideoRenderDec() override;

    // False for a null pool; otherwise the thread start's result.
    bool StartRender(uint32_t id, void* view, const WBASE_NOTIFY& notify, FramePool* pool);
    // Joins the thread, empties the queue and releases the decoder and buffers. Not restarted.
    void StopRender();
    void Write(const uint8_t* data, uint32_t length);
    void SetSyncTime(IPlaySyncTime* clock);
    void Show(int8_t show) { show_.store(show != 0); }
    void ShowText(const wchar_t* text);
    void ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void ShowText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetRenderPos(const tagRECT& rect);
    void GetRenderPos(tagRECT& rect);
    void GetRenderWinPos(tagRECT& rect) { GetRenderPos(rect); }
    void SetRenderWnd(void* view);
    void SetDisplayMode(int mode);
    void SetRawDataCallback(void* user, VideoRenderRawDataCallback callback);
    void SetPictureCallback(void* user, VideoRenderPictureCallback callback);
    void OnDraw();
    void GetState(VideoRender_State& state);
    bool ReadLastFrame(uint8_t* buffer, uint32_t& length);
    bool SavePicture(const wchar_t* path) { return path != nullptr; }
    // Any thread.
    void GetCounts(VideoRender_Counts& counts) const;
    // Times the thread woke to look for a frame (for tests of its waits).
    uint64_t Turns() const { return turns_.load(std::memory_order_relaxed); }

    // Decodes and shows one frame (header and payload); false when it was dropped.
    bool RealDraw(const uint8_t* data, uint32_t length);

    bool HoldsQuota() const { return quota_; }
    void SetHoldsQuota(bool holds) { quota_ = holds; }
    CVideoRenderBuffer& Buffer() { return buffer_; }
    CVideoRenderView& View() { return view_; }
    // The copy of the picture made for raw callbacks and texts; null while none was needed.
    const uint8_t* DecodeBuffer() const { return decBuffer_; }

    uint32_t ThreadProcEx() override;
    // Also ends the thread's wait for a frame.
    void SetStop() override;

private:
    void CalNetRate(uint32_t length);
    void Notify();
    void ReleaseDecoder();
    // The thread's wait while its queue is empty: until a write queues a frame, the stop, or
    // `timeoutMs`, in one sleep.
    void WaitForFrame(uint32_t timeoutMs);
    void WakeForFrame();
    // Under the render lock: the current picture copied into the decode buffer (once per
    // picture); false when the buffer cannot be had.
    bool CopyPicture();
    // Under the render lock: the current picture drawn, with the overlay texts when there are any.
    void DrawPicture();

    std::atomic<bool> started_{false};
    FramePool* pool_ = nullptr;
    CVideoRenderBuffer buffer_;
    WBASELIB::WFlexBuffer* lastKeyFrame_ = nullptr;
    CVideoTextWriter texts_;
    uint32_t id_ = 0;
    void* nativeView_ = nullptr;
    WBASE_NOTIFY notify_{};
    CVideoRenderView view_;
    HVIDEODECODER decoder_ = nullptr;
    // The decoder's last good picture, valid until its next decode or stop.
    Video_Picture picture_{};
    bool hasPicture_ = false;
    // The decode buffer holds the current picture.
    bool copied_ = false;
    uint8_t* decBuffer_ = nullptr;
    uint32_t decCapacity_ = 0;
    bool quota_ = false;
    tagRECT rect_{0, 0, 1, 1};
    WBASELIB::WLock lock_;
    tagBITMAPINFOHEADER output_{};
    std::atomic<bool> show_{true};
    // A write queued a frame since the thread last looked (under frameWait_).
    WBASELIB::WWaitLock frameWait_;
    bool frameQueued_ = false;
    // The rate window, on the writer's thread; the closed rates are read by GetState.
    WBASELIB::WLock rateLock_;
    uint32_t windowStart_ = 0;
    uint32_t windowBytes_ = 0;
    uint32_t windowFrames_ = 0;
    uint32_t frameRate_ = 0;
    uint32_t bitRate_ = 0;
    uint32_t decFrames_ = 0;
    uint32_t decStart_ = 0;
    VideoRenderRawDataCallback callback_ = nullptr;
    void* user_ = nullptr;
    VideoRenderPictureCallback pictureCallback_ = nullptr;
    void* pictureUser_ = nullptr;
    uint8_t header_[kHeaderBytes] = {};
    // Lifetime counts: written on the writer's thread, the others on the render's.
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> turns_{0};
};

}  // namespace WVideo
