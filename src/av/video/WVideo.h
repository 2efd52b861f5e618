// The video library's flat interface: initialisation and logging, and one family of functions
// per object of the library, each reached through an opaque handle. The caller owns a handle
// from its Create to its Destroy. Every function that takes a handle does nothing for a null
// one and answers false, 0 or null; the others answer the object's own result. The functions
// add no locking of their own: each object's header says which thread may call what.
#pragma once

#include <cstdint>

#include "av/video/VideoCodec.h"
#include "av/video/VideoLog.h"
#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoEncoderParam.h"
#include "interfaces/VideoRect.h"
#include "keystone/baselib/WNotify.h"

namespace WVideo {
class CVideoEncProcessor;
class CVideoCapEncDS;
class CLocalVideoRenderManager;
class CVideoTextWriter;
class CVideoProcessor;
class CFrameRateControl;
class CPreciseFrameRateControl;
class CWVideoRenderManager;
}  // namespace WVideo

// An extended camera record; this platform keeps none.
struct VidDevInf;

using HVIDEOENCPROCESSOR = WVideo::CVideoEncProcessor*;
using HVIDEOCAPDS = WVideo::CVideoCapEncDS*;
using HLOCALRENDERMANAGER = WVideo::CLocalVideoRenderManager*;
using HVIDEOTEXTWRITER = WVideo::CVideoTextWriter*;
using HVIDEOPROCESSOR = WVideo::CVideoProcessor*;
using HFRAMERATECTL = WVideo::CFrameRateControl*;
using HPRECISEFRAMERATECTL = WVideo::CPreciseFrameRateControl*;
using HRENDERMANAGER = WVideo::CWVideoRenderManager*;

// Receives each encoded frame (with its 7-byte header) on the encoder thread.
using VideoEncodedCallback = int (*)(void* user, uint8_t* data, uint32_t length, int8_t keyFrame);

// Installs `log` as the library's log function (replacing any earlier one; null: no logging),
// binds the H.264 encoder plug-in and the decoder plug-ins, keeps `module` and logs the
// initialisation. Called by each module that uses the library when it creates its components,
// on that thread; the last call decides where the library logs. True.
bool WVideo_Initialize(void* module, WVideo::VideoLogFunc log);
// Unbinds both plug-ins: no encoder or decoder can start afterwards.
void WVideo_Release();
// The most hardware-accelerated encoders that may run at once.
void WVideo_SetMaxHWAccEncoder(uint32_t maximum);

// The encoding step: a codec with the 7-byte frame header in front of each frame.
HVIDEOENCPROCESSOR WVideo_EncProcessor_Create();
void WVideo_EncProcessor_Destroy(HVIDEOENCPROCESSOR handle);
bool WVideo_EncProcessor_SetParam(HVIDEOENCPROCESSOR handle, const tagBITMAPINFOHEADER& format,
                                  const Video_Encoder_Param& param);
bool WVideo_EncProcessor_Process(HVIDEOENCPROCESSOR handle, Video_Code_Frame& frame);

