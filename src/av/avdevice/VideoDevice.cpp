/*
 * Runs one camera channel, from the stored settings to a live capture and on to the encoded frames
 * and the local preview. A start normalizes the settings, stores them, has the device manager make
 * a capture with this object as its receiver, then attaches the preview. Frames come back through
 * OnVideoData and fan out to the sinks. CheckDevice ties the capture's life to demand when sinks
 * come and go or a render is removed. Where both locks are needed, the device lock is taken before
 * the sink lock, and that order must be kept.
 */
#include "av/avdevice/VideoDevice.h"

#include <new>

#include "av/avdevice/AVDeviceLog.h"
#include "keystone/framework/ComponentInstance.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "av/avdevice/VideoCapture.h"

namespace WAVDevice {
namespace {

// Turns the video library's yes or no into an HRESULT; the cause of a failure is not passed on.
HRESULT Result(bool ok) {
    return ok ? S_OK : E_FAIL;
}

// Settings of a new channel: a sink added before any SetParam or StartCapture starts the camera
// with these. The values are matched to fields by position, so a reordered struct would change
// their meaning without an error.
constexpr Video_CapEnc_Param kDefaultParam = {0, 320, 240, 15, 0,
                                              1, 1,   0,   9,  {4, 1, 15, 80, 100, 256000, 15, 0}};

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVideoDevice::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                  HRESULT* result) {
    WLogPrintA("Call Interface CVideoDevice::CreateInstance\n");
    return FRAMEWORKSDK::CreateComponentInstance<CVideoDevice>(outer, factory, result);
}

// A constructor cannot return a failure, so the outcome goes into *result, which is set on both
// paths.
CVideoDevice::CVideoDevice(IUnknown* outer, IComponentFactory* factory, HRESULT* result)
    : CFrameUnknown("VideoDevice", outer, factory), m_pManager(CGlobalDeviceManager::GetInstance()) {
    WLogPrintA("Construction VideoDevice Component.\n");
    // The manager makes captures of this kind from now on; a test may have put its own.
    CGlobalDeviceManager::InstallDefaultVideoCaptureMaker(&CVideoCapture::Make);
    m_hLocalRender = WVideo_CapRender_CreateManager();
    if (!m_hLocalRender) {
        *result = E_OUTOFMEMORY;
        // Leaves m_hLocalRender null, which is why the destructor checks it before the cleanup.
        return;
    }
    m_Param = kDefaultParam;
    *result = S_OK;
}

CVideoDevice::~CVideoDevice() {
    WLogPrintA("Destruction VideoDevice Component.\n");
    // The capture goes first: it delivers frames to this object and has the preview manager
    // attached, so neither may vanish while it runs.
    StopCapture();
    if (m_hLocalRender) {
        WVideo_CapRender_Clear(m_hLocalRender);
        WVideo_CapRender_DestroyManager(m_hLocalRender);
    }
    WBASELIB::WAutoLock guard(&m_SinkLock);
    // Drops the entries without releasing the sinks, since AddDataSink took no reference.
    m_Sinks.clear();
}

// Each cast picks the base whose method table the caller expects; with several interface bases, a
// bare this pointer would not do.
HRESULT CVideoDevice::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IVideoRenderManager)
        return GetComponentInterface(static_cast<IVideoRenderManager*>(this), out);
    if (iid == IID_IVideoDevice) return GetComponentInterface(static_cast<IVideoDevice*>(this), out);
    if (iid == IID_IVideoEncSource) return GetComponentInterface(static_cast<IVideoEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CVideoDevice::IsCapturing() {
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    return m_pCapture != nullptr;
}

// Takes the sink lock by itself. Callers in this class may hold the device lock at that point, so
// nothing under the sink lock may ask for the device lock.
size_t CVideoDevice::SinkCount() {
    WBASELIB::WAutoLock guard(&m_SinkLock);
    return m_Sinks.size();
}

// Works in place, so the caller's struct changes. Running it twice gives the same result as once,
// which matters because a restart from InternalSetParam normalizes again: 5 becomes 3, and 3 stays
// 3.
void CVideoDevice::NormalizeEncParam(Video_Encoder_Param* param) {
    WLogPrintA("Call Interface CVideoDevice::NormalizeEncParam\n");
    switch (param->CodecType) {
        case 1:
        case 2:
        case 5:
        case 6:
        case 7:
            param->CodecType = 3;
            break;
        // Other values pass unchanged, so the 4 in a struct stays 4.
        default:
            break;
    }
    param->EncoderMode = 1;
}

// ---- devices

int CVideoDevice::GetCapDevicesCount() {
    WLogPrintA("Call Interface CVideoDevice::GetCapDevicesCount\n");
    return m_pManager ? m_pManager->GetVideoCapDevCount() : 0;
}

HRESULT CVideoDevice::GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) {
    WLogPrintA("Call Interface CVideoDevice::GetCapDeviceInfo nDevIndex[%d]\n", index);
    // Without a manager this overload fails with E_UNEXPECTED, while the array overload returns 0.
    return m_pManager ? m_pManager->GetVideoCapDevInfo(index, name, size) : HRESULT(E_UNEXPECTED);
}

