/*
 * Checks where the program keeps its data, state, logs and preferences, and how files get there.
 * The choice depends on whether the program's own folder may be written: if so it serves for data
 * and state, otherwise folders under the user's home or the XDG variables do. Default files are
 * then seeded into the data folder, and a settings file from an older place can be adopted. Tests
 * of the whole path steer it through the home override, the executable override and the XDG
 * variables, which are shared by the process and so are put back at the end.
 */
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable, or unsets it for a null value, until the end of the scope. Two
// guards on one name may be nested, because destruction runs in reverse: the inner one puts back
// what the outer one had set, then the outer one restores the value from before the test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string before the change, since setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers here pass
    // literals.
    const char* name_;
    // Empty means the variable was not set, which differs from being set to an empty text.
    std::optional<std::string> old_;
};

// Makes the parent folders first and replaces any earlier content. The stream is a temporary, so
// the file is flushed and closed when the statement ends and can be read straight after.
void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty text, so a comparison with non-empty text also
// proves that the file is there.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The mask keeps the set-id and sticky bits along with the permissions. The failure value 0xFFFF
// has bits outside 07777, so it cannot equal the mode of an existing file.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

TEST(ProgramFolders, OwnFolderWhenWritableElseTheUsersFolders) {
    struct Case {
        bool writable;
        const char* data;
        const char* state;
        bool own;
    };
    const Case cases[] = {
        {true, "/build/app", "/build/app", true},
        {false, "/home/u/.local/share/korvani", "/home/u/.local/state/korvani", false},
    };
    // Whether the folder may be written is passed in as an argument, so the choice is tested
    // without these paths having to exist.
    for (const Case& c : cases) {
        const platform::ProgramFolders f =
            platform::chooseProgramFolders("/build/app", c.writable, "/home/u/.local/share", "/home/u/.local/state");
        EXPECT_EQ(f.data, c.data) << c.writable;
        EXPECT_EQ(f.state, c.state) << c.writable;
        EXPECT_EQ(f.own, c.own) << c.writable;
    }
}

TEST(ProgramFolders, WhichProgramFoldersMayBeWritten) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp.file("build"));
    write(tmp.file("installed/korvani-installed"), "");
    write(tmp.file("a-file"), "");
    struct Case {
        std::string dir;
        bool may;
    };
    const Case cases[] = {
        {tmp.file("build"), true},       // the build tree, `make run`
        {tmp.file("installed"), false},  // marked as installed: not even root writes it
        {tmp.file("missing"), false},
        {tmp.file("a-file"), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::mayWriteProgramDir(c.dir), c.may) << c.dir;

    // Permissions bind every user but root.
    fs::create_directories(tmp.file("read-only"));
    ::chmod(tmp.file("read-only").c_str(), 0555);
    if (::geteuid() != 0) {
        EXPECT_FALSE(platform::mayWriteProgramDir(tmp.file("read-only")));
    }
    ::chmod(tmp.file("read-only").c_str(), 0755);
}

TEST(ProgramFolders, SeedingCopiesOnceWithTheUsersRightsAndNeverReplaces) {
    kvtest::TempDir tmp;
    const std::string from = tmp.file("installed"), to = tmp.file("home/.local/share/korvani");
    write(from + "/config.xml", "<root>default</root>");
    write(from + "/database/korvani.db", "default database");
    // A user who has a configuration already, kept with the rights the user gave it.
    write(to + "/config.xml", "<root>the user's</root>");
    ::chmod((to + "/config.xml").c_str(), 0640);

    std::string error;
    // A listed file that the source lacks, here absent.xml, is skipped and does not make the
    // seeding fail.
    ASSERT_TRUE(platform::seedFiles(from, to, {"config.xml", "database/korvani.db", "absent.xml"}, &error))
        << error;
    EXPECT_EQ(read(to + "/config.xml"), "<root>the user's</root>");
    EXPECT_EQ(modeOf(to + "/config.xml"), 0640u);
    EXPECT_EQ(read(to + "/database/korvani.db"), "default database");
    // The copy gets 0600 and its new folder 0700, whatever rights the process's umask gave the
    // source files.
    EXPECT_EQ(modeOf(to + "/database/korvani.db"), 0600u);
    EXPECT_EQ(modeOf(to + "/database"), 0700u);
    EXPECT_FALSE(fs::exists(to + "/absent.xml"));
    // No file with the .seed suffix may remain beside the finished copy.
    EXPECT_FALSE(fs::exists(to + "/database/korvani.db.seed"));

    // A newer default does not replace the user's copy.
    write(from + "/database/korvani.db", "newer default");
    // Finding a copy already in place counts as success, so the return value does not tell whether
    // anything was copied.
    ASSERT_TRUE(platform::seedFiles(from, to, {"database/korvani.db"}, &error)) << error;
    EXPECT_EQ(read(to + "/database/korvani.db"), "default database");
}

