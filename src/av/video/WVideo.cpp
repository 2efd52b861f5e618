#include "av/video/WVideo.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "av/video/FFDecConfig.h"
#include "av/video/H264Config.h"
#include "av/video/VideoEncProcessor.h"

namespace {

// Kept for the library's owner; nothing reads it.
std::atomic<void*> g_module{nullptr};

}  // namespace

bool WVideo_Initialize(void* module, WVideo::VideoLogFunc log) {
    WVideo::SetVideoLogFunc(log);
    WVideo::H264Config().Init(module);
    WVideo::FFDecConfig().Init(module);
    g_module.store(module);
    WVideo::VideoLog("Initialized video,Module = %u.\n", unsigned(reinterpret_cast<uintptr_t>(module)));
    return true;
}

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
    if (step && !step->Create()) {
        step->Destroy();
        delete step;
        step = nullptr;
    }
    return step;
}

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
