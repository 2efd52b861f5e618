// The tests of the application object build one each, on the offscreen platform; every
// folder the client and Qt write to is a temporary one.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/shell/KorvaniMain.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    qputenv("XDG_CACHE_HOME", home.file("cache").c_str());
    installFrameworkModules();
    return RUN_ALL_TESTS();
}
