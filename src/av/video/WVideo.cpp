/*
 * Puts a flat set of functions over the video classes, so that callers hold handles instead of
 * working with the objects themselves. A Create function allocates without throwing and returns
 * null on failure, the calls after it forward to the object, and the matching Destroy function
 * frees it. A null handle is accepted throughout: the call then does nothing and returns false, 0
 * or nothing. A capture or a processor is joined to a local render manager through its Attach
 * function. WVideo_Initialize and WVideo_Release bracket the log and codec configuration that the
 * whole library shares.
 */
#include "av/video/WVideo.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "av/video/FFDecConfig.h"
#include "av/video/FrameRateControl.h"
#include "av/video/H264Config.h"
#include "av/video/LocalVideoRenderManager.h"
#include "av/video/VideoRenderManager.h"
#include "av/video/VideoCapEncDS.h"
#include "av/video/VideoEncProcessor.h"
#include "av/video/VideoProcessor.h"
#include "av/video/VideoTextWriter.h"
#include "keystone/baselib/WStringConvert.h"
#include "platform/camera/Camera.h"

namespace {

// Kept for the library's owner; nothing reads it.
std::atomic<void*> g_module{nullptr};

// The fewest characters a camera name is written into.
constexpr uint32_t kMinNameCapacity = 64;
// Room for a camera name as the camera list gives it.
constexpr size_t kNameBytes = 1024;

// The Attach functions take the manager as void*, and this cast checks nothing: the pointer must
// be one that WVideo_CapRender_CreateManager returned. Null stays null.
WVideo::CLocalVideoRenderManager* Renders(void* handle) {
    return static_cast<WVideo::CLocalVideoRenderManager*>(handle);
}

}  // namespace

bool WVideo_Initialize(void* module, WVideo::VideoLogFunc log) {
    // The log function is installed first, so that anything logged during the two Init calls
    // already reaches it.
    WVideo::SetVideoLogFunc(log);
    WVideo::H264Config().Init(module);
    WVideo::FFDecConfig().Init(module);
    g_module.store(module);
    // The format takes an unsigned int, so only the low 32 bits of a 64-bit address are logged:
    // 0x100002000 shows as 8192.
    WVideo::VideoLog("Initialized video,Module = %u.\n", unsigned(reinterpret_cast<uintptr_t>(module)));
    // The outcome of the two Init calls is not looked at, so true does not tell whether the codecs
    // were found.
    return true;
}

// The log function and the stored module stay set; the closing log line still goes through that
// function.
void WVideo_Release() {
    WVideo::H264Config().Release();
    WVideo::FFDecConfig().Release();
    WVideo::VideoLog("Release video.\n");
}

void WVideo_SetMaxHWAccEncoder(uint32_t maximum) {
    VIDEO_Encode_SetMaxHWAccEncoder(maximum);
}

HVIDEOENCPROCESSOR WVideo_EncProcessor_Create() {
    auto* step = new (std::nothrow) WVideo::CVideoEncProcessor;
    // An object whose Create failed is still given Destroy before it is deleted, so whatever
    // Create had set up is undone. The caller sees null both for this and for a failed allocation.
    if (step && !step->Create()) {
        step->Destroy();
        delete step;
        step = nullptr;
    }
    return step;
}

// The handle comes by value, so the caller's own variable keeps the old address and must not be
// used again.
void WVideo_EncProcessor_Destroy(HVIDEOENCPROCESSOR handle) {
    if (!handle) return;
    handle->Destroy();
    delete handle;
}

bool WVideo_EncProcessor_SetParam(HVIDEOENCPROCESSOR handle, const tagBITMAPINFOHEADER& format,
                                  const Video_Encoder_Param& param) {
    return handle && handle->SetParam(format, param);
}

bool WVideo_EncProcessor_Process(HVIDEOENCPROCESSOR handle, Video_Code_Frame& frame) {
    return handle && handle->Process(frame);
}

int WVideo_CapDS_GetEncoderCount() {
    return VIDEO_Codec_GetCount();
}

int WVideo_CapDS_GetEncoderInfo(int index, wchar_t* name, uint64_t capacity, int& type) {
    return VIDEO_Codec_GetInfo(index, name, capacity, type);
}

int WVideo_CapDS_GetDevicesCount() {
    return platform::listedCameraCount(platform::cameraBackend());
}

