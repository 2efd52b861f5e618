// The import windows run a real web engine, which needs a real display: this binary starts an
// Xvfb of its own before the application object exists, and every folder Qt and the engine
// write to is a temporary home. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "ImportRig.h"
#include "XvfbDisplay.h"
#include "platform/Paths.h"
#include "support/SoftwareGlDriver.h"
#include "support/TestSupport.h"
#include "uikit/CommonResources.h"

namespace importtest {
namespace {
std::string g_display;
}
const std::string& display() {
    return g_display;
}
void setDisplay(const std::string& name) {
    g_display = name;
}
}  // namespace importtest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    // Nothing of the session reaches the engine.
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
        importtest::setDisplay(xvfb->name());
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The widget kit's rules, which the program's own style sheet carries: the title bars'
    // buttons in the screenshots.
    app.setStyleSheet(kvuicommon::styleSheet());
    const int result = RUN_ALL_TESTS();
    return result;
}
