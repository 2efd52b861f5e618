// One QApplication for the main-window tests, on the offscreen platform, with its files in a
// temporary home.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Paths.h"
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
    return RUN_ALL_TESTS();
}