HRESULT CVideoDevice::GetCapDeviceInfo(VideoCapDeviceInfo* infos, uint32_t count) {
    WLogPrintA("Call Interface CVideoDevice::GetCapDeviceInfo\n");
    // A result of 0 can also mean that there is no manager, in which case the array was not
    // touched.
    return m_pManager ? m_pManager->GetVideoCapDevInfo(infos, count) : 0;
}

HRESULT CVideoDevice::NotifyCapDeviceChange() {
    WLogPrintA("Call Interface CVideoDevice::NotifyCapDeviceChange\n");
    if (!m_pManager) return E_FAIL;
    m_pManager->NotifyCapDeviceChange();
    return S_OK;
}

// ---- capture

HRESULT CVideoDevice::StartCapture(Video_CapEnc_Param* param) {
    WLogPrintA("Call Interface CVideoDevice::StartCapture\n");
    const HRESULT hr = InternalStartCapture(param);
    if (FAILED(hr)) WLogPrintA("CVideoDevice::StartCapture InternalStartCapture fail!\n");
    return hr;
}

HRESULT CVideoDevice::StopCapture() {
    WLogPrintA("Call Interface CVideoDevice::StopCapture\n");
    InternalStopCapture();
    return S_OK;
}

// Expects the caller's struct to be writable: on a fresh start its encoder part comes back
// normalized. If a capture already runs, the call becomes a change of settings and the struct
// stays as it was.
HRESULT CVideoDevice::InternalStartCapture(Video_CapEnc_Param* param) {
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    if (!param) return E_POINTER;
    // Enters SetParam with the device lock held, which works because that lock is recursive.
    if (m_pCapture) return SetParam(param);
    NormalizeEncParam(&param->Encoder);
    // Stored before anything can fail, so a later CheckDevice or Enable tries again with the same
    // settings.
    m_Param = *param;
    if (!m_pManager) return E_FAIL;
    IVideoCapture* capture = nullptr;
    const HRESULT hr = m_pManager->CreateVideoCapture(param, static_cast<IVideoDataSink*>(this), &capture);
    if (FAILED(hr)) return hr;
    // A success code without an object still counts as a failure; m_pCapture is set just once
    // there is something to call.
    if (!capture) return E_FAIL;
    m_pCapture = capture;
    // An input chosen without saving is not in m_Param, so a new capture has to be told again. The
    // flag stays set, so this repeats at each start until SetVideoInput is called with save.
    if (m_bInputPending) m_pCapture->SetVideoInput(uint32_t(m_Param.VideoInput), m_nPendingInput, 0);
    if (m_hLocalRender) m_pCapture->AttachRenderManager(m_hLocalRender);
    // Sinks may have been registered before the capture existed; without this they would wait for
    // the next AddDataSink to get the output switched on.
    if (SinkCount() != 0) m_pCapture->EnableDataSink(1);
    return S_OK;
}

HRESULT CVideoDevice::InternalStopCapture() {
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    if (m_pCapture) {
        // Stopped before it is handed back to the manager. The device lock is held meanwhile, and
        // OnVideoData does not take it, so a frame on its way out is not blocked by this lock.
        m_pCapture->StopCapture();
        if (m_pManager) m_pManager->DestroyVideoCapture(m_pCapture);
        // Marks the channel idle, which makes a second stop harmless, such as the one from the
        // destructor.
        m_pCapture = nullptr;
    }
    return S_OK;
}

