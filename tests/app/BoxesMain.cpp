// One QApplication for the message-box tests, on the offscreen platform, with the
// application's style sheet (the widget kit's rules, then "QTKorvani.qss") as the program
// sets it, and every folder in a temporary one.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/GuiCommon.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    platform::setExecutableDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    QApplication app(argc, argv);
    QString sheet;
    if (!GuiCommon::loadApplicationStyleSheet(&sheet)) return 2;
    app.setStyleSheet(sheet);
    return RUN_ALL_TESTS();
}