TEST(ProgramFolders, SeedingThatCannotWriteSaysWhy) {
    kvtest::TempDir tmp;
    write(tmp.file("installed/config.xml"), "x");
    // A regular file stands where a parent folder is needed, which stops even root, unlike a
    // folder without write permission.
    write(tmp.file("blocker"), "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(platform::seedFiles(tmp.file("installed"), tmp.file("blocker/korvani"), {"config.xml"}, &error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

// The running program as an installed copy, with the XDG variables unset: the folders under
// the home's defaults, made for the user alone and seeded; the installation untouched.
TEST(ProgramFolders, AnInstalledProgramUsesTheHomesFolders) {
    kvtest::TempDir tmp;
    const std::string installed = tmp.file("usr/lib/korvani");
    write(installed + "/korvani-installed", "");
    write(installed + "/config.xml", "<root/>");
    write(installed + "/database/korvani.db", "db");
    // A folder's time changes when an entry directly in it is created, removed or renamed, so an
    // equal time later shows that none was. It would not reveal a file rewritten in place.
    const auto before = fs::last_write_time(installed);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    platform::setHomeDirOverride(tmp.file("home"));
    platform::setExecutableDirOverride(installed);

    // This call does the work as well as naming the folder: it makes the data folder and seeds it.
    // The file checks below depend on it having run.
    EXPECT_EQ(platform::besideProgramDir(), tmp.file("home/.local/share/korvani"));
    EXPECT_EQ(platform::programLogDir(), tmp.file("home/.local/state/korvani/log"));
    EXPECT_EQ(read(tmp.file("home/.local/share/korvani/config.xml")), "<root/>");
    EXPECT_EQ(modeOf(tmp.file("home/.local/share/korvani/config.xml")), 0600u);
    EXPECT_EQ(modeOf(tmp.file("home/.local/share/korvani/database/korvani.db")), 0600u);
    for (const char* folder : {"home/.local/share/korvani", "home/.local/share/korvani/database",
                               "home/.local/state/korvani", "home/.local/state/korvani/log"})
        EXPECT_EQ(modeOf(tmp.file(folder)), 0700u) << folder;
    EXPECT_EQ(fs::last_write_time(installed), before);

    // With the variables set, their folders; the build tree keeps its files beside itself.
    ScopedEnv data2("XDG_DATA_HOME", tmp.file("xdg-data").c_str());
    ScopedEnv state2("XDG_STATE_HOME", tmp.file("xdg-state").c_str());
    // The same call now gives another folder, so the answer follows the current variables and
    // overrides and is not fixed by the first call.
    EXPECT_EQ(platform::besideProgramDir(), tmp.file("xdg-data/korvani"));
    EXPECT_EQ(platform::programLogDir(), tmp.file("xdg-state/korvani/log"));
    fs::create_directories(tmp.file("build"));
    platform::setExecutableDirOverride(tmp.file("build"));
    EXPECT_EQ(platform::besideProgramDir(), tmp.file("build"));
    EXPECT_EQ(platform::programLogDir(), tmp.file("build/log"));

    platform::setExecutableDirOverride("");
    platform::setHomeDirOverride("");
}

// The launcher's state folder is the client's, from the build tree as when installed, and its
// making seeds nothing; the preferences live in the config home's "korvani" wherever the
// program runs from.
TEST(ProgramFolders, TheLauncherSharesTheStateFolderAndBothShareThePreferences) {
    kvtest::TempDir tmp;
    const std::string installed = tmp.file("usr/lib/korvani");
    write(installed + "/korvani-installed", "");
    write(installed + "/config.xml", "<root/>");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    platform::setHomeDirOverride(tmp.file("home"));
    // Both turns share one home, so the check for a missing data folder in the second turn also
    // covers what the first one did.
    for (const std::string& program : {installed, tmp.file("build")}) {
        SCOPED_TRACE(program);
        fs::create_directories(program);
        platform::setExecutableDirOverride(program);
        const std::string expected = program == installed ? tmp.file("home/.local/state/korvani") : program;
        EXPECT_EQ(platform::programStateDir(), expected);
        // The mode is checked only where programStateDir made the folder; the build folder was
        // made by the test, with rights that depend on the umask.
        if (program == installed) {
            EXPECT_EQ(modeOf(expected), 0700u);
        }
        // besideProgramDir would make this folder, so it must not be called anywhere in this test.
        EXPECT_FALSE(fs::exists(tmp.file("home/.local/share/korvani"))) << "the data folder was made";
        EXPECT_EQ(platform::preferencesDir(), tmp.file("home/.config/korvani"));
    }
    platform::setExecutableDirOverride("");
    platform::setHomeDirOverride("");
}

TEST(ProgramFolders, AnOldFileIsTakenOverOnce) {
    struct Case {
        const char* what;
        const char* old;  // null: none
        const char* now;  // null: none
        bool otherInOldFolder;
        const char* after;  // the new file's text; null: none
    };
    const Case cases[] = {
        {"moved when new", "old settings", nullptr, false, "old settings"},
        {"the newer file wins, the old one goes", "old settings", "new settings", false, "new settings"},
        {"nothing to take over", nullptr, nullptr, false, nullptr},
        {"a folder with the user's other files stays", "old settings", nullptr, true, "old settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir tmp;
        const std::string from = tmp.file("config/Share/HideWidget.conf");
        const std::string to = tmp.file("config/korvani/Share/HideWidget.conf");
        if (c.old) write(from, c.old);
        if (c.now) write(to, c.now);
        if (c.otherInOldFolder) write(tmp.file("config/Share/mine.txt"), "mine");
        // The result tells whether the new file exists afterwards, not whether something was
        // moved: in the second case it is true although the new settings were kept and the old
        // file was just removed.
        EXPECT_EQ(platform::adoptOldFile(from, to), c.after != nullptr);
        EXPECT_FALSE(fs::exists(from));
        // The old folder goes once it is empty. With mine.txt in it, it stays; with nothing to
        // take over, it was not there to begin with.
        EXPECT_EQ(fs::exists(tmp.file("config/Share")), c.otherInOldFolder);
        if (c.after) {
            EXPECT_EQ(read(to), c.after);
            // When a new file existed beforehand, write() made its folder with the umask's rights,
            // so 0700 can be expected only where adoptOldFile made it.
            if (!c.now) {
                EXPECT_EQ(modeOf(tmp.file("config/korvani")), 0700u) << "made for the user alone";
            }
        } else {
            EXPECT_FALSE(fs::exists(to));
        }
    }
}

}  // namespace
