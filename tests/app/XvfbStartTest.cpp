// The program itself, started from a temporary application folder on an Xvfb display of its
// own, with its config.xml pointing at service/servers/soap_service.py on loopback: the welcome
// window appears (found with xdotool by its title and its 521 x 301 frame, kept as a
// screenshot taken with ImageMagick's import),
// a second start forwards to the first and ends with 0 without a window, a start after the
// first was killed runs, and SIGTERM ends it through its normal shutdown. Then the whole road
// of a web link, with service/servers/meeting_server.py as the meeting service and
// service/servers/im_server.py as the contact server: a link sent as a datagram by
// tests/peers/weblink_sender.py, and the same link as the first argument; that road runs the
// program built with the core tests' component factory (tests/app/KorvaniFakeComponentsMain.cpp),
// as the program's own table has no media, whiteboard or file module yet to set up a room with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "XvfbDisplay.h"
#include "core/joinpeer/JoinRig.h"
#include "im/ImPeer.h"
#include "support/TestSupport.h"
#include "webservice/SpynePeer.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Runs a program to its end (bounded); its exit status, or -1 when it had to be killed.
int runToEnd(std::vector<std::string> argv, const std::string& output, seconds limit = seconds(20)) {
    kvtest::PeerProcess p(std::move(argv), output);
    if (!p.started()) return -1;
    if (!kvtest::waitFor([&] { return !p.running(); }, limit)) return -1;
    return p.stop();
}

