// The Debian package as a person gets it: built from this build's programs with
// packaging/build_deb.py, unpacked with dpkg-deb into a folder of the test's own and checked
// (its tree, its dependencies, the menu entry, lintian), then run from that folder as an
// installed program: the installation read-only, a fresh home, the loopback service. The
// user's files appear in the home's folders with the user's rights, and the installation is
// never written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "E2eRig.h"
#include "E2eWaits.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kInstalled[] = "usr/lib/korvani";

struct Ran {
    int status = -1;  // the exit status, -1 when it did not end in time
    std::string out;  // standard output and error
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

Ran run(const std::vector<std::string>& argv, const std::string& scratch, std::chrono::seconds limit = 120s) {
    Ran r;
    kvtest::PeerProcess p(argv, scratch);
    if (!p.started()) return r;
    if (p.waitExit(limit) && WIFEXITED(p.status())) r.status = WEXITSTATUS(p.status());
    if (r.status < 0) p.stop();
    r.out = readFile(scratch);
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

// Width and height from a PNG's header; {0, 0} when it is none.
std::pair<int, int> pngSize(const std::string& path) {
    const std::string bytes = readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 |
               int((unsigned char)bytes[at + 2]) << 8 | int((unsigned char)bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

// Every entry under `root` with what a write would change: modification time, size, mode.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    auto note = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return;
        seen[p.string()] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                           std::to_string(st.st_size) + " " + std::to_string(st.st_mode);
    };
    note(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) note(e.path());
    return seen;
}

// The package is built once for the whole binary.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
            if (kvtest::findProgram(tool).empty()) {
                why_ = std::string(tool) + " is not installed (package dpkg-dev)";
                return;
            }
        work_ = std::make_unique<kvtest::TempDir>();
        const Ran built = run({"/usr/bin/python3", kvtest::sourceDir() + "/packaging/build_deb.py", "--build",
                               kvtest::binaryDir(), "--out", work_->file("out")},
                              work_->file("build.out"), 300s);
        const std::vector<std::string> said = lines(built.out);
        if (built.status != 0 || said.empty()) {
            failed_ = "build_deb.py failed (" + std::to_string(built.status) + "):\n" + built.out;
            return;
        }
        deb_ = said.back();
    }
    static void TearDownTestSuite() { work_.reset(); }

    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
        ASSERT_TRUE(failed_.empty()) << failed_;
        ASSERT_TRUE(fs::exists(deb_)) << deb_;
    }

    // The package unpacked into `root`.
    static void unpack(const std::string& root) {
        const Ran x = run({"/usr/bin/dpkg-deb", "-x", deb_, root}, work_->file("x.out"));
        ASSERT_EQ(x.status, 0) << x.out;
    }
    static std::string field(const std::string& name) {
        const Ran f = run({"/usr/bin/dpkg-deb", "-f", deb_, name}, work_->file("f.out"));
        return f.status == 0 ? f.out : std::string();
    }

    static std::unique_ptr<kvtest::TempDir> work_;
    static std::string why_, failed_, deb_;
};

std::unique_ptr<kvtest::TempDir> PackageTest::work_;
std::string PackageTest::why_, PackageTest::failed_, PackageTest::deb_;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(PackageTest, TreeHoldsTheProgramsWithWhatTheyLoadAndNothingElse) {
    kvtest::TempDir root;
    unpack(root.path());
    struct Entry {
        const char* path;
        unsigned mode;
    };
    const Entry entries[] = {
        {"usr/lib/korvani/Korvani", 0755},
        {"usr/lib/korvani/StartupAgent", 0755},
        {"usr/lib/korvani/languages/korvani_en.qm", 0644},
        {"usr/lib/korvani/Sound/LoopyMusic.wav", 0644},
        {"usr/lib/korvani/database/korvani.db", 0644},
        {"usr/lib/korvani/config.xml", 0644},
        {"usr/lib/korvani/korvani-installed", 0644},
        {"usr/share/applications/korvani.desktop", 0644},
        {"usr/share/doc/korvani/copyright", 0644},
        {"usr/share/doc/korvani/changelog.gz", 0644},
    };
    for (const Entry& e : entries) EXPECT_EQ(modeOf(root.file(e.path)), e.mode) << e.path;
    EXPECT_EQ(readFile(root.file("usr/lib/korvani/database/korvani.db")).compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    EXPECT_TRUE(contains(readFile(root.file("usr/lib/korvani/config.xml")), "<ProductName>Korvani</ProductName>"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string icon = root.file("usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                                           std::to_string(size) + "/apps/korvani.png");
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
    }
    // Only the folders of the package: nothing of the build tree, no /opt, no /usr/local.
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), root.path()).string();
        EXPECT_TRUE(rel.rfind("usr/lib/korvani/", 0) == 0 || rel.rfind("usr/share/applications/", 0) == 0 ||
                    rel.rfind("usr/share/icons/hicolor/", 0) == 0 || rel.rfind("usr/share/doc/korvani/", 0) == 0)
            << rel;
    }
    // Stripped: no debugging sections travel with the programs.
    const Ran sections = run({"/usr/bin/objdump", "-h", root.file("usr/lib/korvani/Korvani")}, root.file("h.out"));
    EXPECT_FALSE(contains(sections.out, ".debug_info")) << "Korvani is not stripped";
}