// Cameras and the capture-and-encode object of a channel.
int WVideo_CapDS_GetEncoderCount();
int WVideo_CapDS_GetEncoderInfo(int index, wchar_t* name, uint64_t capacity, int& type);
// The cameras listed (at most 4).
int WVideo_CapDS_GetDevicesCount();
// The name of camera `index` in at most `capacity` characters, "Default Video Capture" for a
// camera that is not listed; 0 for a null name or fewer than 64 characters of room. Answers
// the characters written, as the conversion counts them.
int WVideo_CapDS_GetDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity);
// Extended camera records: none on this platform; each does nothing and gives 0.
int WVideo_CapDS_GetDeviceInfo(VidDevInf* records, uint32_t count);
int WVideo_CapDS_NotifyDeviceChange();
int WVideo_CapDS_AddDeviceInfo(VidDevInf* record);
int WVideo_CapDS_DelDeviceInfo(VidDevInf* record);
int WVideo_CapDS_InitDeviceInfo();
int WVideo_CapDS_UnInitDeviceInfo();
// Starts capture with `param`; null when it does not start.
HVIDEOCAPDS WVideo_CapDS_Create(const Video_CapEnc_Param& param, void* user, VideoEncodedCallback callback);
// Stops capture, deletes the object and clears the handle; no callback runs once it returns.
void WVideo_CapDS_Destroy(HVIDEOCAPDS& handle);
void WVideo_CapDS_EnableDataCallback(HVIDEOCAPDS handle, int8_t enable);
bool WVideo_CapDS_SetParam(HVIDEOCAPDS handle, const Video_CapEnc_Param& param);
bool WVideo_CapDS_GetParam(HVIDEOCAPDS handle, Video_CapEnc_Param& param);
bool WVideo_CapDS_AdjustVideoParamByWndSize(HVIDEOCAPDS handle, uint16_t width, uint16_t height);
// `localRenderManager` is a HLOCALRENDERMANAGER (or null to detach).
bool WVideo_CapDS_Attach(HVIDEOCAPDS handle, void* localRenderManager);
void WVideo_CapDS_SetText(HVIDEOCAPDS handle, const wchar_t* text);
void WVideo_CapDS_SetText2(HVIDEOCAPDS handle, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
void WVideo_CapDS_SetText3(HVIDEOCAPDS handle, int id, const wchar_t* text, uint32_t colour, int a, int b, int c,
                           int d);
void WVideo_CapDS_ShowPropertyPage(HVIDEOCAPDS handle, void* window);
void WVideo_CapDS_ShowConfigPage(HVIDEOCAPDS handle, void* window);
void WVideo_CapDS_ShowCrossbar(HVIDEOCAPDS handle, void* window);
int WVideo_CapDS_GetInputCount(HVIDEOCAPDS handle);
bool WVideo_CapDS_GetInputInfo(HVIDEOCAPDS handle, uint32_t index, wchar_t* name, uint32_t capacity, int& type);
bool WVideo_CapDS_SetVideoInput(HVIDEOCAPDS handle, uint32_t index, int type, int8_t byIndex);
bool WVideo_CapDS_GetVideoColor(HVIDEOCAPDS handle, int property, long& value);
bool WVideo_CapDS_SetVideoColor(HVIDEOCAPDS handle, int property, long value);
// A raw frame from an outside source; it must have the driver's frame size.
void WVideo_CapDS_WriteVideoSample(HVIDEOCAPDS handle, double time, uint8_t* data, long length);

// Local preview renders.
HLOCALRENDERMANAGER WVideo_CapRender_CreateManager();
void WVideo_CapRender_DestroyManager(HLOCALRENDERMANAGER handle);
uint32_t WVideo_CapRender_AddRender(HLOCALRENDERMANAGER handle, void* view, const WBASE_NOTIFY& notify);
bool WVideo_CapRender_RemoveRender(HLOCALRENDERMANAGER handle, uint32_t id);
bool WVideo_CapRender_Show(HLOCALRENDERMANAGER handle, uint32_t id, int8_t show);
bool WVideo_CapRender_SetRenderPos(HLOCALRENDERMANAGER handle, uint32_t id, const tagRECT& rect);
bool WVideo_CapRender_GetRenderPos(HLOCALRENDERMANAGER handle, uint32_t id, tagRECT& rect);
bool WVideo_CapRender_ShowText(HLOCALRENDERMANAGER handle, uint32_t id, const wchar_t* text);
bool WVideo_CapRender_ShowText2(HLOCALRENDERMANAGER handle, uint32_t id, const wchar_t* text, uint32_t colour,
                                int a, int b, int c, int d);
bool WVideo_CapRender_ShowText3(HLOCALRENDERMANAGER handle, uint32_t id, int textId, const wchar_t* text,
                                uint32_t colour, int a, int b, int c, int d);
// Always false; the path is not used.
bool WVideo_CapRender_SavePicture(HLOCALRENDERMANAGER handle, uint32_t id, const wchar_t* path);
bool WVideo_CapRender_GetState(HLOCALRENDERMANAGER handle, uint32_t id, VideoRender_State& state);
bool WVideo_CapRender_OnDraw(HLOCALRENDERMANAGER handle, uint32_t id);
bool WVideo_CapRender_SetDisplayMode(HLOCALRENDERMANAGER handle, uint32_t id, int mode);
void WVideo_CapRender_Clear(HLOCALRENDERMANAGER handle);
void WVideo_CapRender_SetFormat(HLOCALRENDERMANAGER handle, const tagBITMAPINFOHEADER& format);
void WVideo_CapRender_WriteData(HLOCALRENDERMANAGER handle, uint8_t* frame, uint32_t length);
uint32_t WVideo_CapRender_GetCount(HLOCALRENDERMANAGER handle);
bool WVideo_CapRender_SetRawDataCallback(HLOCALRENDERMANAGER handle, uint32_t id, void* user,
                                         VideoRenderRawDataCallback callback);
bool WVideo_CapRender_SetRenderWnd(HLOCALRENDERMANAGER handle, uint32_t id, void* view);

// Remote video renders (see VideoRenderManager.h). A render's raw-data callback runs on the
// render's thread under the manager's lock and must not call back into the manager.
HRENDERMANAGER WVideo_Render_CreateManager();
void WVideo_Render_DestroyManager(HRENDERMANAGER handle);
uint32_t WVideo_Render_AddRender(HRENDERMANAGER handle, void* view, const WBASE_NOTIFY& notify);
bool WVideo_Render_SetSyncTime(HRENDERMANAGER handle, uint32_t id, IPlaySyncTime* clock);
bool WVideo_Render_RemoveRender(HRENDERMANAGER handle, uint32_t id);
bool WVideo_Render_Write(HRENDERMANAGER handle, uint32_t id, const uint8_t* data, uint32_t length);
bool WVideo_Render_SetRenderPos(HRENDERMANAGER handle, uint32_t id, const tagRECT& rect);
bool WVideo_Render_GetRenderPos(HRENDERMANAGER handle, uint32_t id, tagRECT& rect);
bool WVideo_Render_GetRenderWinPos(HRENDERMANAGER handle, uint32_t id, tagRECT& rect);
bool WVideo_Render_Show(HRENDERMANAGER handle, uint32_t id, int8_t show);
bool WVideo_Render_ShowText(HRENDERMANAGER handle, uint32_t id, const wchar_t* text);
bool WVideo_Render_ShowText2(HRENDERMANAGER handle, uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                             int c, int d);
bool WVideo_Render_ShowText3(HRENDERMANAGER handle, uint32_t id, int textId, const wchar_t* text, uint32_t colour,
                             int a, int b, int c, int d);
bool WVideo_Render_OnDraw(HRENDERMANAGER handle, uint32_t id);
// True for a known render and a non-null path; no file is written.
bool WVideo_Render_SavePicture(HRENDERMANAGER handle, uint32_t id, const wchar_t* path);
bool WVideo_Render_GetState(HRENDERMANAGER handle, uint32_t id, VideoRender_State& state);
bool WVideo_Render_GetCounts(HRENDERMANAGER handle, uint32_t id, VideoRender_Counts& counts);
bool WVideo_Render_SetPictureCallback(HRENDERMANAGER handle, uint32_t id, void* user,
                                      VideoRenderPictureCallback callback);
bool WVideo_Render_SetDisplayMode(HRENDERMANAGER handle, uint32_t id, int mode);
bool WVideo_Render_ReadLastFrame(HRENDERMANAGER handle, uint32_t id, uint8_t* buffer, uint32_t& length);
bool WVideo_Render_SetRawDataCallback(HRENDERMANAGER handle, uint32_t id, void* user,
                                      VideoRenderRawDataCallback callback);
bool WVideo_Render_SetRenderWnd(HRENDERMANAGER handle, uint32_t id, void* view);
void WVideo_Render_Clear(HRENDERMANAGER handle);
uint32_t WVideo_Render_GetCount(HRENDERMANAGER handle);
// The most decode-renders that count as hardware-accelerated (bookkeeping only).
void WVideo_DecRender_SetMaxHWAccDecRender(uint32_t maximum);

// Overlay text writers.
HVIDEOTEXTWRITER WVideo_TextWriter_CreateManager();
void WVideo_TextWriter_DestroyManager(HVIDEOTEXTWRITER handle);
int WVideo_TextWriter_GetTextCount(HVIDEOTEXTWRITER handle);
void WVideo_TextWriter_WriteText(HVIDEOTEXTWRITER handle, uint8_t* image, int width);
void WVideo_TextWriter_SetVideoFormat(HVIDEOTEXTWRITER handle, const tagBITMAPINFOHEADER& format);
void WVideo_TextWriter_SetText(HVIDEOTEXTWRITER handle, const wchar_t* text);
void WVideo_TextWriter_SetText2(HVIDEOTEXTWRITER handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d);
void WVideo_TextWriter_SetText3(HVIDEOTEXTWRITER handle, int id, const wchar_t* text, uint32_t colour, int a,
                                int b, int c, int d);
void WVideo_TextWriter_ClearText(HVIDEOTEXTWRITER handle);
// False for a null output.
bool WVideo_TextWriter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output);

