// The program itself on an Xvfb display of its own (1920 x 1080), its config.xml in a
// temporary application folder pointing at service/servers/soap_service.py serving a room set and
// at service/servers/im_server.py, its home a temporary one: the sign-in is typed with xdotool,
// the main window appears at its place, the Meetings button is clicked and the meeting list
// is kept as a screenshot taken with ImageMagick's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "AppTestSupport.h"
#include "XvfbDisplay.h"
#include "im/ImPeer.h"
#include "support/TestSupport.h"
#include "webservice/SpynePeer.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const char kAccount[] = "anna@example.org";
const char kPassword[] = "pw-2";

int runToEnd(std::vector<std::string> argv, const std::string& output, seconds limit = seconds(20)) {
    kvtest::PeerProcess p(std::move(argv), output);
    if (!p.started()) return -1;
    if (!kvtest::waitFor([&] { return !p.running(); }, limit)) return -1;
    return p.stop();
}

bool exitedWith(int status, int code) {
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// 18 rooms: page 1 of 15 and a second page; the third one's subject is cut in the row.
std::string roomSet() {
    std::ostringstream json;
    json << "{\"rooms\": [";
    for (int i = 0; i < 18; ++i) {
        if (i) json << ", ";
        const std::string name = i == 2 ? "Quarterly planning review with the regional partners"
                                        : "Team meeting " + std::to_string(i + 1);
        json << "{\"roomId\": " << 2000 + i << ", \"loginRoomNo\": " << 880001 + i << ", \"roomName\": \""
             << name << "\", \"status\": \"0\", \"hopeStartTime\": \"2024-03-0" << 1 + i % 9
             << " 09:00:00\", \"hopeEndTime\": \"2024-03-0" << 1 + i % 9
             << " 10:30:00\", \"attendUserCount\": " << i % 5 << "}";
    }
    json << "]}";
    return json.str();
}

class MainProgramUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool", "import"}) {
            if (kvtest::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
        }
        std::ofstream(dir.file("rooms.json")) << roomSet();
        peer = std::make_unique<kvtest::SpynePeer>(std::string("{\"accounts\": {\"") + kAccount + "\": \"" +
                                                   kPassword + "\"}, \"roomsFile\": \"" +
                                                   dir.file("rooms.json") + "\"}");
        ASSERT_TRUE(peer->ready()) << peer->log();
        ASSERT_TRUE(im.started()) << im.why();
        xvfb = std::make_unique<kvtest::XvfbDisplay>(1920, 1080);
        if (!xvfb->ready()) GTEST_SKIP() << "Xvfb did not start";

        fs::create_directories(dir.file("app"));
        fs::create_directories(dir.file("home"));
        fs::create_directories(dir.file("run"));
        fs::permissions(dir.file("run"), fs::perms::owner_all);
        program = dir.file("app/Korvani");
        std::error_code linked;
        fs::create_hard_link(KV_KORVANI_PROGRAM, program, linked);
        if (linked) fs::copy_file(KV_KORVANI_PROGRAM, program);
        // The translations beside the program: the window shows its English texts.
        fs::copy(KV_LANGUAGES_DIR, dir.file("app/languages"), fs::copy_options::recursive);
        std::ofstream(dir.file("app/config.xml"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n    <ProductName>Korvani</ProductName>\n"
               "    <DefaultServerList>\n        <Server>127.0.0.1</Server>\n        <WebServices>"
            << peer->endpoint()
            << "</WebServices>\n"
               // Nothing listens for the device client: it starts and fails quietly.
               "        <T5Services>127.0.0.1:9</T5Services>\n        <ImServices>127.0.0.1:"
            << im.dataPort()
            << "</ImServices>\n"
               "    </DefaultServerList>\n</root>\n"
               // The welcome window opens on its sign-in page.
               "<Root>\n    <UI>\n        <StartPage>1</StartPage>\n    </UI>\n</Root>\n";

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

    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        const std::string out = dir.file("xdotool.out");
        runToEnd(args, out);
        return apptest::readFile(out);
    }

    // The program's visible windows of this size, each with the position xdotool reports;
    // waits (bounded) for one.
    struct Window {
        std::string id;
        int x = 0, y = 0;
    };
    std::vector<Window> windowsSized(int width, int height) {
        std::vector<Window> found;
        kvtest::waitFor(
            [&] {
                found.clear();
                std::istringstream lines(xdotool({"search", "--onlyvisible", "--classname", "^Korvani$"}));
                for (std::string id; std::getline(lines, id);) {
                    if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
                    const std::string shell = xdotool({"getwindowgeometry", "--shell", id});
                    if (shell.find("WIDTH=" + std::to_string(width) + "\n") == std::string::npos ||
                        shell.find("HEIGHT=" + std::to_string(height) + "\n") == std::string::npos)
                        continue;
                    Window w;
                    w.id = id;
                    std::istringstream vars(shell);
                    for (std::string var; std::getline(vars, var);) {
                        if (var.rfind("X=", 0) == 0) w.x = std::stoi(var.substr(2));
                        if (var.rfind("Y=", 0) == 0) w.y = std::stoi(var.substr(2));
                    }
                    found.push_back(w);
                }
                return !found.empty();
            },
            seconds(20));
        return found;
    }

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

    int callsOf(const std::string& operation) {
        int n = 0;
        for (const std::string& line : peer->journal())
            if (line.rfind(operation + "\t", 0) == 0 || line == operation) ++n;
        return n;
    }

    kvtest::TempDir dir;
    std::unique_ptr<kvtest::SpynePeer> peer;
    imtest::ImPeer im;
    std::unique_ptr<kvtest::XvfbDisplay> xvfb;
    std::string program;
};

TEST_F(MainProgramUnderXvfb, TheTypedSignInOpensTheMainWindowWithTheMeetingList) {
    kvtest::PeerProcess korvani({program}, dir.file("korvani.out"));
    const std::vector<Window> welcome = windowsSized(521, 301);
    ASSERT_EQ(welcome.size(), 1u) << apptest::readFile(dir.file("korvani.out"));
    ASSERT_TRUE(kvtest::waitFor(
        [&] { return clientLogs().find("ui change to welcome.") != std::string::npos; }, seconds(10)));

    // The sign-in page has the account field focused: the account, Tab, the password, Return.
    xdotool({"windowfocus", "--sync", welcome[0].id});
    xdotool({"type", "--delay", "20", kAccount});
    xdotool({"key", "Tab"});
    xdotool({"type", "--delay", "20", kPassword});
    xdotool({"key", "Return"});

    const std::vector<Window> main = windowsSized(352, 682);
    ASSERT_EQ(main.size(), 1u) << clientLogs() << peer->log();
    EXPECT_EQ(main[0].x, 1538);
    EXPECT_EQ(main[0].y, 140);
    EXPECT_EQ(callsOf("loginUser"), 1);
    ASSERT_TRUE(kvtest::waitFor([&] { return callsOf("getRoominfo") == 1; }, seconds(10))) << peer->log();

    // The Meetings button of the bottom bar.
    xdotool({"mousemove", "--sync", std::to_string(main[0].x + 137), std::to_string(main[0].y + 651)});
    xdotool({"click", "1"});
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(800));

    const std::string shots = kvtest::sourceDir() + "/build/screenshots/ui/main";
    fs::create_directories(shots);
    const std::string shot = shots + "/program_meeting_list.png";
    fs::remove(shot);
    EXPECT_TRUE(exitedWith(runToEnd({"/usr/bin/import", "-window", "root", shot}, dir.file("import.out")), 0))
        << apptest::readFile(dir.file("import.out"));
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 0u);
    // Only the first page was asked for: the list was not scrolled.
    EXPECT_EQ(callsOf("getRoominfo"), 1);

    kill(korvani.pid(), SIGTERM);
    ASSERT_TRUE(kvtest::waitFor([&] { return !korvani.running(); }, seconds(15)));
    EXPECT_TRUE(exitedWith(korvani.stop(), 0)) << apptest::readFile(dir.file("korvani.out"));
}

}  // namespace
