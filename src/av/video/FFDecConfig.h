// The binding of the decoder plug-in "FFMPEGDEC": its WMV9, H.264 and VP8 tables, fetched once
// when the video library starts (the plug-in is linked in; the library holder stays empty).
// Init and Release run on the thread that starts and ends the library, while no decoder is open.
#pragma once

#include "av/video/VideoCodecPlugin.h"
#include "keystone/baselib/WDynamicLibrary.h"

namespace WVideo {

class CFFDecConfig {
public:
    virtual ~CFFDecConfig() = default;

    // Binds the H.264 table and then the WMV9 and VP8 ones the plug-in lists; false when the
    // H.264 table cannot be bound. A second call binds nothing new.
    bool Init(void* module);
    // Unbinds all three tables.
    void Release();

    // A table counts as bound when its decoder-open entry is set.
    const VideoCodecDll& Wmv9Table() const { return wmv9_; }
    const VideoCodecDll& H264Table() const { return h264_; }
    const VideoCodecDll& Vp8Table() const { return vp8_; }

private:
    WBASELIB::WDynamicLibrary library_;
    VideoCodecDll wmv9_{};
    VideoCodecDll h264_{};
    VideoCodecDll vp8_{};
};

// The process's one binding.
CFFDecConfig& FFDecConfig();

}  // namespace WVideo