// Works on a copy, because the caller's struct is const and normalizing writes to it. An idle
// channel just stores the result for the next start; a running one either passes it to the capture
// or replaces the capture.
HRESULT CVideoDevice::InternalSetParam(const Video_CapEnc_Param* param) {
    if (!param) return E_POINTER;
    Video_CapEnc_Param next = *param;
    NormalizeEncParam(&next.Encoder);
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    if (!m_pCapture) {
        m_Param = next;
        return S_OK;
    }
    WLogPrintA(
        "Set Param,Device = %d,Input = %d,Width = %d,Height = %d,FrameRate = %d,Codec = %d,Mode = %d,"
        "Bitrate = %d.\n",
        next.DevIndex, next.VideoInput, next.Width, next.Height, next.FrameRate, next.Encoder.CodecType,
        next.Encoder.EncoderMode, next.Encoder.Bitrate);
    // A new device index alone does not force a restart; the manager decides whether the present
    // capture can switch. Going from device 0 to 1 keeps the capture if the manager says no.
    if (next.DevIndex != m_Param.DevIndex && m_pManager &&
        m_pManager->NeedRecreateVideoCapture(m_Param.DevIndex, next.DevIndex)) {
        // The stop clears m_pCapture, so the start below takes the creation path and does not come
        // back here. If that start fails, the channel is idle with the new settings stored.
        StopCapture();
        return StartCapture(&next);
    }
    // Stored before the capture answers, so m_Param holds the requested settings even if the
    // capture refuses them.
    m_Param = next;
    return m_pCapture->SetParam(&next);
}

HRESULT CVideoDevice::SetParam(const Video_CapEnc_Param* param) {
    WLogPrintA("Call Interface CVideoDevice::SetParam\n");
    return InternalSetParam(param);
}

HRESULT CVideoDevice::GetParam(Video_CapEnc_Param* param) {
    if (!param) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    if (m_pCapture) return m_pCapture->GetParam(param);
    *param = m_Param;
    // The struct is filled with the stored settings all the same; the failure code tells the
    // caller that no capture is running.
    return E_FAIL;
}

// Starts or stops the capture to match demand, which is a registered sink or a preview render.
// With one sink and one render, removing the sink leaves demand at one render and the camera stays
// on; removing the render too stops it.
void CVideoDevice::CheckDevice() {
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    const bool need = SinkCount() != 0 || (m_hLocalRender && WVideo_CapRender_GetCount(m_hLocalRender) > 0);
    WLogPrintA("Call Interface CVideoDevice::CheckDevice bNeed[%d] pCapture[%p]\n", int(need),
               static_cast<void*>(m_pCapture));
    if (need && !m_pCapture) {
        // A copy, since StartCapture writes to its argument and then assigns it to m_Param. The
        // result is dropped, so after a failed start the next CheckDevice tries again.
        Video_CapEnc_Param stored = m_Param;
        StartCapture(&stored);
    } else if (!need && m_pCapture) {
        StopCapture();
    }
}

// Overrides demand: 0 stops the camera even with sinks registered, and a later CheckDevice may
// start it again. A failed start is not reported, as the result is S_OK either way.
HRESULT CVideoDevice::Enable(int8_t enable) {
    WLogPrintA("Call Interface CVideoDevice::Enable bEnable[%d]\n", int(enable));
    if (enable) {
        Video_CapEnc_Param stored;
        {
            // The lock covers just the copy, so the settings are read whole; StartCapture takes it
            // again for itself. If a capture already runs, this applies the stored settings to it
            // once more.
            WBASELIB::WAutoLock guard(&m_DeviceLock);
            stored = m_Param;
        }
        StartCapture(&stored);
    } else {
        StopCapture();
    }
    return S_OK;
}

// ---- sinks

