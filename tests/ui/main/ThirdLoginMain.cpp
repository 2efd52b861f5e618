// The Google and Facebook sign-in runs a real web engine, which needs a real display: this
// binary starts an Xvfb of its own before any application object exists, and every folder the
// client, Qt and the engine write to is a temporary home. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

#include "XvfbDisplay.h"
#include "app/shell/KorvaniMain.h"
#include "platform/Paths.h"
#include "support/SoftwareGlDriver.h"
#include "support/TestSupport.h"
#include "ThirdLoginSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    thirdlogintest::setHome(home.path());
    platform::setHomeDirOverride(home.path());
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    // Nothing of the session reaches the engine or the credential store.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.file("no-bus")).c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The engine's sandbox cannot run as root or inside the test's sandbox, and there is no GPU.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);

    kvtest::keepSoftwareGlDriverLoaded();

    std::unique_ptr<kvtest::XvfbDisplay> xvfb;
    if (!kvtest::findProgram("Xvfb").empty()) xvfb = std::make_unique<kvtest::XvfbDisplay>(1280, 1024);
    if (xvfb && xvfb->ready()) {
        setenv("DISPLAY", xvfb->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        thirdlogintest::setDisplay(xvfb->name());
    }
    installFrameworkModules();
    return RUN_ALL_TESTS();
}
