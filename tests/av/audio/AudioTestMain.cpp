// The library's lines go to the framework log, where each test's kvtest::RecordingLog reads
// them. Its own main: Debian's WebRTC library, which every binary here links, exports one.
#include <gtest/gtest.h>

#include "av/audio/AudioLog.h"
#include "support/RecordingFrameLog.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    WAudio_SetLogFunc(&kvtest::printToFrameLog);
    const int rc = RUN_ALL_TESTS();
    WAudio_SetLogFunc(nullptr);
    return rc;
}