HRESULT CVideoDevice::AddDataSink(IVideoDataSink* sink, uint64_t user) {
    WLogPrintA("Call Interface CVideoDevice::AddDataSink pSink[%p]\n", static_cast<void*>(sink));
    {
        // Held for this block alone. Keeping it while taking the device lock below would reverse
        // the lock order and could deadlock with a thread inside CheckDevice.
        WBASELIB::WAutoLock guard(&m_SinkLock);
        bool listed = false;
        for (const auto& item : m_Sinks)
            if (item.pSink == sink) listed = true;
        // A sink is listed once by its pointer; adding it again with another user value keeps the
        // first value.
        if (!listed) m_Sinks.push_back({sink, user});
    }
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    CheckDevice();
    // Needed when the capture was already running for the preview: CheckDevice then starts
    // nothing, and the output may still be off.
    if (m_pCapture && SinkCount() != 0) m_pCapture->EnableDataSink(1);
    return S_OK;
}

HRESULT CVideoDevice::RemoveDataSink(IVideoDataSink* sink) {
    WLogPrintA("Call Interface CVideoDevice::RemoveDataSink pSink[%p]\n", static_cast<void*>(sink));
    bool removed = false;
    {
        // OnVideoData holds this lock during delivery, so once the entry is erased no other thread
        // is still inside a call to that sink from here.
        WBASELIB::WAutoLock guard(&m_SinkLock);
        for (auto it = m_Sinks.begin(); it != m_Sinks.end(); ++it)
            if (it->pSink == sink) {
                m_Sinks.erase(it);
                removed = true;
                // The erase invalidates the iterator, so the loop must end here; a sink is listed
                // at most once anyway.
                break;
            }
    }
    // An unknown sink leaves the capture alone, even if demand has changed meanwhile.
    if (!removed) return S_OK;
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    CheckDevice();
    // Reached with a capture when a preview render still needs it: the camera goes on, without
    // data output.
    if (m_pCapture && SinkCount() == 0) m_pCapture->EnableDataSink(0);
    return S_OK;
}

HRESULT CVideoDevice::EnableDataOutput(int on) {
    // Just the low byte counts: 1 switches the output on, while 256 becomes 0 and switches it off.
    // The capture itself is not touched.
    m_bDataOutput.store(uint8_t(on & 0xFF));
    return S_OK;
}

// The incoming user value is ignored; each sink gets the one it registered with. The sinks are
// called in turn with the same buffer, so a slow sink delays those after it as well as the encoder
// thread.
void CVideoDevice::OnVideoData(uint64_t, uint8_t* data, uint32_t length, int8_t keyFrame) {
    if (m_bDataOutput.load() == 0) return;
    WBASELIB::WAutoLock guard(&m_SinkLock);
    for (const auto& item : m_Sinks) item.pSink->OnVideoData(item.dwUserData, data, length, keyFrame);
}

HRESULT CVideoDevice::GetCapabilities(VideoEncSourceCaps* caps) {
    WLogPrintA("Call Interface CVideoDevice::GetCapabilities\n");
    if (!caps) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    if (m_pCapture) return m_pCapture->GetCapabilities(caps);
    // An idle channel reports no capabilities and succeeds, unlike GetParam, which fails when
    // idle.
    caps->Caps = 0;
    return S_OK;
}

// ---- forwarded to the capture

HRESULT CVideoDevice::ShowPropertyPage(void* owner) {
    WLogPrintA("Call Interface CVideoDevice::ShowPropertyPage hWndOwner[%p]\n", owner);
    // OnCapture holds the device lock until the page call returns, so if that call blocks, other
    // device calls wait too.
    return OnCapture(&IVideoCapture::ShowPropertyPage, owner);
}

HRESULT CVideoDevice::ShowConfigPage(void* owner) {
    WLogPrintA("Call Interface CVideoDevice::ShowConfigPage hWndOwner[%p]\n", owner);
    return OnCapture(&IVideoCapture::ShowConfigPage, owner);
}

HRESULT CVideoDevice::ShowCrossbar(void* owner) {
    WLogPrintA("Call Interface CVideoDevice::ShowCrossbar hWndOwner[%p]\n", owner);
    return OnCapture(&IVideoCapture::ShowCrossbar, owner);
}

