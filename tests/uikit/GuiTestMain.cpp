// One QApplication for all widget-kit tests, on the offscreen platform, with the test font,
// the kit's style sheet, and settings in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

#include "GuiTestSupport.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "uikit/CommonResources.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    // Qt's own files (settings, font caches) go to the temporary home, never the real one.
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    qputenv("XDG_CACHE_HOME", home.file("cache").c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(home.file("settings")));
    QCoreApplication::setOrganizationName(QStringLiteral("korvani-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_ui_common"));

    QApplication app(argc, argv);
    if (!kvguitest::installTestFont()) {
        std::fprintf(stderr, "cannot load the test font\n");
        return 1;
    }
    app.setStyleSheet(kvuicommon::styleSheet());
    // The editable label writes every event of its editor to the debug log.
    QLoggingCategory::setFilterRules(QStringLiteral("kv.ui.editablelabel.debug=false"));
    return RUN_ALL_TESTS();
}
