// Every tick of the library comes from one synthetic clock, installed before the first tick is
// read and moved by the tests; the library's lines go to the framework log.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "av/video/WVideo.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"

namespace rendertest {

platform::SyntheticClock& clock() {
    static platform::SyntheticClock c;
    return c;
}

}  // namespace rendertest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::setClock(&rendertest::clock());
    // Ticks count from their first reading; 0 would read as "never synced".
    WBASELIB::GetTickCount();
    rendertest::advanceMs(10000);
    WVideo_Initialize(nullptr, &kvtest::printToFrameLog);
    const int rc = RUN_ALL_TESTS();
    WVideo_Release();
    WVideo::SetVideoLogFunc(nullptr);
    platform::setClock(nullptr);
    return rc;
}
