// The video area's tests run offscreen in one QApplication, with the video library bound to
// its decoders as the device module binds it before the render manager is made.
#include <gtest/gtest.h>

#include <QApplication>

#include "av/video/WVideo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    WVideo_Initialize(nullptr, nullptr);
    const int rc = RUN_ALL_TESTS();
    WVideo_Release();
    return rc;
}
