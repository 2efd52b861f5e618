// The local preview renders of one camera: the camera's processing stage hands every processed
// frame and each new format to the manager, which passes them to all its renders in id order.
// Ids start at 1 and are never reused. A render added after a format is known starts with it.
//
// Threads: SetFormat and WriteData come from the processing thread, the rest from the owner's
// thread; the manager's lock (recursive) is held while a render is called.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "av/video/VideoRenderRaw.h"

namespace WVideo {

class CLocalVideoRenderManager {
public:
    CLocalVideoRenderManager() = default;
    virtual ~CLocalVideoRenderManager();
    CLocalVideoRenderManager(const CLocalVideoRenderManager&) = delete;
    CLocalVideoRenderManager& operator=(const CLocalVideoRenderManager&) = delete;

    // Every operation on an unknown id gives false.
    uint32_t AddRender(void* view, const WBASE_NOTIFY& notify);
    // True also for an unknown id.
    bool RemoveRender(uint32_t id);
    bool SetRenderPos(uint32_t id, const tagRECT& rect);
    bool GetRenderPos(uint32_t id, tagRECT& rect);
    bool Show(uint32_t id, int8_t show);
    bool SavePicture(uint32_t id);
    bool ShowText(uint32_t id, const wchar_t* text);
    bool ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool GetState(uint32_t id, VideoRender_State& state);
    bool OnDraw(uint32_t id);
    bool SetDisplayMode(uint32_t id, int mode);
    bool SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback);
    bool SetRenderWnd(uint32_t id, void* view);
    void SetFormat(const tagBITMAPINFOHEADER& format);
    void WriteData(uint8_t* frame, uint32_t length);
    // Deletes every render; the next id is kept.
    void Clear();
    uint32_t GetCount();

private:
    // Runs `fn` on render `id` under the lock; false for an unknown id.
    template <class Fn>
    bool WithRender(uint32_t id, Fn fn);

    bool formatKnown_ = false;
    tagBITMAPINFOHEADER format_{};
    uint32_t nextId_ = 1;
    WBASELIB::WLock lock_;
    std::map<uint32_t, std::unique_ptr<CVideoRenderRaw>> renders_;
    uint32_t count_ = 0;
};

}  // namespace WVideo
