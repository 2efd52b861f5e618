// The remote video renders of one meeting: each render id maps to one CVideoRenderDec, and the
// renders share one pool of frame buffers. Ids start at 1 and are never reused, so a late call
// with a removed id fails instead of reaching another participant's render.
//
// Threads: any; the manager's lock (recursive) is held while a call is forwarded to a render,
// and RemoveRender and Clear join the render's thread under it. A render's raw-data callback
// therefore must not call back into this manager.
#pragma once

#include <cstdint>
#include <map>

#include "av/video/VideoRenderBuffer.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoRect.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"

namespace WVideo {

class CVideoRenderDec;

// The bookkeeping of hardware-accelerated decode-renders; every render decodes in software.
class CHWAccDecRenderControl {
public:
    static CHWAccDecRenderControl& Instance();
    void SetMaxHWAccDecRender(uint32_t maximum);
    bool IncreaseCurHWAccDecRender();
    void DecreaseCurHWAccDecRender();
    uint32_t Current();

private:
    WBASELIB::WLock lock_;
    uint32_t maximum_ = 0;
    uint32_t current_ = 0;
};

class CWVideoRenderManager {
public:
    CWVideoRenderManager();
    virtual ~CWVideoRenderManager();
    CWVideoRenderManager(const CWVideoRenderManager&) = delete;
    CWVideoRenderManager& operator=(const CWVideoRenderManager&) = delete;

    uint32_t AddRender(void* view, const WBASE_NOTIFY& notify);
    bool SetSyncTime(uint32_t id, IPlaySyncTime* clock);
    // True also for an unknown id.
    bool RemoveRender(uint32_t id);
    bool WriteData(uint32_t id, const uint8_t* data, uint32_t length);
    bool SetRenderPos(uint32_t id, const tagRECT& rect);
    bool GetRenderPos(uint32_t id, tagRECT& rect);
    bool GetRenderWinPos(uint32_t id, tagRECT& rect);
    bool Show(uint32_t id, int8_t show);
    bool ShowText(uint32_t id, const wchar_t* text);
    bool ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool OnDraw(uint32_t id);
    bool SavePicture(uint32_t id, const wchar_t* path);
    bool GetState(uint32_t id, VideoRender_State& state);
    bool GetCounts(uint32_t id, VideoRender_Counts& counts);
    bool SetPictureCallback(uint32_t id, void* user, VideoRenderPictureCallback callback);
    bool SetDisplayMode(uint32_t id, int mode);
    bool ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t& length);
    bool SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback);
    bool SetRenderWnd(uint32_t id, void* view);
    // Stops and deletes every render and frees the pool; the next id is kept.
    void Clear();
    uint32_t GetCount();

private:
    // Runs `fn` on render `id` under the lock; false for an unknown id.
    template <class Fn>
    bool WithRender(uint32_t id, Fn fn);
    void DeleteRender(CVideoRenderDec* render);

    uint32_t nextId_ = 1;
    WBASELIB::WLock lock_;
    std::map<uint32_t, CVideoRenderDec*> renders_;
    uint32_t count_ = 0;
    FramePool pool_;
};

}  // namespace WVideo
