// Every tick of the library comes from one synthetic clock, installed before the first tick
// is read and moved by the tests; the library's lines go to the framework log.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "av/audiofilter/AudioFilterLog.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"

namespace audiotest {

platform::SyntheticClock& clock() {
    static platform::SyntheticClock c;
    return c;
}

}  // namespace audiotest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::setClock(&audiotest::clock());
    // The tick counts from its first reading; move it away from 0, which some fields read as
    // "not set".
    WBASELIB::GetTickCount();
    audiotest::advanceMs(10000);
    WAudioFilter_SetLogFunc(&kvtest::printToFrameLog);
    const int rc = RUN_ALL_TESTS();
    WAudioFilter_SetLogFunc(nullptr);
    platform::setClock(nullptr);
    return rc;
}
