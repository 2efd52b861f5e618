// One QApplication for the screen-annotation tests: on an Xvfb display of their own (Qt's
// xcb platform, the screen read by the X11 source of that display) when one can be started,
// otherwise offscreen, where the tests that need the display are skipped.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "AnnotationTestSupport.h"
#include "platform/Paths.h"

namespace wbannotationtest {

bool& HaveDisplay() {
    static bool have = false;
    return have;
}

}  // namespace wbannotationtest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    kvtest::XvfbDisplay xvfb(1920, 1080);
    if (xvfb.ready()) {
        setenv("DISPLAY", xvfb.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No OpenGL: Xvfb has none worth loading, and its drivers leave memory at exit.
        setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        wbannotationtest::HaveDisplay() = true;
    } else {
        unsetenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
