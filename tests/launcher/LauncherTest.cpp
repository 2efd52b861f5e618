// The launcher program against a stub client, each test in folders of its own: HOME,
// XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR point into a temporary folder, a copy of
// the launcher and the stub (under the client's name) sit in one folder, and the stub writes
// each of its starts into a record file.
#include "app/shell/KorvaniMain.h"
#include "app/shell/RunGuard.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/login/LoginItem.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A launcher run ends well within this; so does the time from its start to the client's.
constexpr std::chrono::milliseconds kRunLimit = 5s;
// How long nothing more may happen after a run for "started once" or "not started" to hold.
constexpr std::chrono::milliseconds kQuietSpan = 300ms;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// What is left of a limit that started at `begin`.
std::chrono::milliseconds leftOf(std::chrono::steady_clock::time_point begin,
                                 std::chrono::milliseconds limit) {
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - begin);
    return left > 0ms ? left : 0ms;
}

// The time and process stamp that starts every line of ns.log.
const std::regex& logStamp() {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} StartupAgent\[\d+\] )");
    return stamp;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A Unix socket bound at `path`; listening when asked. -1 on failure.
int bindSocket(const std::string& path, bool listening) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        home = root + "/home";
        config = root + "/config";
        state = root + "/state";
        runtime = root + "/run";
        bin = root + "/bin";
        record = root + "/record";
        for (const auto& dir : {home, config, runtime, bin, root + "/xdg"})
            ASSERT_TRUE(platform::makeDirs(dir, 0700));
        env.push_back(std::make_unique<ScopedEnv>("HOME", home));
        env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config));
        env.push_back(std::make_unique<ScopedEnv>("XDG_STATE_HOME", state));
        env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime));
        // No system autostart entries for dex to run.
        env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", root + "/xdg"));
        env.push_back(std::make_unique<ScopedEnv>("KV_STUB_RECORD", record));
    }
    void TearDown() override { platform::setExecutableDirOverride(""); }

    // A copy of a launcher build as "<folder>/StartupAgent": it finds the client beside itself.
    // Marked as installed, as the package is, it keeps its log in the state home; unmarked, as
    // in the build tree, beside itself.
    void installLauncher(const std::string& program = KV_STARTUP_AGENT, const std::string& folder = "",
                         bool installed = true) {
        const std::string into = folder.empty() ? bin : folder;
        const std::string target = into + "/StartupAgent";
        std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(chmod(target.c_str(), 0755), 0);
        if (installed) writeFile(into + "/" + platform::kInstalledMark, "");
    }
    void installClient(const std::string& path) {
        ASSERT_TRUE(platform::makeDirs(path.substr(0, path.rfind('/'))));
        ASSERT_EQ(symlink(KV_STUB_CLIENT, path.c_str()), 0) << path;
    }
    void writePreferences(const std::string& bytes) {
        ASSERT_TRUE(platform::makeDirs(config + "/korvani", 0700));
        writeFile(preferencesPath(), bytes);
    }

    std::string preferencesPath() const { return config + "/korvani/com.korvani.StartupAgent.conf"; }
    // The state folder the installed client keeps its logs in.
    std::string logPath() const { return state + "/korvani/ns.log"; }
    std::string socketPath() const {
        return runtime + "/" +
               RunGuard::hash(QString::fromLatin1(kKorvaniRunGuardKey), QStringLiteral("_sharedmemKey"))
                   .toStdString();
    }
    static std::string appIdLine(const std::string& appName) {
        return std::string("appID=") + kKorvaniRunGuardKey + ",appName=" + appName;
    }

    // Runs "<folder>/StartupAgent" to its end; false when it does not end in time or fails.
    bool runLauncher(const std::string& folder = "") {
        kvtest::PeerProcess launcher({(folder.empty() ? bin : folder) + "/StartupAgent"});
        return launcher.started() && launcher.waitExit(kRunLimit) && launcher.status() == 0;
    }
    // The messages of ns.log, without the time and process stamp of each line.
    std::vector<std::string> logMessages() const {
        std::vector<std::string> out;
        for (const auto& line : lines(readFile(logPath())))
            out.push_back(std::regex_replace(line, logStamp(), ""));
        return out;
    }
    std::vector<std::string> recordLines() const { return lines(readFile(record)); }
    // The record reaches `count` lines within the run limit and then stays so.
    bool recordSettlesAt(size_t count) const {
        return kvtest::waitFor([&] { return recordLines().size() >= count; }, kRunLimit) &&
               kvtest::neverWithin([&] { return recordLines().size() > count; }, kQuietSpan);
    }
    bool nothingRecorded() const {
        return kvtest::neverWithin([&] { return exists(record); }, kQuietSpan);
    }

    kvtest::TempDir tmp;
    std::string root, home, config, state, runtime, bin, record;
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

