// Two whiteboard components in two processes (wb_board_host) on an Xvfb display of their own,
// with Qt's xcb platform, kept in step through tests/peers/whiteboard_server.py: a board opened
// and a stroke drawn with synthesized mouse events at one show at the other, and ImageMagick's
// grabs of the two windows (import -window) agree within an RMSE of 2 %. The grabs are kept
// under build/screenshots/whiteboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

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

// One wb_board_host and its control connection.
class Host {
public:
    Host(const kvtest::TempDir& dir, const std::string& name, const std::string& link, const std::string& geometry)
        : ready_(dir.file(name + ".ready")) {
        process_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{KV_WB_HOST, "--link", link, "--check", "1", "--ready", ready_, "--window",
                                     geometry},
            dir.file(name + ".out"));
        if (!kvtest::waitFor([&] { return std::ifstream(ready_).good() || !process_->running(); }, seconds(20)))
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
        return kvtest::waitFor([&] { return Ask(command) == expected; }, seconds(15), std::chrono::milliseconds(20));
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
    EXPECT_EQ(RunTool({kvtest::findProgram("identify"), "-format", "%w %h", grabB}, dir.file("identify.out")), "820 640");

    // "compare -metric RMSE" prints the error and, in brackets, its fraction of the range.
    const std::string metric = RunTool({kvtest::findProgram("compare"), "-metric", "RMSE", grabA, grabB, "null:"},
                                   dir.file("compare.out"));
    const size_t open = metric.find('(');
    ASSERT_NE(open, std::string::npos) << metric;
    const double rmse = std::atof(metric.c_str() + open + 1);
    EXPECT_LE(rmse, 0.02) << metric;

    // The stroke is drawn at B: red (the hosts draw in 0x000000FF) halfway along it.
    std::istringstream origin(b.Ask("origin"));
    int x = 0, y = 0;
    ASSERT_TRUE(origin >> x >> y);
    const std::string pixel = RunTool({kvtest::findProgram("convert"), grabB, "-crop",
                                   "1x1+" + std::to_string(x + 300) + "+" + std::to_string(y + 200), "+repage", "txt:-"},
                                  dir.file("pixel.out"));
    EXPECT_NE(pixel.find("#FF0000"), std::string::npos) << pixel;
}

}  // namespace
