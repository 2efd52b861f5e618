// Two whiteboard components in two processes (wb_board_host) on an Xvfb display of their own,
// with Qt's xcb platform, kept in step through service/servers/whiteboard_server.py: a board opened
// and a stroke drawn with synthesized mouse events at one show at the other, and ImageMagick's
// grabs of the two windows (import -window) agree within an RMSE of 2 %; a drag of the board
// at one scrolls the other with one message; two strokes drawn at the same moment both stay,
// at both, at the server and at a participant who comes later. The grabs are kept under
// build/screenshots/whiteboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "XvfbDisplay.h"
#include "support/LoopbackControl.h"
#include "support/TestSupport.h"
#include "whiteboard/sync/peer/WBPeerRig.h"

namespace {

using std::chrono::seconds;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program to its end (bounded); what it wrote to its standard output and error.
std::string RunTool(std::vector<std::string> argv, const std::string& output) {
    kvtest::PeerProcess p(std::move(argv), output);
    if (!p.started() || !p.waitExit(seconds(30))) return "";
    return ReadAll(output);
}

// The hosts' scroll window: waiting a few out is short. A host that drags takes a longer one,
// which a drag fits in under the thread sanitizer on a loaded machine (ten moves, each painted).
constexpr int kScrollWindowMs = 250;
constexpr int kDragWindowMs = 2000;

// One wb_board_host and its control connection.
class Host {
public:
    Host(const kvtest::TempDir& dir, const std::string& name, const std::string& link,
         const std::string& geometry, uint32_t user = 1001, int scrollWindowMs = kScrollWindowMs)
        : ready_(dir.file(name + ".ready")) {
        process_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{KV_WB_HOST, "--link", link, "--check", "1", "--ready", ready_,
                                     "--window", geometry, "--user", std::to_string(user),
                                     "--scroll-window-ms", std::to_string(scrollWindowMs)},
            dir.file(name + ".out"));
        if (!kvtest::waitFor([&] { return std::ifstream(ready_).good() || !process_->running(); },
                             seconds(20)))
            return;
        uint16_t port = 0;
        std::ifstream(ready_) >> port;
        if (port) fd_ = kvtest::connectLoopback(port);
    }
    ~Host() {
        if (fd_ >= 0) {
            Ask("quit");
            process_->waitExit(seconds(5));
            close(fd_);
        }
    }
    bool ready() const { return fd_ >= 0; }
    std::string Ask(const std::string& command) { return kvtest::controlLine(fd_, command); }
    // Asks until the answer is `expected` (bounded).
    bool AskUntil(const std::string& command, const std::string& expected) {
        return kvtest::waitFor([&] { return Ask(command) == expected; }, seconds(15),
                               std::chrono::milliseconds(20));
    }

private:
    std::string ready_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    int fd_ = -1;
};

class TwoHostsTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"import", "compare", "convert"})
            if (kvtest::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        xvfb = std::make_unique<kvtest::XvfbDisplay>(1680, 700);
        if (!xvfb->ready()) GTEST_SKIP() << "no Xvfb display";
        ASSERT_TRUE(server.ready());
        std::filesystem::create_directories(dir.file("home/Documents"));
        setenv("DISPLAY", xvfb->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        setenv("HOME", dir.file("home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    // ImageMagick's grab of a host's window into build/screenshots/whiteboard/<name>.png.
    std::string Grab(Host& host, const std::string& name) {
        const std::string shots = kvtest::sourceDir() + "/build/screenshots/whiteboard";
        std::filesystem::create_directories(shots);
        const std::string path = shots + "/" + name + ".png";
        std::filesystem::remove(path);
        RunTool({kvtest::findProgram("import"), "-window", host.Ask("winid"), path}, dir.file("import.out"));
        return path;
    }

    // How far two grabs are apart, as a fraction of the range; 1 when they cannot be compared.
    double Rmse(const std::string& a, const std::string& b) {
        // "compare -metric RMSE" prints the error and, in brackets, its fraction of the range.
        const std::string metric = RunTool({kvtest::findProgram("compare"), "-metric", "RMSE", a, b, "null:"},
                                           dir.file("compare.out"));
        const size_t open = metric.find('(');
        if (open == std::string::npos) {
            ADD_FAILURE() << metric;
            return 1;
        }
        return std::atof(metric.c_str() + open + 1);
    }

    kvtest::TempDir dir;
    std::unique_ptr<kvtest::XvfbDisplay> xvfb;
    wbpeer::WBServer server;
};

TEST_F(TwoHostsTest, AStrokeAtOneShowsAtTheOther) {
    Host a(dir, "a", server.link(), "0,0,820,640");
    Host b(dir, "b", server.link(), "840,0,820,640");
    ASSERT_TRUE(a.ready()) << ReadAll(dir.file("a.out"));
    ASSERT_TRUE(b.ready()) << ReadAll(dir.file("b.out"));
    ASSERT_TRUE(a.AskUntil("status", "5"));
    ASSERT_TRUE(b.AskUntil("status", "5"));

    ASSERT_NE(a.Ask("open"), "0");
    ASSERT_TRUE(b.AskUntil("boards", "1"));
    ASSERT_EQ(a.Ask("stroke 100 100 500 300"), "ok");
    EXPECT_EQ(a.Ask("strokes"), "1");
    ASSERT_TRUE(b.AskUntil("strokes", "1"));

    ASSERT_EQ(a.Ask("paint"), "ok");
    ASSERT_EQ(b.Ask("paint"), "ok");
    const std::string grabA = Grab(a, "two-hosts-a");
    const std::string grabB = Grab(b, "two-hosts-b");
    ASSERT_TRUE(std::filesystem::exists(grabA));
    ASSERT_TRUE(std::filesystem::exists(grabB));
    EXPECT_EQ(RunTool({kvtest::findProgram("identify"), "-format", "%w %h", grabB}, dir.file("identify.out")),
              "820 640");

    EXPECT_LE(Rmse(grabA, grabB), 0.02);

    // The stroke is drawn at B: red (the hosts draw in 0x000000FF) halfway along it.
    std::istringstream origin(b.Ask("origin"));
    int x = 0, y = 0;
    ASSERT_TRUE(origin >> x >> y);
    const std::string pixel =
        RunTool({kvtest::findProgram("convert"), grabB, "-crop",
                 "1x1+" + std::to_string(x + 300) + "+" + std::to_string(y + 200), "+repage", "txt:-"},
                dir.file("pixel.out"));
    EXPECT_NE(pixel.find("#FF0000"), std::string::npos) << pixel;
}

// The scroll messages the server has received so far.
size_t ScrollMessages(const wbpeer::WBServer& server) {
    size_t n = 0;
    for (const wbpeer::ServerEvent& e : server.received(0x1506))
        if (e.path.size() > 7 && e.path.compare(e.path.size() - 7, 7, "/Scroll") == 0) ++n;
    return n;
}

TEST_F(TwoHostsTest, ADragAtOneScrollsBothWithOneMessage) {
    Host a(dir, "a", server.link(), "0,0,820,640", 1001, kDragWindowMs);
    Host b(dir, "b", server.link(), "840,0,820,640");
    ASSERT_TRUE(a.ready()) << ReadAll(dir.file("a.out"));
    ASSERT_TRUE(b.ready()) << ReadAll(dir.file("b.out"));
    ASSERT_TRUE(a.AskUntil("status", "5"));
    ASSERT_TRUE(b.AskUntil("status", "5"));
    ASSERT_NE(a.Ask("open"), "0");
    ASSERT_TRUE(b.AskUntil("boards", "1"));
    // A stroke low on the page, which the drag brings up into view.
    ASSERT_EQ(a.Ask("stroke 100 540 600 600"), "ok");
    ASSERT_TRUE(b.AskUntil("strokes", "1"));
    const std::string top = a.Ask("scroll");
    ASSERT_EQ(top.substr(0, 4), "0 0 ") << top;
    ASSERT_TRUE(b.AskUntil("scroll", top));
    const size_t before = ScrollMessages(server);

    // Both have full rights (the hosts set 0xFFFF): each would send what it scrolls. The drag
    // pulls the page up by some 250 pixels, well within one scroll window, to a position
    // inside the range (where the other's pixel is not given by the range's end).
    ASSERT_EQ(a.Ask("tool 19"), "ok");
    ASSERT_EQ(a.Ask("stroke 400 450 400 200"), "ok");
    const std::string dragged = a.Ask("scroll");
    int h = 0, v = 0, hmax = 0, vmax = 0;
    std::istringstream(dragged) >> h >> v >> hmax >> vmax;
    ASSERT_GT(v, 0) << dragged;
    ASSERT_LT(v, vmax) << dragged;
    ASSERT_TRUE(b.AskUntil("scroll", dragged)) << b.Ask("scroll") << " at B, " << dragged << " at A";
    // A's one message came before B could apply it. Three of B's windows: a position B sent
    // back would have come by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kScrollWindowMs));
    EXPECT_EQ(ScrollMessages(server) - before, 1u);
    EXPECT_EQ(a.Ask("scroll"), dragged);
    EXPECT_EQ(b.Ask("scroll"), dragged);

    ASSERT_EQ(a.Ask("paint"), "ok");
    ASSERT_EQ(b.Ask("paint"), "ok");
    EXPECT_LE(Rmse(Grab(a, "drag-scroll-a"), Grab(b, "drag-scroll-b")), 0.02);
}

// "ID:X,Y" of every stroke, their ids only.
std::set<std::string> Ids(const std::string& objects) {
    std::set<std::string> ids;
    std::istringstream in(objects);
    std::string object;
    while (in >> object) ids.insert(object.substr(0, object.find(':')));
    return ids;
}

TEST_F(TwoHostsTest, TwoStrokesDrawnAtOnceBothStayEverywhere) {
    Host a(dir, "a", server.link(), "0,0,820,640", 1001);
    Host b(dir, "b", server.link(), "840,0,820,640", 1002);
    ASSERT_TRUE(a.ready()) << ReadAll(dir.file("a.out"));
    ASSERT_TRUE(b.ready()) << ReadAll(dir.file("b.out"));
    ASSERT_TRUE(a.AskUntil("status", "5"));
    ASSERT_TRUE(b.AskUntil("status", "5"));
    ASSERT_NE(a.Ask("open"), "0");
    ASSERT_TRUE(b.AskUntil("boards", "1"));

    // The strokes cross on the way: each is drawn before the other's arrives.
    ASSERT_NE(server.control("{\"hold\": true}").find("true"), std::string::npos);
    ASSERT_EQ(a.Ask("stroke 100 100 500 300"), "ok");
    ASSERT_EQ(b.Ask("stroke 100 400 500 600"), "ok");
    auto strokesIn = [&] {
        size_t n = 0;
        for (const wbpeer::ServerEvent& e : server.received(0x1505))
            if (e.path.find("/Page Id=1") != std::string::npos) ++n;
        return n;
    };
    ASSERT_TRUE(kvtest::waitFor([&] { return strokesIn() == 2; }, seconds(10)));
    ASSERT_NE(server.control("{\"hold\": false}").find("\"released\": 2"), std::string::npos);

    ASSERT_TRUE(a.AskUntil("strokes", "2")) << a.Ask("objects");
    ASSERT_TRUE(b.AskUntil("strokes", "2")) << b.Ask("objects");
    EXPECT_EQ(Ids(a.Ask("objects")).size(), 2u) << a.Ask("objects");
    EXPECT_EQ(Ids(a.Ask("objects")), Ids(b.Ask("objects")));
    // The server's document keeps both, and so a participant who comes later sees both.
    const std::string summary = server.summary(wbpeer::Login().document);
    size_t objects = 0;
    for (size_t at = summary.find("obj "); at != std::string::npos; at = summary.find("obj ", at + 1))
        ++objects;
    EXPECT_EQ(objects, 2u) << summary;
    Host c(dir, "c", server.link(), "0,660,410,320", 1003);
    ASSERT_TRUE(c.ready()) << ReadAll(dir.file("c.out"));
    ASSERT_TRUE(c.AskUntil("strokes", "2")) << c.Ask("objects");

    ASSERT_EQ(a.Ask("paint"), "ok");
    ASSERT_EQ(b.Ask("paint"), "ok");
    Grab(a, "two-strokes-a");
    Grab(b, "two-strokes-b");

    // A erases its own stroke: everywhere B's stays, the one that begins at (100, 400).
    ASSERT_EQ(a.Ask("tool 2"), "ok");
    ASSERT_EQ(a.Ask("stroke 300 200 300 200"), "ok");
    for (Host* host : {&a, &b, &c}) {
        ASSERT_TRUE(host->AskUntil("strokes", "1"));
        const std::string left = host->Ask("objects");
        EXPECT_NE(left.find(":100,400"), std::string::npos) << left;
    }
}

}  // namespace