int WVideo_CapDS_GetDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity) {
    // A buffer of fewer than 64 characters is refused with 0 and left untouched, even if the name
    // would have fitted.
    if (!name || capacity < kMinNameCapacity) return 0;
    // Leaves the caller a terminated, empty name should the conversion write nothing.
    name[0] = L'\0';
    char found[kNameBytes] = {};
    // The camera list takes a signed index. Without the limit, 2147483648 would turn into a
    // negative number in the cast.
    const bool listed = index <= uint32_t(INT32_MAX) &&
                        platform::listedCameraName(platform::cameraBackend(), int(index), found, sizeof found) == 0;
    // Camera names are UTF-8.
    return WBASELIB::ConvertUtf8ToUnicode(listed ? found : "Default Video Capture", name, int(capacity));
}

// This and the device-list functions down to WVideo_CapDS_UnInitDeviceInfo do nothing and return
// 0. Structures passed in are neither read nor filled, so a caller must not use their contents as
// a result.
int WVideo_CapDS_GetDeviceInfo(VidDevInf*, uint32_t) {
    return 0;
}
int WVideo_CapDS_NotifyDeviceChange() {
    return 0;
}
int WVideo_CapDS_AddDeviceInfo(VidDevInf*) {
    return 0;
}
int WVideo_CapDS_DelDeviceInfo(VidDevInf*) {
    return 0;
}
int WVideo_CapDS_InitDeviceInfo() {
    return 0;
}
int WVideo_CapDS_UnInitDeviceInfo() {
    return 0;
}

// The capture is started as part of its creation, so a handle that comes back is already running
// and its callback may be called. If the start fails the object is deleted and null is returned.
HVIDEOCAPDS WVideo_CapDS_Create(const Video_CapEnc_Param& param, void* user, VideoEncodedCallback callback) {
    auto* capture = new (std::nothrow) WVideo::CVideoCapEncDS(user, callback);
    if (capture && !capture->StartCapture(param)) {
        delete capture;
        capture = nullptr;
    }
    return capture;
}

void WVideo_CapDS_Destroy(HVIDEOCAPDS& handle) {
    if (!handle) return;
    // Capture is stopped while the object is still whole; only then is it deleted. The handle is
    // taken by reference and set to null, so a second call with the same variable returns at once.
    handle->StopCapture();
    delete handle;
    handle = nullptr;
}

void WVideo_CapDS_EnableDataCallback(HVIDEOCAPDS handle, int8_t enable) {
    if (handle) handle->EnableDataCallback(enable);
}

bool WVideo_CapDS_SetParam(HVIDEOCAPDS handle, const Video_CapEnc_Param& param) {
    return handle && handle->SetParam(param);
}

// With a null handle param is left as it was, so its contents count only after true.
bool WVideo_CapDS_GetParam(HVIDEOCAPDS handle, Video_CapEnc_Param& param) {
    return handle && handle->GetParam(param);
}

bool WVideo_CapDS_AdjustVideoParamByWndSize(HVIDEOCAPDS handle, uint16_t width, uint16_t height) {
    return handle && handle->AdjustVideoParamByWndSize(width, height);
}

// True says only that the capture exists; nothing is passed back from AttachRenderManager itself.
// A null manager is handed on as null.
bool WVideo_CapDS_Attach(HVIDEOCAPDS handle, void* localRenderManager) {
    if (!handle) return false;
    handle->AttachRenderManager(Renders(localRenderManager));
    return true;
}

void WVideo_CapDS_SetText(HVIDEOCAPDS handle, const wchar_t* text) {
    if (handle) handle->SetText(text);
}

void WVideo_CapDS_SetText2(HVIDEOCAPDS handle, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    if (handle) handle->SetText2(text, colour, a, b, c, d);
}

void WVideo_CapDS_SetText3(HVIDEOCAPDS handle, int id, const wchar_t* text, uint32_t colour, int a, int b, int c,
                           int d) {
    if (handle) handle->SetText3(id, text, colour, a, b, c, d);
}

void WVideo_CapDS_ShowPropertyPage(HVIDEOCAPDS handle, void* window) {
    if (handle) handle->ShowPropertyPage(window);
}

