// The client's Qt settings stores in the preferences folder: the files that an earlier version
// left loose in the config home are taken over once, and every store opened afterwards reads and
// writes in "<config home>/korvani/".
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/XdgDirs.h"
#include "platform/qt/SettingsStores.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(SettingsStores, OldFilesAreTakenOverAndNewOnesWrittenInThePreferencesFolder) {
    kvtest::TempDir tmp;
    const std::string home = tmp.file("config");
    platform::setConfigHomeOverride(home);
    write(home + "/Korvani.conf", "[General]\nkorvani_uploadpath=/docs\n");
    write(home + "/WebUrl.conf", "[General]\nport=4000\n");
    write(home + "/Share/HideWidget.conf", "[General]\nm_chatBtn=1\n");
    write(home + "/Unknown Organization/Korvani.conf",
          "[qr_titlebar_layout_geometry]\nmeetingWindow=@Rect(1 2 3 4)\n");
    write(home + "/Other.conf", "another program's\n");

    platform::usePreferencesFolder();

    const std::string prefs = home + "/korvani";
    const struct {
        QString organisation, application;
        const char* key;
        const char* value;
        std::string file;
    } stores[] = {
        {QStringLiteral("Korvani"), QString(), "korvani_uploadpath", "/docs", prefs + "/Korvani.conf"},
        {QStringLiteral("WebUrl"), QString(), "port", "4000", prefs + "/WebUrl.conf"},
        {QStringLiteral("Share"), QStringLiteral("HideWidget"), "m_chatBtn", "1",
         prefs + "/Share/HideWidget.conf"},
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.file);
        QSettings store(s.organisation, s.application);
        EXPECT_EQ(store.fileName().toStdString(), s.file);
        EXPECT_EQ(store.value(QLatin1String(s.key)).toString(), QLatin1String(s.value));
    }
    // The windows' store existed: the title bars' old store had nothing to add and is gone.
    EXPECT_FALSE(QSettings(QStringLiteral("Korvani"), QString())
                     .contains("qr_titlebar_layout_geometry/meetingWindow"));
    for (const char* gone : {"/Korvani.conf", "/WebUrl.conf", "/Share", "/Unknown Organization"})
        EXPECT_FALSE(fs::exists(home + gone)) << gone;
    EXPECT_TRUE(fs::exists(home + "/Other.conf"));

    // A store first written now lands there too.
    {
        QSettings store(QStringLiteral("WebUrl"), QString());
        store.setValue(QStringLiteral("port"), 4001);
    }
    std::ifstream in(prefs + "/WebUrl.conf");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("port=4001"), std::string::npos) << text.str();
    EXPECT_EQ((fs::status(prefs).permissions() & fs::perms::all), fs::perms::owner_all);
    platform::setConfigHomeOverride("");
}

}  // namespace