TEST_F(PackageTest, ControlFileNamesTheLibrariesThePackageNeeds) {
    EXPECT_EQ(field("Package"), "korvani\n");
    const std::string depends = field("Depends");
    // From the programs' shared libraries, and the SQLite driver Qt loads by name.
    for (const char* package : {"libc6", "libstdc++6", "libqt5core5a", "libqt5widgets5", "libqt5network5",
                                "libqt5sql5", "libpulse0", "libsecret-1-0", "libprotobuf-lite32",
                                "libtinyxml2.6.2v5", "libqt5sql5-sqlite"})
        EXPECT_TRUE(contains(depends, package + std::string(" ")) || contains(depends, package + std::string(",")) ||
                    contains(depends, package + std::string("\n")))
            << package << " missing from: " << depends;
    EXPECT_TRUE(contains(depends, "(>=")) << "no versions: " << depends;
    // Every one of them is a package of this system that apt can satisfy.
    const Ran apt = run({"/usr/bin/apt-get", "install", "-s", "-q", "--no-install-recommends", deb_},
                        work_->file("apt.out"));
    EXPECT_EQ(apt.status, 0) << apt.out;
    EXPECT_TRUE(contains(apt.out, "Inst korvani")) << apt.out;
}

TEST_F(PackageTest, MenuEntryIsValidAndNamesTheInstalledProgram) {
    kvtest::TempDir root;
    unpack(root.path());
    const std::string entry = root.file("usr/share/applications/korvani.desktop");
    const Ran valid = run({kvtest::findProgram("desktop-file-validate"), entry}, root.file("v.out"));
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_EQ(valid.out, "") << valid.out;
    const std::string text = readFile(entry);
    EXPECT_TRUE(contains(text, "\nExec=/usr/lib/korvani/Korvani\n")) << text;
    EXPECT_TRUE(contains(text, "\nIcon=korvani\n")) << text;
}

TEST_F(PackageTest, LintianFindsNoError) {
    const std::string lintian = kvtest::findProgram("lintian");
    if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
    const Ran checked = run({lintian, "--no-tag-display-limit", deb_}, work_->file("lintian.out"), 300s);
    int errors = 0;
    for (const std::string& line : lines(checked.out)) {
        if (line.rfind("E: ", 0) == 0) ++errors;
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) std::cout << "lintian " << line << "\n";
    }
    EXPECT_GE(checked.status, 0) << "lintian did not finish:\n" << checked.out;
    EXPECT_EQ(errors, 0) << checked.out;
}

// Where a person clicks, relative to the window: the welcome window's sign-in page (as in the
// one-client end-to-end test), the main window's settings button and the first entry of its
// menu, the settings dialog's start-at-log-in box and its OK button.
constexpr int kSignInX = 369, kSignInY = 114;
constexpr int kAccountX = 380, kAccountY = 78, kPasswordX = 380, kPasswordY = 124;
constexpr int kSettingsX = 323, kSettingsY = 71, kSettingsEntryX = 272, kSettingsEntryY = 98;
constexpr int kAutoRunX = 171, kAutoRunY = 87, kOkX = 481, kOkY = 477;
// The back arrow of the welcome window's inner pages; the meeting window's close button.
constexpr int kBackX = 47, kBackY = 66;
constexpr int kCloseX = 16, kCloseY = 17;