bool exitedWith(int status, int code) {
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

class ProgramUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool", "import"}) {
            if (kvtest::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
        }
        ASSERT_TRUE(peer.ready()) << peer.log();
        xvfb = std::make_unique<kvtest::XvfbDisplay>(1024, 768);
        if (!xvfb->ready()) GTEST_SKIP() << "Xvfb did not start";

        fs::create_directories(dir.file("app"));
        fs::create_directories(dir.file("home"));
        fs::create_directories(dir.file("run"));
        fs::permissions(dir.file("run"), fs::perms::owner_all);
        program = dir.file("app/Korvani");
        std::error_code linked;
        fs::create_hard_link(KV_KORVANI_PROGRAM, program, linked);
        if (linked) fs::copy_file(KV_KORVANI_PROGRAM, program);
        std::ofstream(dir.file("app/config.xml"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n    <ProductName>Korvani</ProductName>\n"
               "    <DefaultServerList>\n        <Server>127.0.0.1</Server>\n        <WebServices>"
            << peer.endpoint()
            << "</WebServices>\n"
               // Nothing listens there: the device and contact clients start and fail quietly.
               "        <T5Services>127.0.0.1:9</T5Services>\n        <ImServices>127.0.0.1:9</ImServices>\n"
               "    </DefaultServerList>\n</root>\n";

        // What every start of the program sees: the display, and nothing of the real home.
        setenv("DISPLAY", xvfb->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("HOME", dir.file("home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("home/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.file("home/.cache").c_str(), 1);
        // No session bus: the credential store fails closed at once.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
    }

    // The window ids xdotool finds by exact title (or, with `byClass`, by the program's class
    // name); with `wait`, waits (bounded) for one.
    std::vector<std::string> windows(const std::string& title, bool wait, bool byClass = false) {
        std::vector<std::string> argv = {"/usr/bin/xdotool", "search"};
        if (wait) argv.push_back("--sync");
        argv.insert(argv.end(), {"--onlyvisible", byClass ? "--classname" : "--name", "^" + title + "$"});
        const std::string out = dir.file("xdotool.out");
        runToEnd(argv, out, seconds(20));
        std::vector<std::string> ids;
        std::istringstream lines(apptest::readFile(out));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ids.push_back(line);
        return ids;
    }

    // The program's visible windows whose size is, or with `welcome` false is not, the welcome
    // frame's (its title is empty: X shows the program's name); with `wait`, waits (bounded)
    // for one.
    std::vector<std::string> framed(bool welcome, bool wait) {
        std::vector<std::string> found;
        kvtest::waitFor(
            [&] {
                found.clear();
                for (const std::string& id : windows("Korvani", false, true)) {
                    const std::string out = dir.file("geometry.out");
                    runToEnd({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}, out);
                    const std::string shell = apptest::readFile(out);
                    const bool isWelcome = shell.find("WIDTH=521\n") != std::string::npos &&
                                           shell.find("HEIGHT=301\n") != std::string::npos;
                    if (isWelcome == welcome) found.push_back(id);
                }
                return !wait || !found.empty();
            },
            seconds(20));
        return found;
    }
    std::vector<std::string> welcomeWindows(bool wait) { return framed(true, wait); }

    // A screenshot of the whole display, build/screenshots/app/<name>.png.
    void screenshot(const std::string& name) {
        const std::string shots = kvtest::sourceDir() + "/build/screenshots/app";
        fs::create_directories(shots);
        const std::string shot = shots + "/" + name + ".png";
        fs::remove(shot);
        EXPECT_TRUE(
            exitedWith(runToEnd({"/usr/bin/import", "-window", "root", shot}, dir.file("import.out")), 0))
            << apptest::readFile(dir.file("import.out"));
        EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 0u);
    }

    // Every client log of the application folder, oldest first.
    std::string clientLogs() {
        std::vector<std::string> files;
        if (fs::exists(dir.file("app/log")))
            for (const auto& entry : fs::recursive_directory_iterator(dir.file("app/log")))
                if (entry.path().filename().string().rfind("Client-", 0) == 0) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const std::string& f : files) all += apptest::readFile(f);
        return all;
    }
    // The logs once they hold every one of `lines` (the log writes them a moment after the
    // window that follows them shows), or as they are after 10 s.
    std::string logsWith(std::initializer_list<const char*> lines) {
        std::string logs;
        kvtest::waitFor(
            [&] {
                logs = clientLogs();
                for (const char* line : lines)
                    if (logs.find(line) == std::string::npos) return false;
                return true;
            },
            seconds(10), std::chrono::milliseconds(100));
        return logs;
    }

    kvtest::SpynePeer peer;
    std::unique_ptr<kvtest::XvfbDisplay> xvfb;
    kvtest::TempDir dir;
    std::string program;
};

TEST_F(ProgramUnderXvfb, StartsOnceForwardsASecondStartAndRunsAgainAfterACrash) {
    // The first start shows the welcome window.
    auto first =
        std::make_unique<kvtest::PeerProcess>(std::vector<std::string>{program}, dir.file("first.out"));
    ASSERT_EQ(welcomeWindows(true).size(), 1u) << apptest::readFile(dir.file("first.out"));
    screenshot("startup_welcome");
    EXPECT_NE(clientLogs().find("ui change to welcome."), std::string::npos);

    // A second start: "run guard!", exit 0, no window; the first hears it and comes forward.
    const int second = runToEnd({program}, dir.file("second.out"));
    EXPECT_TRUE(exitedWith(second, 0)) << second;
    const std::string secondOut = apptest::readFile(dir.file("second.out"));
    EXPECT_NE(secondOut.find("run guard!"), std::string::npos) << secondOut;
    EXPECT_EQ(secondOut.find("stand-in:"), std::string::npos) << "nothing else is built:\n" << secondOut;
    ASSERT_TRUE(kvtest::waitFor(
        [&] { return clientLogs().find("welcome window brought forward") != std::string::npos; },
        seconds(10)))
        << clientLogs();
    const std::string logs = clientLogs();
    EXPECT_LT(logs.find("run guard: forward from a later start"),
              logs.find("welcome window brought forward"));
    EXPECT_EQ(welcomeWindows(false).size(), 1u);

    // The first dies without letting go; a new start takes the guard over.
    kill(first->pid(), SIGKILL);
    kvtest::waitFor([&] { return !first->running(); }, seconds(10));
    first.reset();
    // The X server drops the dead client's window a moment later; count only the new one.
    kvtest::waitFor([&] { return welcomeWindows(false).empty(); }, seconds(10));
    kvtest::PeerProcess third({program}, dir.file("third.out"));
    EXPECT_EQ(welcomeWindows(true).size(), 1u) << apptest::readFile(dir.file("third.out"));
    EXPECT_EQ(apptest::readFile(dir.file("third.out")).find("run guard!"), std::string::npos);

    // SIGTERM ends it through the normal shutdown, which rewrites the configuration.
    fs::remove(dir.file("app/config.xml"));
    kill(third.pid(), SIGTERM);
    ASSERT_TRUE(kvtest::waitFor([&] { return !third.running(); }, seconds(15)));
    EXPECT_TRUE(exitedWith(third.stop(), 0));
    EXPECT_NE(clientLogs().find("korvaniapp deconstructor finish"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("app/config.xml")));
}

TEST_F(ProgramUnderXvfb, WithoutANetworkItShowsTheNetworkBoxAndEndsWhenItIsAnswered) {
    // A network namespace of its own holds only a loopback, which is down.
    const std::string unshare = kvtest::findProgram("unshare");
    if (unshare.empty()) GTEST_SKIP() << "unshare is not installed";
    const std::vector<std::string> isolate = geteuid() == 0 ? std::vector<std::string>{unshare, "-n", "--"}
                                                            : std::vector<std::string>{unshare, "-rn", "--"};
    std::vector<std::string> probe = isolate;
    probe.push_back("/bin/true");
    if (!exitedWith(runToEnd(probe, dir.file("probe.out")), 0))
        GTEST_SKIP() << "no network namespace can be made here: " << apptest::readFile(dir.file("probe.out"));

    std::vector<std::string> argv = isolate;
    argv.push_back(program);
    kvtest::PeerProcess client(argv, dir.file("client.out"));
    const std::vector<std::string> boxes = framed(false, true);
    ASSERT_EQ(boxes.size(), 1u) << apptest::readFile(dir.file("client.out")) << clientLogs();
    // The welcome window came first; the box is on top of it.
    EXPECT_EQ(welcomeWindows(true).size(), 1u);
    const std::string logs =
        logsWith({"messagebox queued, level 1", "init iface: lo", "ui change to welcome."});
    EXPECT_NE(logs.find("messagebox queued, level 1"), std::string::npos) << logs;
    EXPECT_NE(logs.find("init iface: lo"), std::string::npos) << logs;
    EXPECT_LT(logs.find("ui change to welcome."), logs.find("messagebox queued, level 1"));

    screenshot("startup_no_network");

    // Return answers it (the Enter-key button is OK); the program ends through its shutdown.
    runToEnd({"/usr/bin/xdotool", "windowfocus", boxes.front()}, dir.file("focus.out"));
    EXPECT_TRUE(exitedWith(runToEnd({"/usr/bin/xdotool", "key", "Return"}, dir.file("key.out")), 0));
    ASSERT_TRUE(kvtest::waitFor([&] { return !client.running(); }, seconds(15))) << clientLogs();
    EXPECT_TRUE(exitedWith(client.stop(), 0));
    EXPECT_NE(clientLogs().find("korvaniapp deconstructor finish"), std::string::npos);
}

// No window manager raises anything here: the box the device client queues at start, before
// the welcome window comes, must be raised above it by the program, and take the click on its
// OK button.
TEST_F(ProgramUnderXvfb, WithoutADeviceServiceItsBoxLiesAboveTheWelcomeWindowAndTakesTheClick) {
    std::string config = apptest::readFile(dir.file("app/config.xml"));
    const std::string device = "        <T5Services>127.0.0.1:9</T5Services>\n";
    ASSERT_NE(config.find(device), std::string::npos);
    config.erase(config.find(device), device.size());
    std::ofstream(dir.file("app/config.xml")) << config;

    kvtest::PeerProcess client({program}, dir.file("client.out"));
    ASSERT_EQ(welcomeWindows(true).size(), 1u) << apptest::readFile(dir.file("client.out")) << clientLogs();
    const std::vector<std::string> boxes = framed(false, true);
    ASSERT_EQ(boxes.size(), 1u) << clientLogs();
    const std::string logs = logsWith({"messagebox queued, level 4", "ui change to welcome."});
    EXPECT_LT(logs.find("messagebox queued, level 4"), logs.find("ui change to welcome.")) << logs;
    // Give a late raise its chance to be missing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("startup_no_device_service");

    // The stacking order of the display's top-level windows, as xwininfo lists them (top
    // first): the box above the welcome window.
    const std::string tree = dir.file("tree.out");
    ASSERT_TRUE(exitedWith(runToEnd({"/usr/bin/xwininfo", "-root", "-children"}, tree), 0));
    const std::string stacking = apptest::readFile(tree);
    const std::string welcome = welcomeWindows(false).front();
    auto at = [&](const std::string& decimalId) {
        std::ostringstream hex;
        hex << "0x" << std::hex << std::stoul(decimalId) << " ";
        return stacking.find(hex.str());
    };
    ASSERT_NE(at(welcome), std::string::npos) << stacking;
    ASSERT_NE(at(boxes.front()), std::string::npos) << stacking;
    EXPECT_LT(at(boxes.front()), at(welcome)) << "the box lies under the welcome window:\n" << stacking;

    // A click on OK (bottom right of the 360 x 200 box, the only button) answers it.
    const std::string geometry = dir.file("box.out");
    runToEnd({"/usr/bin/xdotool", "getwindowgeometry", "--shell", boxes.front()}, geometry);
    const std::string shell = apptest::readFile(geometry);
    auto value = [&](const std::string& key) {
        const size_t p = shell.find(key + "=");
        return p == std::string::npos ? -1 : std::stoi(shell.substr(p + key.size() + 1));
    };
    ASSERT_EQ(value("WIDTH"), 360) << shell;
    const int x = value("X") + 279, y = value("Y") + 164;
    EXPECT_TRUE(exitedWith(
        runToEnd({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                 dir.file("click.out")),
        0));
    EXPECT_TRUE(kvtest::waitFor([&] { return framed(false, false).empty(); }, seconds(5)))
        << "the click did not reach the box";
    EXPECT_EQ(welcomeWindows(false).size(), 1u);
    screenshot("startup_no_device_service_answered");
    kill(client.pid(), SIGTERM);
    ASSERT_TRUE(kvtest::waitFor([&] { return !client.running(); }, seconds(15)));
    EXPECT_TRUE(exitedWith(client.stop(), 0));
}

TEST_F(ProgramUnderXvfb, SIGTERMDuringTheStartUpCheckEndsThroughTheShutdown) {
    // A product and build the service offers its mandatory version to: the start-up check
    // waits on the prompt.
    std::string config = apptest::readFile(dir.file("app/config.xml"));
    const std::string anchor = "<ProductName>Korvani</ProductName>\n";
    config.insert(config.find(anchor) + anchor.size(),
                  "    <ProductID>KVMAC001</ProductID>\n    <BuildNum>30000</BuildNum>\n");
    std::ofstream(dir.file("app/config.xml")) << config;
    kvtest::PeerProcess client({program}, dir.file("client.out"));
    ASSERT_TRUE(kvtest::waitFor(
        [&] {
            return clientLogs().find("UpgradeImpl::OnNeedUpdate (UPDATE_RESULT_MUSTUPDATE)") !=
                   std::string::npos;
        },
        seconds(20)))
        << apptest::readFile(dir.file("client.out")) << clientLogs();
    EXPECT_EQ(windows("Korvani 升级", true).size(), 1u);
    screenshot("startup_upgrade_prompt");
    EXPECT_EQ(clientLogs().find("ui change to welcome."), std::string::npos)
        << "the start-up waits for the check";

    fs::remove(dir.file("app/config.xml"));
    kill(client.pid(), SIGTERM);
    ASSERT_TRUE(kvtest::waitFor([&] { return !client.running(); }, seconds(15))) << clientLogs();
    // init gave up: the program ends with -1, through its shutdown.
    EXPECT_TRUE(exitedWith(client.stop(), 255));
    EXPECT_NE(clientLogs().find("korvaniapp deconstructor finish"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("app/config.xml")));
}

// The meeting server's record holds `count` payloads of message `id` received by `server`.
bool received(const joinpeer::MeetingServer& meeting, const std::string& server, int id, int count) {
    int n = 0;
    for (const joinpeer::ServerEvent& e : meeting.events())
        n += e.event == "recv" && e.server == server && e.id == id;
    return n >= count;
}

// The text of the last payload of message `id` that `server` received (empty when none came).
std::string lastText(const joinpeer::MeetingServer& meeting, const std::string& server, int id) {
    std::string text;
    for (const joinpeer::ServerEvent& e : meeting.events())
        if (e.event == "recv" && e.server == server && e.id == id) text = e.text;
    return text;
}

TEST_F(ProgramUnderXvfb, AWebLinkJoinsFromADatagramAndFromTheFirstArgument) {
    joinpeer::MeetingServer meeting;
    ASSERT_TRUE(meeting.ready());
    imtest::ImPeer im;
    ASSERT_TRUE(im.started()) << im.why();
    const std::string front = meeting.frontLink();
    const std::string frontPort = front.substr(front.rfind(':') + 1, front.find(';') - front.rfind(':') - 1);

    // The product and build the service offers an optional version to, the contact server, and
    // the meeting service's front server on its port.
    std::string config = apptest::readFile(dir.file("app/config.xml"));
    const std::string anchor = "<ProductName>Korvani</ProductName>\n";
    config.insert(config.find(anchor) + anchor.size(),
                  "    <ProductID>KVMAC001</ProductID>\n    <BuildNum>30901</BuildNum>\n");
    config.replace(config.find("127.0.0.1:9</ImServices>"), 11, "127.0.0.1:" + std::to_string(im.dataPort()));
    config += "<Root><Network><SetServerPort>1</SetServerPort><ServerPort>" + frontPort +
              "</ServerPort></Network></Root>\n";
    std::ofstream(dir.file("app/config.xml")) << config;
    // The database beside the program, its upgrade row set not to remind of the offered version.
    fs::create_directories(dir.file("app/database"));
    fs::copy_file(KV_BUILT_DATABASE, dir.file("app/database/korvani.db"));
    ASSERT_TRUE(
        exitedWith(runToEnd({kvtest::findProgram("sqlite3"), dir.file("app/database/korvani.db"),
                             "update upgrade set promptUpgrade = 1, LastNoPromptVersion = '3.9.1.30901'"},
                            dir.file("sqlite3.out")),
                   0))
        << apptest::readFile(dir.file("sqlite3.out"));

    // cmd=1;roomNum=12345678;nickname=Ann
    const std::string link = "korvani://www.korvani.com/Y21kPTE7cm9vbU51bT0xMjM0NTY3ODtuaWNrbmFtZT1Bbm4=";

    // Running: the welcome window after the check, then the link as a datagram. The meeting
    // window is ui/meeting's.
    auto first =
        std::make_unique<kvtest::PeerProcess>(std::vector<std::string>{program}, dir.file("first.out"));
    ASSERT_EQ(welcomeWindows(true).size(), 1u) << apptest::readFile(dir.file("first.out"));
    EXPECT_NE(clientLogs().find("UpgradeImpl::OnNeedUpdate (UPDATE_RESULT_ADVICEUPDATE)"), std::string::npos);
    ASSERT_TRUE(kvtest::waitFor([&] { return fs::exists(dir.file("home/.config/korvani/WebUrl.conf")); },
                                seconds(10)));
    const std::string sender = kvtest::sourceDir() + "/tests/peers/weblink_sender.py";
    EXPECT_TRUE(exitedWith(runToEnd({"/usr/bin/python3", sender, link}, dir.file("sender.out")), 0))
        << apptest::readFile(dir.file("sender.out"));
    const std::vector<std::string> shown = windows("会议", true);
    ASSERT_EQ(shown.size(), 1u) << clientLogs();
    ASSERT_TRUE(kvtest::waitFor([&] { return received(meeting, "room", 6501, 1); }, seconds(20)))
        << clientLogs();
    // The link's room number was looked up, and the room entered without an account under
    // the link's nickname.
    EXPECT_NE(lastText(meeting, "front", 30012).find("<LoginRoomId val=\"12345678\" />"), std::string::npos)
        << lastText(meeting, "front", 30012);
    const std::string unregisteredAnn = "<UserName val=\"Ann\" /><UserType val=\"0\" />";
    EXPECT_NE(lastText(meeting, "room", 6501).find(unregisteredAnn), std::string::npos)
        << lastText(meeting, "room", 6501);
    // The room is set up, and no box came up.
    const std::string joined = "MeetingImpl::OnActionResult  0 ";
    ASSERT_TRUE(kvtest::waitFor([&] { return clientLogs().find(joined) != std::string::npos; }, seconds(20)))
        << clientLogs();
    EXPECT_EQ(clientLogs().find("messagebox queued"), std::string::npos) << clientLogs();
    // The window takes clicks once its loading cover is gone.
    ASSERT_TRUE(kvtest::waitFor(
        [&] { return clientLogs().find("MeetingUI::stopLoading") != std::string::npos; }, seconds(20)))
        << clientLogs();
    screenshot("weblink_meeting");

    // Its close button (the first of the title bar's buttons) asks; Return answers OK; the room
    // is left and the welcome window comes back.
    runToEnd({"/usr/bin/xdotool", "mousemove", "--window", shown.front(), "16", "17", "click", "1"},
             dir.file("click.out"));
    std::vector<std::string> boxes;
    // The question comes up once the click has gone through the program's loop.
    kvtest::waitFor(
        [&] {
            boxes = windows("Korvani", true);
            return boxes.size() == 1;
        },
        seconds(10));
    ASSERT_EQ(boxes.size(), 1u) << clientLogs();
    screenshot("weblink_leave_question");
    runToEnd({"/usr/bin/xdotool", "windowfocus", boxes.front()}, dir.file("focus.out"));
    EXPECT_TRUE(exitedWith(runToEnd({"/usr/bin/xdotool", "key", "Return"}, dir.file("key.out")), 0));
    EXPECT_TRUE(kvtest::waitFor([&] { return received(meeting, "room", 6505, 1); }, seconds(20)))
        << clientLogs();
    EXPECT_EQ(welcomeWindows(true).size(), 1u) << clientLogs();
    kill(first->pid(), SIGTERM);
    ASSERT_TRUE(kvtest::waitFor([&] { return !first->running(); }, seconds(15)));
    EXPECT_TRUE(exitedWith(first->stop(), 0));
    first.reset();

    // Started with the link: the join runs after the start-up check, and the welcome page with
    // automatic login does not open.
    fs::remove_all(dir.file("app/log"));
    kvtest::PeerProcess second({program, link}, dir.file("second.out"));
    ASSERT_EQ(windows("会议", true).size(), 1u) << apptest::readFile(dir.file("second.out")) << clientLogs();
    ASSERT_TRUE(kvtest::waitFor([&] { return received(meeting, "room", 6501, 2); }, seconds(20)))
        << clientLogs();
    EXPECT_NE(lastText(meeting, "room", 6501).find(unregisteredAnn), std::string::npos)
        << lastText(meeting, "room", 6501);
    ASSERT_TRUE(kvtest::waitFor([&] { return clientLogs().find(joined) != std::string::npos; }, seconds(20)))
        << clientLogs();
    const std::string logs = clientLogs();
    const size_t checked = logs.find("UpgradeImpl::OnNeedUpdate (UPDATE_RESULT_ADVICEUPDATE)");
    const size_t requested = logs.find("MeetingProcess::slot_meetingJoinRequest");
    ASSERT_NE(checked, std::string::npos) << logs;
    ASSERT_NE(requested, std::string::npos) << logs;
    EXPECT_LT(checked, requested);
    EXPECT_EQ(logs.find("messagebox queued"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("ui change to welcome."), std::string::npos) << logs;
    EXPECT_TRUE(welcomeWindows(false).empty()) << logs;
    screenshot("weblink_first_argument");
    kill(second.pid(), SIGTERM);
    ASSERT_TRUE(kvtest::waitFor([&] { return !second.running(); }, seconds(15)));
    EXPECT_TRUE(exitedWith(second.stop(), 0)) << apptest::readFile(dir.file("second.out"));
}

}  // namespace