void WVideo_CapDS_ShowConfigPage(HVIDEOCAPDS handle, void* window) {
    if (handle) handle->ShowConfigPage(window);
}

void WVideo_CapDS_ShowCrossbar(HVIDEOCAPDS handle, void* window) {
    if (handle) handle->ShowCrossbar(window);
}

// 0 can mean a null handle as well as a capture without inputs.
int WVideo_CapDS_GetInputCount(HVIDEOCAPDS handle) {
    return handle ? handle->GetInputCount() : 0;
}

bool WVideo_CapDS_GetInputInfo(HVIDEOCAPDS handle, uint32_t index, wchar_t* name, uint32_t capacity, int& type) {
    return handle && handle->GetInputInfo(index, name, capacity, type);
}

bool WVideo_CapDS_SetVideoInput(HVIDEOCAPDS handle, uint32_t index, int type, int8_t byIndex) {
    return handle && handle->SetVideoInput(index, type, byIndex);
}

bool WVideo_CapDS_GetVideoColor(HVIDEOCAPDS handle, int property, long& value) {
    return handle && handle->GetVideoColor(property, value);
}

bool WVideo_CapDS_SetVideoColor(HVIDEOCAPDS handle, int property, long value) {
    return handle && handle->SetVideoColor(property, value);
}

void WVideo_CapDS_WriteVideoSample(HVIDEOCAPDS handle, double time, uint8_t* data, long length) {
    if (handle) handle->WriteVideoSample(time, data, length);
}

HLOCALRENDERMANAGER WVideo_CapRender_CreateManager() {
    return new (std::nothrow) WVideo::CLocalVideoRenderManager;
}

void WVideo_CapRender_DestroyManager(HLOCALRENDERMANAGER handle) {
    if (!handle) return;
    // The renders are cleared before the manager that holds them is deleted. As the handle comes
    // by value, the caller must drop its own copy.
    handle->Clear();
    delete handle;
}

// A null manager gives 0, so callers should not treat 0 as the id of a render.
uint32_t WVideo_CapRender_AddRender(HLOCALRENDERMANAGER handle, void* view, const WBASE_NOTIFY& notify) {
    return handle ? handle->AddRender(view, notify) : 0;
}

bool WVideo_CapRender_RemoveRender(HLOCALRENDERMANAGER handle, uint32_t id) {
    return handle && handle->RemoveRender(id);
}

bool WVideo_CapRender_Show(HLOCALRENDERMANAGER handle, uint32_t id, int8_t show) {
    return handle && handle->Show(id, show);
}

bool WVideo_CapRender_SetRenderPos(HLOCALRENDERMANAGER handle, uint32_t id, const tagRECT& rect) {
    return handle && handle->SetRenderPos(id, rect);
}

bool WVideo_CapRender_GetRenderPos(HLOCALRENDERMANAGER handle, uint32_t id, tagRECT& rect) {
    return handle && handle->GetRenderPos(id, rect);
}

bool WVideo_CapRender_ShowText(HLOCALRENDERMANAGER handle, uint32_t id, const wchar_t* text) {
    return handle && handle->ShowText(id, text);
}

bool WVideo_CapRender_ShowText2(HLOCALRENDERMANAGER handle, uint32_t id, const wchar_t* text, uint32_t colour,
                                int a, int b, int c, int d) {
    return handle && handle->ShowText2(id, text, colour, a, b, c, d);
}

bool WVideo_CapRender_ShowText3(HLOCALRENDERMANAGER handle, uint32_t id, int textId, const wchar_t* text,
                                uint32_t colour, int a, int b, int c, int d) {
    return handle && handle->ShowText3(id, textId, text, colour, a, b, c, d);
}

// The path is ignored: the local manager's SavePicture takes only the id, and
// CVideoRenderRaw::SavePicture writes nothing and returns false. The remote counterpart,
// WVideo_Render_SavePicture, does pass its path on.
bool WVideo_CapRender_SavePicture(HLOCALRENDERMANAGER handle, uint32_t id, const wchar_t*) {
    return handle && handle->SavePicture(id);
}

bool WVideo_CapRender_GetState(HLOCALRENDERMANAGER handle, uint32_t id, VideoRender_State& state) {
    return handle && handle->GetState(id, state);
}