// One row of the decision: the preferences file, the log lines after "StartupAgent.app Start"
// ("{prefs}", "{id}" and "{client}" stand for the values of the run), and whether the stub runs.
struct Decision {
    const char* name;
    const char* preferences;  // null: no file
    std::vector<std::string> log;
    bool started;
};

void PrintTo(const Decision& row, std::ostream* out) {
    *out << row.name;
}

class LauncherDecision : public Launcher, public ::testing::WithParamInterface<Decision> {};

TEST_P(LauncherDecision, FollowsThePreferencesFile) {
    const Decision& row = GetParam();
    installLauncher();
    installClient(bin + "/Korvani");
    if (row.preferences) writePreferences(row.preferences);

    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(runLauncher());
    std::vector<std::string> want = {"StartupAgent.app Start"};
    for (std::string line : row.log) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{prefs}", preferencesPath()},
                                          {"{id}", appIdLine("Korvani")},
                                          {"{client}", bin + "/Korvani"}})
            if (auto at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), value);
        want.push_back(line);
    }
    want.push_back("StartupAgent.app End");
    // Every line carries the time and process stamp, which logMessages takes off.
    for (const auto& line : lines(readFile(logPath())))
        EXPECT_TRUE(std::regex_search(line, logStamp())) << line;
    EXPECT_EQ(logMessages(), want);
    if (row.started) {
        // Bounded from the launcher's start to the client's.
        ASSERT_TRUE(kvtest::waitFor([&] { return exists(record); }, leftOf(begin, kRunLimit)));
        ASSERT_TRUE(recordSettlesAt(1));
        EXPECT_EQ(recordLines(), std::vector<std::string>{"start"});
    } else {
        EXPECT_TRUE(nothingRecorded()) << readFile(record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LauncherDecision,
    ::testing::Values(
        Decision{"NoFile", nullptr, {"plistPath={prefs}", "The launch plist file not found."}, false},
        Decision{"NoKey",
                 "[General]\nOther=1\n",
                 {"plistPath={prefs}", "plistPath:AutoRun=", "The AutoRun key not found"},
                 false},
        Decision{"No",
                 "[General]\nAutoRun=NO\n",
                 {"plistPath={prefs}", "plistPath:AutoRun=NO", "Current auto run state = NO"},
                 false},
        Decision{"LowerYes",
                 "[General]\nAutoRun=yes\n",
                 {"plistPath={prefs}", "plistPath:AutoRun=yes", "Current auto run state = yes"},
                 false},
        Decision{"Yes",
                 "[General]\nAutoRun=YES\n",
                 {"plistPath={prefs}", "plistPath:AutoRun=YES", "Current auto run state = YES", "{id}",
                  "start app, path={client}"},
                 true}),
    [](const ::testing::TestParamInfo<Decision>& info) { return std::string(info.param.name); });

// A running client is sent one raise message through its own guard, and nothing is started.
TEST_F(Launcher, RunningClientIsBroughtForward) {
    installLauncher();
    installClient(bin + "/Korvani");
    writePreferences("[General]\nAutoRun=YES\n");
    kvtest::PeerProcess client({bin + "/Korvani", "--hold"});
    ASSERT_TRUE(kvtest::waitFor([&] { return recordLines().size() >= 2; }, kRunLimit)) << readFile(record);
    ASSERT_EQ(recordLines(), (std::vector<std::string>{"start --hold", "ready"}));

    ASSERT_TRUE(runLauncher());
    EXPECT_EQ(logMessages(), (std::vector<std::string>{
                                 "StartupAgent.app Start", "plistPath=" + preferencesPath(),
                                 "plistPath:AutoRun=YES", "Current auto run state = YES",
                                 appIdLine("Korvani"), "app is already running.", "StartupAgent.app End"}));
    ASSERT_TRUE(recordSettlesAt(3));
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"start --hold", "ready", "forward"}));
    EXPECT_TRUE(client.running());
}

// A socket left by a client that died refuses the connection: no client runs, so it is started.
TEST_F(Launcher, SocketWithoutListenerMeansNoClient) {
    installLauncher();
    installClient(bin + "/Korvani");
    writePreferences("[General]\nAutoRun=YES\n");
    const int stale = bindSocket(socketPath(), false);
    ASSERT_GE(stale, 0);
    close(stale);
    ASSERT_TRUE(exists(socketPath()));

    ASSERT_TRUE(runLauncher());
    const auto log = logMessages();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2], "start app, path=" + bin + "/Korvani");
    ASSERT_TRUE(recordSettlesAt(1));
    EXPECT_EQ(recordLines(), std::vector<std::string>{"start"});
}