int CVideoDevice::GetVideoInputCount() {
    WLogPrintA("Call Interface CVideoDevice::GetVideoInputCount\n");
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    // Asked directly, since OnCapture answers an idle channel with E_FAIL, which would read as a
    // negative count.
    return m_pCapture ? m_pCapture->GetVideoInputCount() : 0;
}

HRESULT CVideoDevice::GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) {
    WLogPrintA("Call Interface CVideoDevice::GetVideoInputInfo nInputIndex[%d]\n", index);
    if (!name || !type) return E_POINTER;
    return OnCapture(&IVideoCapture::GetVideoInputInfo, index, name, size, type);
}

HRESULT CVideoDevice::GetVideoColor(int which, long* value) {
    if (!value) return E_POINTER;
    return OnCapture(&IVideoCapture::GetVideoColor, which, value);
}

HRESULT CVideoDevice::SetVideoColor(int which, int value) {
    return OnCapture(&IVideoCapture::SetVideoColor, which, value);
}

// Remembers the choice before looking for a capture, so an idle channel returns E_FAIL but still
// uses it at the next start. Without save it is kept as pending; with save it goes into m_Param
// and clears the pending flag.
HRESULT CVideoDevice::SetVideoInput(uint32_t index, int value, int8_t save) {
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    WLogPrintA("Call Interface CVideoDevice::SetVideoInput nIndex[%d]\n", int(index));
    m_bInputPending = save == 0 ? 1 : 0;
    m_nPendingInput = value;
    if (save) m_Param.VideoInput = value;
    return m_pCapture ? m_pCapture->SetVideoInput(index, value, save) : HRESULT(E_FAIL);
}

HRESULT CVideoDevice::SetText(const wchar_t* text) {
    // Text set while idle fails and is not kept for a later start; the same holds for the other
    // text calls.
    return OnCapture(&IVideoCapture::SetText, text);
}

HRESULT CVideoDevice::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    return OnCapture(&IVideoCapture::SetText2, text, colour, a, b, c, d);
}

HRESULT CVideoDevice::SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    return OnCapture(&IVideoCapture::SetText3, id, text, colour, a, b, c, d);
}

HRESULT CVideoDevice::WriteVideoSample(double time, uint8_t* data, long length) {
    WBASELIB::WAutoLock guard(&m_DeviceLock);
    if (!m_pCapture) {
        WLogPrintA("ERR:CVideoDevice::WriteVideoSample m_pCapture is NULL!\n");
        return E_FAIL;
    }
    return m_pCapture->WriteVideoSample(time, data, length);
}

HRESULT CVideoDevice::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    return OnCapture(&IVideoCapture::AdjustVideoParamByWndSize, width, height);
}

// These limits belong to the video library and not to this channel: the calls take no handle, and
// no capture needs to run.
HRESULT CVideoDevice::SetHwAccParam(HWAccParamType type, const void* value, int size) {
    WLogPrintA("Call Interface CVideoDevice::SetHwAccParam\n");
    // Other types are accepted and ignored, and this comes before the argument check, so they
    // succeed even with a null value.
    if (type != HWACC_MAX_ENCODERS && type != HWACC_MAX_DECODERS) return S_OK;
    // The value is read as a 32-bit number, so exactly 4 bytes are required.
    if (size != 4 || !value) return E_INVALIDARG;
    const uint32_t maximum = *static_cast<const uint32_t*>(value);
    if (type == HWACC_MAX_ENCODERS) {
        WLogPrintA("Set max hw-acc-encoder:%d.\n", int(maximum));
        WVideo_SetMaxHWAccEncoder(maximum);
    } else {
        WLogPrintA("Set max hw-acc-decode-render:%d.\n", int(maximum));
        WVideo_DecRender_SetMaxHWAccDecRender(maximum);
    }
    return S_OK;
}

// ---- local preview

uint32_t CVideoDevice::AddRender(void* view, WBASE_NOTIFY* notify) {
    WLogPrintA("Call Interface CVideoDevice::AddRender hWnd[%p]\n", view);
    // The library call needs the object behind the pointer, so a missing one gives 0 in place of a
    // render id.
    if (!notify) return 0;
    return WVideo_CapRender_AddRender(m_hLocalRender, view, *notify);
}