bool WVideo_CapRender_OnDraw(HLOCALRENDERMANAGER handle, uint32_t id) {
    return handle && handle->OnDraw(id);
}

bool WVideo_CapRender_SetDisplayMode(HLOCALRENDERMANAGER handle, uint32_t id, int mode) {
    return handle && handle->SetDisplayMode(id, mode);
}

void WVideo_CapRender_Clear(HLOCALRENDERMANAGER handle) {
    if (handle) handle->Clear();
}

// The format has to come before the frames it describes, because a render ignores a frame whose
// length does not match its current format.
void WVideo_CapRender_SetFormat(HLOCALRENDERMANAGER handle, const tagBITMAPINFOHEADER& format) {
    if (handle) handle->SetFormat(format);
}

void WVideo_CapRender_WriteData(HLOCALRENDERMANAGER handle, uint8_t* frame, uint32_t length) {
    if (handle) handle->WriteData(frame, length);
}

uint32_t WVideo_CapRender_GetCount(HLOCALRENDERMANAGER handle) {
    return handle ? handle->GetCount() : 0;
}

// The callback runs on the camera's processing thread while the render's lock is held, so it must
// not call the WVideo_CapRender functions for this manager.
bool WVideo_CapRender_SetRawDataCallback(HLOCALRENDERMANAGER handle, uint32_t id, void* user,
                                         VideoRenderRawDataCallback callback) {
    return handle && handle->SetRawDataCallback(id, user, callback);
}

bool WVideo_CapRender_SetRenderWnd(HLOCALRENDERMANAGER handle, uint32_t id, void* view) {
    return handle && handle->SetRenderWnd(id, view);
}

HVIDEOTEXTWRITER WVideo_TextWriter_CreateManager() {
    return new (std::nothrow) WVideo::CVideoTextWriter;
}

void WVideo_TextWriter_DestroyManager(HVIDEOTEXTWRITER handle) {
    if (!handle) return;
    // The writer's destructor clears the texts too; after this call it finds an empty map, so no
    // filter is destroyed twice.
    handle->ClearText();
    delete handle;
}

int WVideo_TextWriter_GetTextCount(HVIDEOTEXTWRITER handle) {
    return handle ? handle->GetTextCount() : 0;
}

// Only the width travels with the image. Its layout must be the one last given to
// WVideo_TextWriter_SetVideoFormat.
void WVideo_TextWriter_WriteText(HVIDEOTEXTWRITER handle, uint8_t* image, int width) {
    if (handle) handle->WriteText(image, width);
}

void WVideo_TextWriter_SetVideoFormat(HVIDEOTEXTWRITER handle, const tagBITMAPINFOHEADER& format) {
    if (handle) handle->SetVideoFormat(format);
}

void WVideo_TextWriter_SetText(HVIDEOTEXTWRITER handle, const wchar_t* text) {
    if (handle) handle->SetText(text);
}

void WVideo_TextWriter_SetText2(HVIDEOTEXTWRITER handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d) {
    if (handle) handle->SetText2(text, colour, a, b, c, d);
}

// A null text removes the id, and removing an unknown id does nothing. Id 0 is the one that
// WVideo_TextWriter_SetText and WVideo_TextWriter_SetText2 write to.
void WVideo_TextWriter_SetText3(HVIDEOTEXTWRITER handle, int id, const wchar_t* text, uint32_t colour, int a,
                                int b, int c, int d) {
    if (handle) handle->SetText3(id, text, colour, a, b, c, d);
}

void WVideo_TextWriter_ClearText(HVIDEOTEXTWRITER handle) {
    if (handle) handle->ClearText();
}

bool WVideo_TextWriter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output) {
    // The class takes its output by reference, so a null pointer has to be caught here. It gives
    // false even for a format that can carry texts.
    return output && WVideo::CVideoTextWriter::IsSupportFormat(input, *output);
}

// As with a capture, the stage is started before its handle is returned. A stage that does not
// start is deleted without Stop, and the caller gets null.
HVIDEOPROCESSOR WVideo_Processor_Create(void* user, VideoEncodedCallback callback) {
    auto* stage = new (std::nothrow) WVideo::CVideoProcessor(user, callback);
    if (stage && !stage->Start()) {
        delete stage;
        stage = nullptr;
    }
    return stage;
}

