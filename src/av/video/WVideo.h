// The video library's flat interface: initialisation and logging, and one family of functions
// per object of the library, each reached through an opaque handle. The caller owns a handle
// from its Create to its Destroy. Every function that takes a handle does nothing for a null
// one and answers false, 0 or null; the others answer the object's own result. The functions
// add no locking of their own: each object's header says which thread may call what.
#pragma once

#include <cstdint>

#include "av/video/BitmapInfoHeader.h"
#include "av/video/VideoCodec.h"
#include "av/video/VideoEncoderParam.h"
#include "av/video/VideoLog.h"

namespace WVideo {
class CVideoEncProcessor;
}  // namespace WVideo

using HVIDEOENCPROCESSOR = WVideo::CVideoEncProcessor*;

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
