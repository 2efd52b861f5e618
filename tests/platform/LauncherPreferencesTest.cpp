#include "platform/XdgDirs.h"
#include "platform/login/LauncherPreferences.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file where the launcher looks: in the preferences folder, named after the shared domain.
// A file an earlier version kept in the config home itself is taken over, once.
TEST(LauncherPreferences, PathIsTheDomainFileInThePreferencesFolder) {
    kvtest::TempDir tmp;
    platform::setConfigHomeOverride(tmp.path());
    const std::string path = tmp.path() + "/korvani/com.korvani.StartupAgent.conf";
    EXPECT_EQ(platform::LauncherPreferences().path().toStdString(), path);

    const std::string old = tmp.path() + "/com.korvani.StartupAgent.conf";
    writeFile(old, "[General]\nAutoRun=YES\n");
    EXPECT_EQ(platform::LauncherPreferences().autoRun(), QStringLiteral("YES"));
    EXPECT_EQ(readFile(path), "[General]\nAutoRun=YES\n");
    struct stat st {};
    EXPECT_NE(stat(old.c_str(), &st), 0) << "the old file stayed";
    // Later the file of the preferences folder decides, whatever appears at the old place.
    ASSERT_TRUE(platform::LauncherPreferences().setAutoRun(false));
    writeFile(old, "[General]\nAutoRun=YES\n");
    EXPECT_EQ(platform::LauncherPreferences().autoRun(), QStringLiteral("NO"));
    platform::setConfigHomeOverride("");
}

// Files as the page or a user may leave them; only "YES" starts the client.
TEST(LauncherPreferences, ReadsTheValueOnlyWhereTheKeyIs) {
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        std::optional<QString> value;
    };
    const Case cases[] = {
        {"no file", nullptr, std::nullopt},
        {"no key", "[General]\nOther=1\n", std::nullopt},
        {"other section", "[Other]\nAutoRun=YES\n", std::nullopt},
        {"YES", "[General]\nAutoRun=YES\n", QStringLiteral("YES")},
        {"NO", "[General]\nAutoRun=NO\n", QStringLiteral("NO")},
        {"yes", "[General]\nAutoRun=yes\n", QStringLiteral("yes")},
        {"empty", "[General]\nAutoRun=\n", QString()},
    };
    for (const auto& c : cases) {
        kvtest::TempDir tmp;
        const std::string path = tmp.file("prefs.conf");
        if (c.bytes) writeFile(path, c.bytes);
        const platform::LauncherPreferences preferences(QString::fromStdString(path));
        EXPECT_EQ(preferences.exists(), c.bytes != nullptr) << c.name;
        const std::optional<QString> value = preferences.autoRun();
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.name;
        if (!value) continue;
        EXPECT_EQ(value->toStdString(), c.value->toStdString()) << c.name;
        EXPECT_EQ(platform::LauncherPreferences::startsClient(*value), *value == "YES") << c.name;
    }
    EXPECT_FALSE(platform::LauncherPreferences::startsClient(QStringLiteral(" YES")));
}

// The page's write as the launcher reads it: the folder is made (owner only), the bytes are
// the plain INI line, other keys stay, and "NO" replaces "YES".
TEST(LauncherPreferences, WritesWhatTheLauncherReads) {
    kvtest::TempDir tmp;
    const std::string home = tmp.path() + "/new/config";
    platform::setConfigHomeOverride(home);
    const platform::LauncherPreferences page;
    QString error;
    ASSERT_TRUE(page.setAutoRun(true, &error)) << error.toStdString();
    const std::string path = home + "/korvani/com.korvani.StartupAgent.conf";
    EXPECT_EQ(readFile(path), "[General]\nAutoRun=YES\n");
    struct stat st {};
    ASSERT_EQ(stat((home + "/korvani").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::LauncherPreferences(QString::fromStdString(path)).autoRun(), QStringLiteral("YES"));

    writeFile(path, "[General]\nAutoRun=YES\nOther=1\n");
    ASSERT_TRUE(platform::LauncherPreferences().setAutoRun(false));
    EXPECT_EQ(readFile(path), "[General]\nAutoRun=NO\nOther=1\n");
    platform::setConfigHomeOverride("");
}

// A folder with non-ASCII characters is used as the file system names it (UTF-8).
TEST(LauncherPreferences, NonAsciiConfigHome) {
    kvtest::TempDir tmp;
    const std::string home = tmp.path() + "/配置 é";
    platform::setConfigHomeOverride(home);
    ASSERT_TRUE(platform::LauncherPreferences().setAutoRun(true));
    EXPECT_EQ(readFile(home + "/korvani/com.korvani.StartupAgent.conf"), "[General]\nAutoRun=YES\n");
    EXPECT_EQ(platform::LauncherPreferences().autoRun(), QStringLiteral("YES"));
    platform::setConfigHomeOverride("");
}

// A write that cannot happen is reported, not taken for success.
TEST(LauncherPreferences, FailedWriteIsReported) {
    kvtest::TempDir tmp;
    writeFile(tmp.file("file"), "x");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"folder is a file", tmp.file("file") + "/prefs.conf"},
        {"file is a folder", tmp.path()},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(platform::LauncherPreferences(QString::fromStdString(c.path)).setAutoRun(true, &error))
            << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    EXPECT_EQ(readFile(tmp.file("file")), "x");
}

}  // namespace
