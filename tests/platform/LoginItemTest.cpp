#include "platform/Paths.h"
#include "platform/XdgDirs.h"
#include "platform/login/LoginItem.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

std::string entryWithExec(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Korvani\nExec=" + exec +
           "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

// Points the config home and the program folder at temporary folders for one test.
class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = tmp.path() + "/config";
        platform::setConfigHomeOverride(config);
    }
    void TearDown() override {
        platform::setConfigHomeOverride("");
        platform::setExecutableDirOverride("");
    }
    kvtest::TempDir tmp;
    std::string config;
};

// Launcher paths and the Exec value each needs, escaped by hand: inside the quotes '"', '`',
// '$' and '\' take a backslash, '%' is doubled, and then every backslash is doubled once more
// for the string value, so '\' becomes four.
TEST(LoginItemText, ExecQuotesAndEscapesThePath) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/korvani/StartupAgent", R"("/opt/korvani/StartupAgent")"},
        {"/opt/Korvani Apps/StartupAgent", R"("/opt/Korvani Apps/StartupAgent")"},
        {"/o/a\"b/StartupAgent", R"("/o/a\\"b/StartupAgent")"},
        {"/o/$HOME`id`/StartupAgent", R"("/o/\\$HOME\\`id\\`/StartupAgent")"},
        {"/o/back\\slash/StartupAgent", R"("/o/back\\\\slash/StartupAgent")"},
        {"/o/100%u/StartupAgent", R"("/o/100%%u/StartupAgent")"},
        {"/o/it's;&|<>~*?#()/StartupAgent", R"("/o/it's;&|<>~*?#()/StartupAgent")"},
        {"/o/会议 ü/StartupAgent", R"("/o/会议 ü/StartupAgent")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::LoginItem::entryText(c.path), entryWithExec(c.exec)) << c.path;
}

// Paths no entry can name: the entry would run something else, or be no entry at all.
TEST(LoginItemText, RefusesPathsAnEntryCannotName) {
    const std::string refused[] = {"",
                                   "StartupAgent",
                                   "bin/StartupAgent",
                                   "/o/new\nline/StartupAgent",
                                   "/o/tab\t/StartupAgent",
                                   "/o/del\x7f/StartupAgent",
                                   "/o/\xff\xfe/StartupAgent",
                                   "/o/\xe4\xbc/StartupAgent"};
    for (const auto& path : refused) EXPECT_EQ(platform::LoginItem::entryText(path), "") << path;
}

// The entry for the launcher beside the running program, in the autostart folder, which is made
// for the owner alone; a second install replaces the first entry whole.
TEST_F(LoginItemTest, InstallWritesTheEntryForTheLauncherBesideTheProgram) {
    platform::setExecutableDirOverride("/usr/lib/korvani");
    EXPECT_EQ(platform::LoginItem::launcherPath(), "/usr/lib/korvani/StartupAgent");
    EXPECT_EQ(platform::LoginItem::entryPath(), config + "/autostart/Korvani-StartupAgent.desktop");
    std::string error;
    ASSERT_TRUE(platform::LoginItem::install(&error)) << error;
    const std::string entry = config + "/autostart/Korvani-StartupAgent.desktop";
    EXPECT_EQ(readFile(entry), entryWithExec(R"("/usr/lib/korvani/StartupAgent")"));
    struct stat st {};
    ASSERT_EQ(stat((config + "/autostart").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    writeFile(entry,
              "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/StartupAgent --flag\nHidden=true\n");
    platform::setExecutableDirOverride("/opt/new place");
    ASSERT_TRUE(platform::LoginItem::install(&error)) << error;
    EXPECT_EQ(readFile(entry), entryWithExec(R"("/opt/new place/StartupAgent")"));
    EXPECT_NE(access((entry + ".tmp").c_str(), F_OK), 0);
}

// Turning start at log-in off removes the entry; with none there is nothing to do, and an
// entry that cannot be removed is reported.
TEST_F(LoginItemTest, UninstallRemovesTheEntry) {
    platform::setExecutableDirOverride("/usr/lib/korvani");
    const std::string entry = config + "/autostart/Korvani-StartupAgent.desktop";
    ASSERT_TRUE(platform::LoginItem::install());
    std::string error;
    EXPECT_TRUE(platform::LoginItem::uninstall(&error)) << error;
    EXPECT_NE(access(entry.c_str(), F_OK), 0);
    EXPECT_TRUE(platform::LoginItem::uninstall(&error)) << error;

    // A folder in the entry's place cannot be unlinked.
    ASSERT_TRUE(platform::makeDirs(entry));
    EXPECT_FALSE(platform::LoginItem::uninstall(&error));
    EXPECT_NE(error.find(entry), std::string::npos) << error;
}

// A failure is reported with its reason, and no entry is left behind.
TEST_F(LoginItemTest, InstallReportsWhatFailed) {
    const std::string entry = config + "/autostart/Korvani-StartupAgent.desktop";
    std::string error;
    platform::setExecutableDirOverride("relative/bin");
    EXPECT_FALSE(platform::LoginItem::install(&error));
    EXPECT_NE(error.find("relative/bin/StartupAgent"), std::string::npos) << error;
    EXPECT_NE(access(entry.c_str(), F_OK), 0);

    platform::setExecutableDirOverride("/usr/lib/korvani");
    ASSERT_TRUE(platform::makeDirs(config));
    writeFile(config + "/autostart", "a file where the folder belongs");
    error.clear();
    EXPECT_FALSE(platform::LoginItem::install(&error));
    EXPECT_NE(error.find("autostart"), std::string::npos) << error;
}

// What the desktop makes of the entries: desktop-file-validate accepts each, and GLib's launcher
// (gio launch, as a GNOME session starts autostart entries) runs exactly the launcher's path,
// whatever its characters. '%' is left out of the runs: GLib looks the program up before it
// undoes "%%", so it refuses such an entry, though the entry is the one the format asks for.
TEST_F(LoginItemTest, DesktopValidatesAndRunsTheEntry) {
    const std::string validate = kvtest::findProgram("desktop-file-validate");
    const std::string gio = kvtest::findProgram("gio");
    if (validate.empty() || gio.empty()) GTEST_SKIP() << "desktop-file-validate or gio is not installed";
    struct Case {
        const char* folder;
        bool run;
    };
    const Case cases[] = {
        {"plain", true},       {"Korvani Apps", true},    {"a\"b", true},   {"$HOME`id`", true},
        {"back\\slash", true}, {"it's;&|<>~*?#()", true}, {"会议 ü", true}, {"100%u", false},
    };
    const std::string record = tmp.file("record");
    for (const auto& c : cases) {
        const std::string bin = tmp.path() + "/" + c.folder;
        ASSERT_TRUE(platform::makeDirs(bin)) << c.folder;
        platform::setExecutableDirOverride(bin);
        // The launcher's stand-in writes the path it was started as.
        writeFile(bin + "/StartupAgent", "#!/bin/sh\nprintf '%s' \"$0\" > '" + record + "'\n");
        ASSERT_EQ(chmod((bin + "/StartupAgent").c_str(), 0755), 0);
        ASSERT_TRUE(platform::LoginItem::install()) << c.folder;

        kvtest::PeerProcess check({validate, platform::LoginItem::entryPath()}, tmp.file("validate.out"));
        ASSERT_TRUE(check.waitExit(std::chrono::seconds(10))) << c.folder;
        EXPECT_EQ(check.status(), 0) << c.folder << ": " << readFile(tmp.file("validate.out"));
        EXPECT_EQ(readFile(tmp.file("validate.out")), "") << c.folder;
        if (!c.run) continue;

        unlink(record.c_str());
        kvtest::PeerProcess launch({gio, "launch", platform::LoginItem::entryPath()}, tmp.file("gio.out"));
        ASSERT_TRUE(kvtest::waitFor([&] { return readFile(record) == bin + "/StartupAgent"; }))
            << c.folder << ": " << readFile(record) << readFile(tmp.file("gio.out"));
        launch.waitExit(std::chrono::seconds(5));
    }
}

}  // namespace
