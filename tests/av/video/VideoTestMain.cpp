// Every tick of the library comes from one synthetic clock, installed before the first tick
// is read and moved by the tests; both codec plug-ins are bound as the video library's start
// binds them; the library's lines go to the framework log.
#include <gtest/gtest.h>

#include "VideoTestSupport.h"
#include "av/video/FFDecConfig.h"
#include "av/video/H264Config.h"
#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"

namespace videotest {

platform::SyntheticClock& clock() {
    static platform::SyntheticClock c;
    return c;
}

}  // namespace videotest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::setClock(&videotest::clock());
    // The tick counts from its first reading; move it away from 0, which the frame-rate
    // limiter reads as "not started".
    WBASELIB::GetTickCount();
    videotest::advanceMs(10000);
    WVideo::SetVideoLogFunc(&kvtest::printToFrameLog);
    WVideo::H264Config().Init(nullptr);
    WVideo::FFDecConfig().Init(nullptr);
    const int rc = RUN_ALL_TESTS();
    WVideo::FFDecConfig().Release();
    WVideo::H264Config().Release();
    WVideo::SetVideoLogFunc(nullptr);
    platform::setClock(nullptr);
    return rc;
}