void WVideo_Processor_Destroy(HVIDEOPROCESSOR& handle) {
    if (!handle) return;
    // Stop comes before the delete, so the stage ends its work while its members still exist. The
    // caller's handle is then cleared, which makes a repeated call harmless.
    handle->Stop();
    delete handle;
    handle = nullptr;
}

bool WVideo_Processor_SetParam(HVIDEOPROCESSOR handle, const tagBITMAPINFOHEADER& input, int frameRate,
                               int8_t denoise, int8_t deinterlace, int8_t verticalFlip,
                               const Video_Encoder_Param& param) {
    return handle && handle->SetParam(input, frameRate, denoise, deinterlace, verticalFlip, param);
}

bool WVideo_Processor_Attach(HVIDEOPROCESSOR handle, void* localRenderManager) {
    if (!handle) return false;
    handle->AttachRenderManager(Renders(localRenderManager));
    return true;
}

void WVideo_Processor_EnableDataCallback(HVIDEOPROCESSOR handle, int8_t enable) {
    if (handle) handle->EnableDataCallback(enable);
}

void WVideo_Processor_SetText(HVIDEOPROCESSOR handle, const wchar_t* text) {
    if (handle) handle->SetText(text);
}

void WVideo_Processor_SetText2(HVIDEOPROCESSOR handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                               int d) {
    if (handle) handle->SetText2(text, colour, a, b, c, d);
}

void WVideo_Processor_SetText3(HVIDEOPROCESSOR handle, int id, const wchar_t* text, uint32_t colour, int a, int b,
                               int c, int d) {
    if (handle) handle->SetText3(id, text, colour, a, b, c, d);
}

void WVideo_Processor_WriteVideoSample(HVIDEOPROCESSOR handle, double time, uint8_t* data, long length) {
    // The stage takes a 32-bit length, while long has 64 bits on some platforms. A negative length
    // or one above 4294967295 drops the sample silently; without the check 4294967296 would be cut
    // to 0.
    if (handle && length >= 0 && uint64_t(length) <= UINT32_MAX) handle->WriteVideoSample(time, data, uint32_t(length));
}

bool WVideo_Processor_AdjustVideoParamByWndSize(HVIDEOPROCESSOR handle, uint16_t width, uint16_t height) {
    return handle && handle->AdjustVideoParamByWndSize(width, height);
}

HFRAMERATECTL WVideo_FrameRateCtl_Create() {
    return new (std::nothrow) WVideo::CFrameRateControl;
}

void WVideo_FrameRateCtl_SetFrameRate(HFRAMERATECTL handle, int rate) {
    if (handle) handle->SetFrameRate(rate);
}

// False also comes back for a null handle, so a caller that passes frames only on true gets none
// through without a control.
bool WVideo_FrameRateCtl_RateControl(HFRAMERATECTL handle) {
    return handle && handle->RateControl();
}

void WVideo_FrameRateCtl_Destroy(HFRAMERATECTL handle) {
    // Deleting null does nothing, so no check is needed.
    delete handle;
}

// These functions mirror the WVideo_FrameRateCtl ones over a different class. A handle must go
// back to the Destroy function of its own family.
HPRECISEFRAMERATECTL WVideo_PreciseFrameRateCtl_Create() {
    return new (std::nothrow) WVideo::CPreciseFrameRateControl;
}

void WVideo_PreciseFrameRateCtl_SetFrameRate(HPRECISEFRAMERATECTL handle, int rate) {
    if (handle) handle->SetFrameRate(rate);
}

bool WVideo_PreciseFrameRateCtl_RateControl(HPRECISEFRAMERATECTL handle) {
    return handle && handle->RateControl();
}

void WVideo_PreciseFrameRateCtl_Destroy(HPRECISEFRAMERATECTL handle) {
    delete handle;
}

// Remote video renders.
HRENDERMANAGER WVideo_Render_CreateManager() { return new (std::nothrow) WVideo::CWVideoRenderManager; }

// No Clear call comes first here, unlike for the local manager: releasing the remaining renders is
// left to the manager's destructor.
void WVideo_Render_DestroyManager(HRENDERMANAGER handle) { delete handle; }

uint32_t WVideo_Render_AddRender(HRENDERMANAGER handle, void* view, const WBASE_NOTIFY& notify) {
    return handle ? handle->AddRender(view, notify) : 0;
}

