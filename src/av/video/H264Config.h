// The binding of the H.264 encoder plug-in: its function table, filled once when the video
// library starts (the plug-in is linked in; the library holder stays empty). Init and Release
// run on the thread that starts and ends the library, while no encoder is open.
#pragma once

#include "av/video/VideoCodecPlugin.h"
#include "keystone/baselib/WDynamicLibrary.h"

namespace WVideo {

class CH264Config {
public:
    // Binds the table (once); true when its encoder-open entry is set.
    bool Init(void* module);
    // Unbinds it; encoders can no longer start.
    void Release();
    const VideoCodecDll& Table() const { return table_; }

private:
    WBASELIB::WDynamicLibrary library_;
    VideoCodecDll table_{};
};

// The process's one binding.
CH264Config& H264Config();

}  // namespace WVideo