// Processing stages on their own (without a camera driver).
HVIDEOPROCESSOR WVideo_Processor_Create(void* user, VideoEncodedCallback callback);
// Stops, deletes and clears the handle; no callback runs once it returns.
void WVideo_Processor_Destroy(HVIDEOPROCESSOR& handle);
bool WVideo_Processor_SetParam(HVIDEOPROCESSOR handle, const tagBITMAPINFOHEADER& input, int frameRate,
                               int8_t denoise, int8_t deinterlace, int8_t verticalFlip,
                               const Video_Encoder_Param& param);
// `localRenderManager` is a HLOCALRENDERMANAGER (or null to detach).
bool WVideo_Processor_Attach(HVIDEOPROCESSOR handle, void* localRenderManager);
void WVideo_Processor_EnableDataCallback(HVIDEOPROCESSOR handle, int8_t enable);
void WVideo_Processor_SetText(HVIDEOPROCESSOR handle, const wchar_t* text);
void WVideo_Processor_SetText2(HVIDEOPROCESSOR handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                               int d);
void WVideo_Processor_SetText3(HVIDEOPROCESSOR handle, int id, const wchar_t* text, uint32_t colour, int a, int b,
                               int c, int d);
void WVideo_Processor_WriteVideoSample(HVIDEOPROCESSOR handle, double time, uint8_t* data, long length);
bool WVideo_Processor_AdjustVideoParamByWndSize(HVIDEOPROCESSOR handle, uint16_t width, uint16_t height);

// Frame-rate limiters: RateControl true lets the frame through.
HFRAMERATECTL WVideo_FrameRateCtl_Create();
void WVideo_FrameRateCtl_SetFrameRate(HFRAMERATECTL handle, int rate);
bool WVideo_FrameRateCtl_RateControl(HFRAMERATECTL handle);
void WVideo_FrameRateCtl_Destroy(HFRAMERATECTL handle);
HPRECISEFRAMERATECTL WVideo_PreciseFrameRateCtl_Create();
void WVideo_PreciseFrameRateCtl_SetFrameRate(HPRECISEFRAMERATECTL handle, int rate);
bool WVideo_PreciseFrameRateCtl_RateControl(HPRECISEFRAMERATECTL handle);
void WVideo_PreciseFrameRateCtl_Destroy(HPRECISEFRAMERATECTL handle);