bool WVideo_Render_SetSyncTime(HRENDERMANAGER handle, uint32_t id, IPlaySyncTime* clock) {
    return handle && handle->SetSyncTime(id, clock);
}

bool WVideo_Render_RemoveRender(HRENDERMANAGER handle, uint32_t id) { return handle && handle->RemoveRender(id); }

bool WVideo_Render_Write(HRENDERMANAGER handle, uint32_t id, const uint8_t* data, uint32_t length) {
    return handle && handle->WriteData(id, data, length);
}

bool WVideo_Render_SetRenderPos(HRENDERMANAGER handle, uint32_t id, const tagRECT& rect) {
    return handle && handle->SetRenderPos(id, rect);
}

bool WVideo_Render_GetRenderPos(HRENDERMANAGER handle, uint32_t id, tagRECT& rect) {
    return handle && handle->GetRenderPos(id, rect);
}

// Asks the manager for a different rectangle than WVideo_Render_GetRenderPos; the two are separate
// calls on it and must not be swapped.
bool WVideo_Render_GetRenderWinPos(HRENDERMANAGER handle, uint32_t id, tagRECT& rect) {
    return handle && handle->GetRenderWinPos(id, rect);
}

bool WVideo_Render_Show(HRENDERMANAGER handle, uint32_t id, int8_t show) { return handle && handle->Show(id, show); }

bool WVideo_Render_ShowText(HRENDERMANAGER handle, uint32_t id, const wchar_t* text) {
    return handle && handle->ShowText(id, text);
}

bool WVideo_Render_ShowText2(HRENDERMANAGER handle, uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                             int c, int d) {
    return handle && handle->ShowText2(id, text, colour, a, b, c, d);
}

bool WVideo_Render_ShowText3(HRENDERMANAGER handle, uint32_t id, int textId, const wchar_t* text, uint32_t colour,
                             int a, int b, int c, int d) {
    return handle && handle->ShowText3(id, textId, text, colour, a, b, c, d);
}

bool WVideo_Render_OnDraw(HRENDERMANAGER handle, uint32_t id) { return handle && handle->OnDraw(id); }

bool WVideo_Render_SavePicture(HRENDERMANAGER handle, uint32_t id, const wchar_t* path) {
    return handle && handle->SavePicture(id, path);
}

bool WVideo_Render_GetState(HRENDERMANAGER handle, uint32_t id, VideoRender_State& state) {
    return handle && handle->GetState(id, state);
}

bool WVideo_Render_GetCounts(HRENDERMANAGER handle, uint32_t id, VideoRender_Counts& counts) {
    return handle && handle->GetCounts(id, counts);
}

bool WVideo_Render_SetPictureCallback(HRENDERMANAGER handle, uint32_t id, void* user,
                                      VideoRenderPictureCallback callback) {
    return handle && handle->SetPictureCallback(id, user, callback);
}

bool WVideo_Render_SetDisplayMode(HRENDERMANAGER handle, uint32_t id, int mode) {
    return handle && handle->SetDisplayMode(id, mode);
}

// With a null handle both buffer and length stay as the caller set them.
bool WVideo_Render_ReadLastFrame(HRENDERMANAGER handle, uint32_t id, uint8_t* buffer, uint32_t& length) {
    return handle && handle->ReadLastFrame(id, buffer, length);
}

bool WVideo_Render_SetRawDataCallback(HRENDERMANAGER handle, uint32_t id, void* user,
                                      VideoRenderRawDataCallback callback) {
    return handle && handle->SetRawDataCallback(id, user, callback);
}

bool WVideo_Render_SetRenderWnd(HRENDERMANAGER handle, uint32_t id, void* view) {
    return handle && handle->SetRenderWnd(id, view);
}

void WVideo_Render_Clear(HRENDERMANAGER handle) {
    if (handle) handle->Clear();
}

uint32_t WVideo_Render_GetCount(HRENDERMANAGER handle) { return handle ? handle->GetCount() : 0; }

// Takes no manager: the limit goes to the single shared control object, so it is not tied to one
// manager's renders.
void WVideo_DecRender_SetMaxHWAccDecRender(uint32_t maximum) {
    WVideo::CHWAccDecRenderControl::Instance().SetMaxHWAccDecRender(maximum);
}