bool isMainWindow(const e2e::Window& w) {
    return e2e::sizedAs(w, 352, 682);
}
bool isSettingsDialog(const e2e::Window& w) {
    return e2e::sizedAs(w, 660, 512);
}
bool isMessageBox(const e2e::Window& w) {
    return e2e::sizedAs(w, 360, 200);
}

// The client log files under `folder`, all of them read together.
std::string clientLogsUnder(const std::string& folder) {
    std::string all;
    if (!fs::exists(folder)) return all;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind("Client-", 0) == 0) all += readFile(e.path());
    return all;
}

TEST_F(PackageTest, InstalledProgramRunsReadOnlyAndKeepsTheUsersFilesInTheHome) {
    e2e::Rig rig;
    if (!rig.why().empty()) GTEST_SKIP() << rig.why();
    // The home's own XDG folders, from their defaults.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_STATE_HOME");
    const std::string root = rig.dir().file("root");
    ASSERT_NO_FATAL_FAILURE(unpack(root));
    const std::string installed = root + "/" + kInstalled;
    // Read-only for every user; root is held back by a read-only mount where one can be made.
    for (const auto& e : fs::recursive_directory_iterator(installed))
        if (!e.is_symlink())
            fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
    fs::permissions(installed, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto before = snapshot(installed);
    std::vector<std::string> command = {installed + "/Korvani"};
    const bool mounts = run({"/usr/bin/unshare", "-m", "/bin/true"}, rig.dir().file("unshare.out"), 10s).status == 0;
    if (mounts)
        command = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$1\"",
                   installed, installed + "/Korvani"};
    else
        std::cout << "no mount namespace here: the installation is read-only by its permissions alone\n";
    const std::string home = rig.dir().file("home");
    const std::string data = home + "/.local/share/korvani", state = home + "/.local/state/korvani";
    rig.runFrom(command, data);

    // The first start, before any service: the welcome window, and the user's folders made
    // for the user alone and seeded with the installed defaults.
    ASSERT_TRUE(rig.startClient());
    const e2e::Window first = rig.waitWindow(e2e::isWelcome);
    ASSERT_FALSE(first.id.empty()) << "no welcome window\n" << rig.log();
    // The packaged configuration names no service: the first box says so in one sentence
    // naming the file to edit, before the meeting-room device's notice, which follows it.
    const e2e::Window box = rig.waitWindow(isMessageBox);
    ASSERT_FALSE(box.id.empty()) << "no message box at the first start: " << rig.screenshot("package-no-box");
    const std::string welcomeShot = rig.screenshot("package-first-start");
    const std::string said = rig.readText(welcomeShot, box.frame);
    for (const char* part : {"No meeting service is set up", "korvani/config.xml"})
        EXPECT_TRUE(contains(said, part)) << part << " not in what the box reads:\n" << said;
    EXPECT_TRUE(kvtest::waitFor(
        [&] {
            return contains(clientLogsUnder(state + "/log"),
                            "no meeting service is set up in " + data + "/config.xml");
        },
        10s, 100ms));
    rig.key("Return");
    const e2e::Window device =
        rig.waitWindow([&](const e2e::Window& w) { return isMessageBox(w) && w.id != box.id; });
    const std::string deviceShot = rig.screenshot("package-first-start-device");
    ASSERT_FALSE(device.id.empty()) << "no device notice after the first box: " << deviceShot;
    EXPECT_TRUE(contains(rig.readText(deviceShot, device.frame), "Meeting-room devices (Varlo)"))
        << rig.readText(deviceShot, device.frame);
    // The configuration holds the installed client settings ("root"), the user's settings
    // written after them.
    for (const char* file : {"config.xml", "database/korvani.db"}) EXPECT_EQ(modeOf(data + "/" + file), 0600u) << file;
    EXPECT_EQ(readFile(data + "/database/korvani.db"), readFile(installed + "/database/korvani.db"));
    EXPECT_EQ(readFile(data + "/config.xml").rfind(readFile(installed + "/config.xml"), 0), 0u)
        << readFile(data + "/config.xml");
    for (const std::string& folder : {data, data + "/database", state, state + "/log"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_TRUE(kvtest::waitFor([&] { return !clientLogsUnder(state + "/log").empty(); }, 10s, 100ms))
        << "no client log under " << state << "/log";
    rig.stopClient();

    // With the service, which points the user's configuration at itself: the standing meeting
    // joined by its number, and left. The client's start kept the service's configuration.
    ASSERT_TRUE(rig.startService()) << rig.log();
    ASSERT_TRUE(rig.startClient());
    const e2e::Window welcome = rig.waitWindow(e2e::isWelcome);
    ASSERT_FALSE(welcome.id.empty()) << "no welcome window\n" << rig.log();
    rig.joinByNumber(welcome, rig.meetingNumber(), "Installed");
    const e2e::Window meeting = rig.waitWindow(e2e::isMeetingWindow, 30s);
    // The guest's picture on the stage: the meeting is under way.
    const bool guestSeen =
        !meeting.id.empty() &&
        e2e::waitShown(
            rig.desk(), e2e::guestTile(meeting), [](const e2e::Pixels& p) { return p.isPicture(); }, 30s);
    const std::string meetingShot = rig.screenshot("package-meeting");
    ASSERT_FALSE(meeting.id.empty()) << "no meeting window: " << meetingShot << "\n" << rig.log();
    EXPECT_TRUE(guestSeen) << "no picture of the guest: " << meetingShot;
    EXPECT_TRUE(contains(readFile(data + "/config.xml"), "127.0.0.1:")) << "the service's configuration was replaced";
    rig.click(meeting.frame.x + kCloseX, meeting.frame.y + kCloseY);
    ASSERT_FALSE(rig.waitWindow(isMessageBox, 10s).id.empty())
        << "no question after the close button: " << rig.screenshot("package-no-question");
    rig.key("Return");
    EXPECT_TRUE(kvtest::waitFor([&] { return rig.waitWindow(e2e::isMeetingWindow, 0s).id.empty(); }, 10s, 200ms))
        << "the meeting window stayed after leaving";
    const int status = rig.stopClient();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;


    // Signed in, start at log-in turned on in the settings: the autostart entry names the installed launcher, and
    // dex runs it: it brings the running client forward, and starts the installed client when
    // none runs.
    ASSERT_TRUE(rig.startClient());
    const e2e::Window again = rig.waitWindow(e2e::isWelcome);
    ASSERT_FALSE(again.id.empty()) << "no welcome window\n" << rig.log();
    // The window opens on the page last used, the join page: back to the first page.
    rig.click(again.frame.x + kBackX, again.frame.y + kBackY);
    EXPECT_TRUE(e2e::waitShown(rig.desk(), e2e::pageTitle(again), e2e::firstPage));
    rig.screenshot("package-back");
    rig.click(again.frame.x + kSignInX, again.frame.y + kSignInY);
    ASSERT_TRUE(e2e::waitShown(rig.desk(), e2e::pageTitle(again), e2e::innerPage))
        << "no sign-in page: " << rig.screenshot("package-no-signin-page");
    rig.click(again.frame.x + kAccountX, again.frame.y + kAccountY);
    rig.key("ctrl+a");
    rig.type("anna@korvani.test");
    rig.click(again.frame.x + kPasswordX, again.frame.y + kPasswordY);
    rig.type("anna-pw");
    rig.key("Return");
    const e2e::Window main = rig.waitWindow(isMainWindow);
    ASSERT_FALSE(main.id.empty()) << "no main window: " << rig.screenshot("package-signin-failed") << "\n"
                                  << rig.log();
    ASSERT_TRUE(e2e::waitShown(rig.desk(), e2e::tabIcon(main, e2e::places::kHomeTab), e2e::chosenTab))
        << "the main window shows no home page: " << rig.screenshot("package-no-home");
    rig.click(main.frame.x + kSettingsX, main.frame.y + kSettingsY);
    // The settings menu: a small window of its own below the button.
    const e2e::Window menu = rig.waitWindow(
        [&](const e2e::Window& w) { return w.id != main.id && w.frame.width < 300 && w.frame.height < 300; },
        10s);
    ASSERT_FALSE(menu.id.empty()) << "no settings menu: " << rig.screenshot("package-no-menu");
    rig.click(main.frame.x + kSettingsEntryX, main.frame.y + kSettingsEntryY);
    const e2e::Window settings = rig.waitWindow(isSettingsDialog);
    ASSERT_FALSE(settings.id.empty()) << "no settings dialog: " << rig.screenshot("package-no-settings");
    e2e::waitSteady(rig.desk(), settings.frame);
    const e2e::Rect autoRunBox = e2e::inside(settings, kAutoRunX - 10, kAutoRunY - 10, 20, 20);
    const e2e::Pixels unticked = rig.grab(autoRunBox);
    rig.click(settings.frame.x + kAutoRunX, settings.frame.y + kAutoRunY);
    EXPECT_TRUE(e2e::waitChange(rig.desk(), autoRunBox, unticked))
        << "the start-at-log-in box did not change";
    const std::string settingsShot = rig.screenshot("package-settings");
    rig.click(settings.frame.x + kOkX, settings.frame.y + kOkY);
    const std::string entry = home + "/.config/autostart/Korvani-StartupAgent.desktop";
    ASSERT_TRUE(kvtest::waitFor([&] { return fs::exists(entry); }, 10s, 100ms)) << "no autostart entry";
    EXPECT_TRUE(contains(readFile(entry), "\nExec=\"" + installed + "/StartupAgent\"\n")) << readFile(entry);

    const std::string dex = kvtest::findProgram("dex");
    if (dex.empty()) {
        ADD_FAILURE() << "dex is not installed (package dex)";
    } else {
        // The launcher's log is in the client's state folder.
        const std::string launcherLog = state + "/ns.log";
        // dex starts the launcher and returns: each run's log is waited for afresh.
        fs::remove(launcherLog);
        const Ran forward = run({dex, entry}, rig.dir().file("dex-1.out"), 30s);
        EXPECT_EQ(forward.status, 0) << forward.out;
        EXPECT_TRUE(kvtest::waitFor([&] { return contains(readFile(launcherLog), "StartupAgent.app End"); }, 10s, 100ms));
        EXPECT_TRUE(contains(readFile(launcherLog), "app is already running.")) << readFile(launcherLog);
        EXPECT_NE(rig.stopClient(), -1) << "the client did not end at SIGTERM";

        fs::remove(launcherLog);
        const Ran start = run({dex, entry}, rig.dir().file("dex-2.out"), 30s);
        EXPECT_EQ(start.status, 0) << start.out;
        EXPECT_TRUE(kvtest::waitFor([&] { return contains(readFile(launcherLog), "StartupAgent.app End"); }, 10s, 100ms));
        EXPECT_TRUE(contains(readFile(launcherLog), "start app, path=" + installed + "/Korvani")) << readFile(launcherLog);
        const e2e::Window started = rig.waitWindow(e2e::isWelcome);
        EXPECT_FALSE(started.id.empty()) << "the launcher started no client";
        // That client is no child of the test's: ended through its window's process id.
        if (!started.id.empty()) {
            const Ran pid = run({"/usr/bin/xdotool", "getwindowpid", started.id}, rig.dir().file("pid.out"), 10s);
            const int id = std::atoi(pid.out.c_str());
            if (id > 1) {
                ::kill(id, SIGTERM);
                kvtest::waitFor([&] { return ::kill(id, 0) != 0; }, 20s, 100ms);
            }
        }
    }

    // Nothing of the installation changed: no file made, none written, none touched.
    EXPECT_EQ(snapshot(installed), before);
    // The preferences are in the client's folder of the config home, nothing loose beside it.
    EXPECT_TRUE(fs::exists(home + "/.config/korvani/WebUrl.conf"));
    for (const char* loose : {"/.config/WebUrl.conf", "/.config/Korvani.conf",
                              "/.config/com.korvani.StartupAgent.conf", "/.local/state/Korvani"})
        EXPECT_FALSE(fs::exists(home + loose)) << loose;
    for (const std::string& shot : {welcomeShot, deviceShot, meetingShot, settingsShot}) {
        std::string said;
        for (const std::string& w : rig.chineseText(shot)) said += "\n  " + w;
        EXPECT_TRUE(said.empty()) << "Chinese text in " << shot << ":" << said;
    }
}

}  // namespace
