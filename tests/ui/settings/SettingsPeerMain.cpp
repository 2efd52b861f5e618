// One QApplication for the settings peer tests, offscreen with its files in a temporary home;
// the joined meeting's session events are handed to its loop.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "platform/qt/QtMainThreadPost.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    qputenv("XDG_CACHE_HOME", home.file("cache").c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    QApplication app(argc, argv);
    int result = 0;
    {
        platform::QtMainThreadPost post;
        platform::setMainThreadPost(&post);
        result = RUN_ALL_TESTS();
        platform::setMainThreadPost(nullptr);
    }
    return result;
}
