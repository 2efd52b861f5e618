// The main of the tests that run a meeting on NotifyRig: the core's components reach the main
// thread through the Qt post and the viewer draws into the share area, as in the program. The
// home folder is a temporary one: a saved whiteboard, settings and caches never reach the real.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    qputenv("XDG_CACHE_HOME", home.file("cache").c_str());
    qputenv("XDG_DATA_HOME", home.file("data").c_str());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    platform::setScreenViewSurfaceFactory(&platform::createQtScreenViewSurface);
    const int result = RUN_ALL_TESTS();
    platform::setScreenViewSurfaceFactory(nullptr);
    platform::setMainThreadPost(nullptr);
    return result;
}