// Only the client's own socket counts: one owned by another user, or one whose listener runs as
// another user, hears nothing, and the client is started. Needs root, to act as two users.
TEST_F(Launcher, ForeignSocketsAreNotTheClient) {
    const std::string setpriv = kvtest::findProgram("setpriv");
    const std::string socat = kvtest::findProgram("socat");
    if (geteuid() != 0 || setpriv.empty() || socat.empty()) GTEST_SKIP() << "needs root, setpriv and socat";
    constexpr uid_t kOther = 65534;
    installLauncher();
    installClient(bin + "/Korvani");
    writePreferences("[General]\nAutoRun=YES\n");

    // This process listens, but the socket file belongs to another user.
    {
        const int listener = bindSocket(socketPath(), true);
        ASSERT_GE(listener, 0);
        ASSERT_EQ(chown(socketPath().c_str(), kOther, kOther), 0);
        ASSERT_TRUE(runLauncher());
        ASSERT_TRUE(recordSettlesAt(1));
        EXPECT_EQ(recordLines(), std::vector<std::string>{"start"});
        pollfd p{listener, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "the launcher connected to a socket of another user";
        close(listener);
        unlink(socketPath().c_str());
        unlink(record.c_str());
    }
    // Another user listens on a socket file that this user owns.
    {
        const std::string foreign = root + "/foreign";
        ASSERT_TRUE(platform::makeDirs(foreign));
        ASSERT_EQ(chmod(root.c_str(), 0711), 0);
        ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
        kvtest::PeerProcess other({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", socat, "-u",
                                   "UNIX-LISTEN:" + foreign + "/s", "CREATE:" + foreign + "/heard"});
        ASSERT_TRUE(kvtest::waitFor(
            [&] {
                struct stat st {};
                return lstat((foreign + "/s").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
            },
            kRunLimit));
        ASSERT_EQ(rename((foreign + "/s").c_str(), socketPath().c_str()), 0);
        ASSERT_EQ(chown(socketPath().c_str(), getuid(), getgid()), 0);
        ASSERT_TRUE(runLauncher());
        ASSERT_TRUE(recordSettlesAt(1));
        EXPECT_EQ(recordLines(), std::vector<std::string>{"start"});
        // A raise message would reach the file before socat ends.
        other.waitExit(kRunLimit);
        EXPECT_EQ(readFile(foreign + "/heard"), "");
    }
}

// Launchers built with names that are not one plain file start nothing, not even a program
// the name would reach; one built without a name stops after the decision.
TEST_F(Launcher, InvalidAppNamesStartNothing) {
    installClient(root + "/x");       // what "../x" would reach
    installClient(bin + "/a/b");      // what "a/b" would reach
    installClient(bin + "/Korvani");  // the right one, which these launchers do not name
    writePreferences("[General]\nAutoRun=YES\n");
    const std::vector<std::string> decided = {"StartupAgent.app Start", "plistPath=" + preferencesPath(),
                                              "plistPath:AutoRun=YES", "Current auto run state = YES"};
    struct Case {
        const char* program;
        const char* appName;  // null: the configuration has none
    };
    const Case cases[] = {
        {KV_STARTUP_AGENT_DOTDOT, "../x"}, {KV_STARTUP_AGENT_SLASH, "a/b"},    {KV_STARTUP_AGENT_DOT, "."},
        {KV_STARTUP_AGENT_EMPTY, ""},      {KV_STARTUP_AGENT_NONAME, nullptr},
    };
    for (const auto& c : cases) {
        const std::string shown = c.appName ? c.appName : "(none)";
        installLauncher(c.program);
        ASSERT_TRUE(runLauncher()) << shown;
        std::vector<std::string> want = decided;
        if (c.appName) {
            want.push_back(appIdLine(c.appName));
            want.push_back("invalid appName");
        }
        want.push_back("StartupAgent.app End");
        EXPECT_EQ(logMessages(), want) << shown;
        EXPECT_TRUE(nothingRecorded()) << shown << ": " << readFile(record);
    }
}

// A launcher copied without its client tries, and says that the start failed.
TEST_F(Launcher, MissingClientIsReported) {
    installLauncher();
    writePreferences("[General]\nAutoRun=YES\n");
    ASSERT_TRUE(runLauncher());
    const std::string client = bin + "/Korvani";
    EXPECT_EQ(logMessages(),
              (std::vector<std::string>{"StartupAgent.app Start", "plistPath=" + preferencesPath(),
                                        "plistPath:AutoRun=YES", "Current auto run state = YES",
                                        appIdLine("Korvani"), "start app, path=" + client,
                                        "start app failed, path=" + client, "StartupAgent.app End"}));
}

// The log is made in a state folder whose path is not ASCII, and each run replaces the last.
TEST_F(Launcher, LogHoldsTheLastRunInANonAsciiStateFolder) {
    const std::string other = root + "/état 状态";
    ScopedEnv stateHome("XDG_STATE_HOME", other);
    state = other;
    installLauncher();
    installClient(bin + "/Korvani");
    ASSERT_TRUE(platform::makeDirs(state + "/korvani"));
    writeFile(logPath(), "a line of an earlier run\n");

    writePreferences("[General]\nAutoRun=YES\n");
    ASSERT_TRUE(runLauncher());
    ASSERT_TRUE(recordSettlesAt(1));
    EXPECT_EQ(logMessages().front(), "StartupAgent.app Start");
    writePreferences("[General]\nAutoRun=NO\n");
    ASSERT_TRUE(runLauncher());
    EXPECT_EQ(logMessages(),
              (std::vector<std::string>{"StartupAgent.app Start", "plistPath=" + preferencesPath(),
                                        "plistPath:AutoRun=NO", "Current auto run state = NO",
                                        "StartupAgent.app End"}));
    EXPECT_FALSE(exists(root + "/state"));
}

// Run from the build tree the launcher keeps its log beside itself, as the client does; the log
// an earlier version left in "<state home>/Korvani" goes, with its folder when nothing else is in
// it, and so does the new log of an installed launcher at every run, never anything beside it.
TEST_F(Launcher, OneStateFolderWithTheClientAndTheOldLogGone) {
    const struct {
        const char* what;
        bool installed;
        bool othersInOldFolder;
    } cases[] = {
        {"build tree", false, false},
        {"installed", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = root + "/" + (c.installed ? "installed" : "build");
        ASSERT_TRUE(platform::makeDirs(folder));
        installLauncher(KV_STARTUP_AGENT, folder, c.installed);
        ASSERT_TRUE(platform::makeDirs(state + "/Korvani"));
        writeFile(state + "/Korvani/ns.log", "a line of a run of an earlier version\n");
        if (c.othersInOldFolder) writeFile(state + "/Korvani/mine.txt", "mine");
        writePreferences("[General]\nAutoRun=NO\n");
        ASSERT_TRUE(runLauncher(folder));
        const std::string log = c.installed ? logPath() : folder + "/ns.log";
        EXPECT_EQ(lines(readFile(log)).size(), 5u) << readFile(log);
        EXPECT_EQ(exists(state + "/korvani/ns.log"), c.installed);
        EXPECT_FALSE(exists(state + "/Korvani/ns.log"));
        EXPECT_EQ(exists(state + "/Korvani"), c.othersInOldFolder);
    }
}

// The entry the general page has written when it stored "YES": desktop-file-validate accepts it,
// and dex, as a session runs autostart entries, starts the launcher, which starts the client
// once, all within the run limit.
TEST_F(Launcher, AutostartEntryStartsTheClientUnderDex) {
    const std::string validate = kvtest::findProgram("desktop-file-validate");
    const std::string dex = kvtest::findProgram("dex");
    if (validate.empty() || dex.empty()) GTEST_SKIP() << "desktop-file-validate or dex is not installed";
    const std::string folder = root + "/Korvani Apps ü";
    ASSERT_TRUE(platform::makeDirs(folder));
    installLauncher(KV_STARTUP_AGENT, folder);
    installClient(folder + "/Korvani");
    writePreferences("[General]\nAutoRun=YES\n");
    // What the client's page does, from the client's folder.
    platform::setExecutableDirOverride(folder);
    std::string error;
    ASSERT_TRUE(platform::LoginItem::install(&error)) << error;
    const std::string entry = config + "/autostart/Korvani-StartupAgent.desktop";
    ASSERT_TRUE(exists(entry));

    kvtest::PeerProcess check({validate, entry}, root + "/validate.out");
    ASSERT_TRUE(check.waitExit(kRunLimit));
    EXPECT_EQ(check.status(), 0) << readFile(root + "/validate.out");

    const auto begin = std::chrono::steady_clock::now();
    kvtest::PeerProcess session({dex, "-a"}, root + "/dex.out");
    ASSERT_TRUE(kvtest::waitFor([&] { return exists(record); }, kRunLimit)) << readFile(root + "/dex.out");
    EXPECT_LE(std::chrono::steady_clock::now() - begin, kRunLimit);
    ASSERT_TRUE(recordSettlesAt(1));
    EXPECT_EQ(recordLines(), std::vector<std::string>{"start"});
    ASSERT_TRUE(kvtest::waitFor(
        [&] {
            const auto log = logMessages();
            return !log.empty() && log.back() == "StartupAgent.app End";
        },
        kRunLimit));
    const auto log = logMessages();
    EXPECT_NE(std::find(log.begin(), log.end(), "start app, path=" + folder + "/Korvani"), log.end());
    session.waitExit(kRunLimit);
}

}  // namespace
