// Every tick of the library comes from one synthetic clock, installed before the first tick
// is read and moved by the tests; the library is initialised as its owners initialise it, with
// its lines going to the framework log.
#include <gtest/gtest.h>

#include "VideoTestSupport.h"
#include "av/video/WVideo.h"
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
    WVideo_Initialize(nullptr, &kvtest::printToFrameLog);
    const int rc = RUN_ALL_TESTS();
    WVideo_Release();
    WVideo::SetVideoLogFunc(nullptr);
    platform::setClock(nullptr);
    return rc;
}
