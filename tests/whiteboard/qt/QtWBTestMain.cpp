// One QApplication for the whiteboard front-end tests, on the offscreen platform, with the
// Qt debug lines recorded from the start.
#include <gtest/gtest.h>

#include <QApplication>

#include "QtWBTestSupport.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    wbqttest::InstallDebugRecorder();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