HRESULT CVideoDevice::SetSyncTime(uint32_t, IPlaySyncTime*) {
    return E_NOTIMPL;
}

HRESULT CVideoDevice::RemoveRender(uint32_t id) {
    WLogPrintA("Call Interface CVideoDevice::RemoveRender dwRenderID[%d]\n", int(id));
    WVideo_CapRender_RemoveRender(m_hLocalRender, id);
    // The removed render may have been the last reason to keep the camera on. The result is S_OK
    // even for an id the library does not know.
    CheckDevice();
    return S_OK;
}

HRESULT CVideoDevice::Write(uint32_t, uint8_t*, uint32_t) {
    // Preview pictures come from the attached capture, so callers cannot feed a render here.
    return E_NOTIMPL;
}

HRESULT CVideoDevice::SetRenderPos(uint32_t id, tagRECT* rect) {
    WLogPrintA("Call Interface CVideoDevice::SetRenderPos dwRenderID[%d]\n", int(id));
    // The rectangle is dereferenced for the library, so null has to be caught first.
    if (!rect) return E_POINTER;
    return Result(WVideo_CapRender_SetRenderPos(m_hLocalRender, id, *rect));
}

HRESULT CVideoDevice::Show(uint32_t id, int8_t show) {
    WLogPrintA("Call Interface CVideoDevice::Show dwRenderID[%d] bShow[%d]\n", int(id), int(show));
    return Result(WVideo_CapRender_Show(m_hLocalRender, id, show));
}

HRESULT CVideoDevice::ShowText(uint32_t id, const wchar_t* text) {
    return Result(WVideo_CapRender_ShowText(m_hLocalRender, id, text));
}

HRESULT CVideoDevice::OnDraw(uint32_t id) {
    return Result(WVideo_CapRender_OnDraw(m_hLocalRender, id));
}

HRESULT CVideoDevice::SavePicture(uint32_t id, const wchar_t* path) {
    WLogPrintA("Call Interface CVideoDevice::SavePicture dwRenderID[%d]\n", int(id));
    return Result(WVideo_CapRender_SavePicture(m_hLocalRender, id, path));
}

HRESULT CVideoDevice::GetState(uint32_t id, VideoRender_State* state) {
    if (!state) return E_POINTER;
    return Result(WVideo_CapRender_GetState(m_hLocalRender, id, *state));
}

HRESULT CVideoDevice::ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d) {
    return Result(WVideo_CapRender_ShowText2(m_hLocalRender, id, text, colour, a, b, c, d));
}

HRESULT CVideoDevice::ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a, int b,
                                int c, int d) {
    return Result(WVideo_CapRender_ShowText3(m_hLocalRender, id, textId, text, colour, a, b, c, d));
}

HRESULT CVideoDevice::SetDisplayMode(uint32_t id, int mode) {
    WLogPrintA("Call Interface CVideoDevice::SetDisplayMode dwRenderID[%d] nMode[%d]\n", int(id), mode);
    return Result(WVideo_CapRender_SetDisplayMode(m_hLocalRender, id, mode));
}

HRESULT CVideoDevice::ReadLastFrame(uint32_t, uint8_t*, uint32_t*) {
    return E_NOTIMPL;
}

HRESULT CVideoDevice::SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback) {
    WLogPrintA("Call Interface CVideoDevice::SetRawDataCallback dwRenderID[%d]\n", int(id));
    WVideo_CapRender_SetRawDataCallback(m_hLocalRender, id, user, callback);
    return S_OK;
}

HRESULT CVideoDevice::SetRenderWnd(uint32_t id, void* view) {
    WLogPrintA("Call Interface CVideoDevice::SetRenderWnd dwRenderID[%d] hWnd[%p]\n", int(id), view);
    WVideo_CapRender_SetRenderWnd(m_hLocalRender, id, view);
    return S_OK;
}

HRESULT CVideoDevice::GetRenderPos(uint32_t id, tagRECT* rect) {
    if (!rect) return E_POINTER;
    return Result(WVideo_CapRender_GetRenderPos(m_hLocalRender, id, *rect));
}

HRESULT CVideoDevice::GetRenderWinPos(uint32_t, tagRECT*) {
    return S_OK;
}

}  // namespace WAVDevice
