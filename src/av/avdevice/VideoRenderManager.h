// The component "VideoRenderManager" (CLSID_VideoRenderManager): the remote video renders of
// one meeting over the video library's render manager. The conference core creates it; the
// media transport writes each received video frame to a render by id.
//
// Threads: any. A render's raw-data callback runs on the render's thread while the manager's
// lock is held (RemoveRender joins that thread under it), so the callback must not call back
// into this component.
#pragma once

#include "av/video/WVideo.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/framework/FrameUnknown.h"

namespace WAVDevice {

class CVideoRenderManager final : public IVideoRenderManager,
                                  public IVideoRenderPictures,
                                  public FRAMEWORKSDK::CFrameUnknown {
public:
    // Null for a null result pointer or a failed construction.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    CVideoRenderManager(IUnknown* outer, IComponentFactory* factory, HRESULT* result);
    ~CVideoRenderManager() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    uint32_t AddRender(void* view, WBASE_NOTIFY* notify) override;
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) override;
    HRESULT RemoveRender(uint32_t id) override;
    HRESULT Write(uint32_t id, uint8_t* data, uint32_t length) override;
    HRESULT SetRenderPos(uint32_t id, tagRECT* rect) override;
    HRESULT Show(uint32_t id, int8_t show) override;
    HRESULT ShowText(uint32_t id, const wchar_t* text) override;
    HRESULT OnDraw(uint32_t id) override;
    HRESULT SavePicture(uint32_t id, const wchar_t* path) override;
    HRESULT GetState(uint32_t id, VideoRender_State* state) override;
    HRESULT ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a, int b, int c,
                      int d) override;
    HRESULT SetDisplayMode(uint32_t id, int mode) override;
    HRESULT ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t* length) override;
    HRESULT SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback) override;
    HRESULT SetRenderWnd(uint32_t id, void* view) override;
    HRESULT GetRenderPos(uint32_t id, tagRECT* rect) override;
    HRESULT GetRenderWinPos(uint32_t id, tagRECT* rect) override;

    // IVideoRenderPictures.
    HRESULT SetPictureCallback(uint32_t id, void* user, VideoRenderPictureCallback callback) override;
    HRESULT GetCounts(uint32_t id, VideoRender_Counts* counts) override;

private:
    HRENDERMANAGER m_hManager = nullptr;
};

}  // namespace WAVDevice
