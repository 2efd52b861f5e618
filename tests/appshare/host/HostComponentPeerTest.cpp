// The sharing host component over a real session to the sharing server of
// service/servers/vncmp_server.py: the login and its notifications, the stop with its two
// HostBye, and, through the server's RFB bridge, libvncclient reading an Xvfb desktop that
// the component captures, pixel for pixel against `xwd -root`.
#include <gtest/gtest.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "XwdRoot.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/support/HostComponent.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/SessionManagerRig.h"
#include "appshare/support/SharingServerProcess.h"
#include "platform/screen/X11DesktopShare.h"
#include "support/TestSupport.h"

namespace {

using std::chrono::milliseconds;

constexpr uint16_t kApp = 0x0603;
const _GUID kGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
// The same identifier as the server takes it: the first three fields with their low byte first,
// then the eight single bytes. So 0x01020304 becomes 04030201, 0x0506 becomes 0605, and 9 to 16
// become 09 to 10.
const char kGuidHex[] = "0403020106050807090a0b0c0d0e0f10";
// The servers below get these as the strings "77" and "4242", so a change here has to be made in
// their arguments too.
constexpr uint32_t kUser = 77, kCheck = 4242;

// The notify codes the component delivered, in order.
class Codes {
public:
    // The notification carries the address of this object, so it has to stay where it is until the
    // component that holds the notification is released.
    WBASE_NOTIFY notify() {
        return WBASELIB::MakeFunctionNotify(&Codes::Callback, 900, reinterpret_cast<uint64_t>(this));
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        codes_.clear();
    }
    // Hands out a copy made under the lock, so a test can poll and compare while further codes
    // arrive.
    std::vector<uint32_t> get() {
        std::lock_guard<std::mutex> g(m_);
        return codes_;
    }

private:
    // The fourth argument is the code that is kept. The user value leads back to the object given
    // in notify(), and anything but message 900 is ignored.
    static int Callback(uint32_t msgId, uint64_t, int64_t, uint32_t code, uint64_t user) {
        auto* self = reinterpret_cast<Codes*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        if (msgId == 900) self->codes_.push_back(code);
        return 1;
    }
    std::mutex m_;
    std::vector<uint32_t> codes_;
};

// A host component initialised on the session manager of the base fixture, with its codes
// collected. A test that needs another desktop or a fresh component calls TearDown() and SetUp()
// itself, so both must bear being run more than once.
class HostComponent : public kvtest::SessionManagerTest {
protected:
    void SetUp() override {
        kvtest::SessionManagerTest::SetUp();
        host = kvtest::createHostComponent(&services);
        ASSERT_NE(host, nullptr);
        notify = codes.notify();
        ASSERT_EQ(host->Initialize(sm, &notify), S_OK);
        // Every SetUp() puts the settings back to the defaults, so a test that rebuilds the
        // component changes them afterwards.
        VNCHost_GetDefaultConfig(&config);
    }
    void TearDown() override {
        // The component goes before the base fixture takes down the session manager it was
        // initialised with. The null check and the reset below let a test release it early without
        // a second release here.
        if (host) host->Release();
        host = nullptr;
        // The factory is static and would otherwise reach into the next test. As it is cleared
        // here, a test sets its own between TearDown() and SetUp().
        CVncHostMP::SetDesktopFactory(nullptr);
        kvtest::SessionManagerTest::TearDown();
    }
    CVncHostMP* component() { return static_cast<CVncHostMP*>(host); }

    IVncHostMP* host = nullptr;
    Codes codes;
    WBASE_NOTIFY notify{};
    VNCHostConfig config{};
};

TEST_F(HostComponent, ArgumentsAndStoredSettings) {
    const std::string link = "TCP:127.0.0.1:1";
    // 0x80004003 is E_POINTER. The settings and the link are left out in turn, and neither refused
    // call may leave the component started.
    EXPECT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, link.c_str(), nullptr), HRESULT(0x80004003));
    EXPECT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, nullptr, &config), HRESULT(0x80004003));
    EXPECT_FALSE(component()->IsStarted());
    EXPECT_EQ(host->SetConfig(nullptr), HRESULT(0x80004003));
    EXPECT_EQ(host->GetConfig(nullptr), HRESULT(0x80004003));

    VNCHostConfig got{};
    ASSERT_EQ(host->GetConfig(&got), S_OK);
    EXPECT_EQ(got.acceptKeyEvents + got.acceptPointerEvents + got.acceptCutText, 0);
    EXPECT_EQ(got.encoding, 8);
    // Edges are rounded down to multiples of 16 across and 8 down: 1001 becomes 992 and 701
    // becomes 696. Negative edges go down as well, not towards zero, so -5 becomes -16 and -3
    // becomes -8.
    struct Row {
        VNCRect in, out;
    } rows[] = {
        {{5, 5, 1001, 701}, {0, 0, 992, 696}},
        {{-5, -3, 17, 9}, {-16, -8, 16, 8}},
    };
    for (const Row& r : rows) {
        config.shareRect = r.in;
        ASSERT_EQ(host->SetConfig(&config), S_OK);
        ASSERT_EQ(host->GetConfig(&got), S_OK);
        EXPECT_EQ(got.shareRect.left, r.out.left);
        EXPECT_EQ(got.shareRect.top, r.out.top);
        EXPECT_EQ(got.shareRect.right, r.out.right);
        EXPECT_EQ(got.shareRect.bottom, r.out.bottom);
    }
}

TEST(HostShareRect, TheDisplayIsHalvedToFitAndMode3KeepsItsRectangle) {
    sessiontest::TestServices services(false);
    // A display is halved until it fits, then rounded to the 16 x 8 grid: 3840 is halved once to
    // 1920, 5120 twice to 1280, and 1366 is not halved but rounded to 1360. In mode 3 the stored
    // rectangle is only rounded: 100, 45, 410, 310 gives 96, 40, 400, 304.
    struct Row {
        int w, h;
        uint32_t mode;
        VNCRect want;
    } rows[] = {
        {3840, 2160, 0, {0, 0, 1920, 1080}}, {1366, 768, 0, {0, 0, 1360, 768}},
        {2560, 1440, 0, {0, 0, 1280, 720}},  {5120, 2880, 0, {0, 0, 1280, 720}},
        {3840, 2160, 3, {96, 40, 400, 304}},
    };
    for (const Row& r : rows) {
        // Set before the component is created, so that it gets the scripted display. The lambda
        // refers to the row of this pass, so each pass sets its own.
        CVncHostMP::SetDesktopFactory([&] {
            HostDesktopDevices d;
            d.source.reset(new platform::ScriptedDesktopSource(r.w, r.h));
            return d;
        });
        IVncHostMP* mp = kvtest::createHostComponent(&services);
        ASSERT_NE(mp, nullptr);
        VNCHostConfig c;
        VNCHost_GetDefaultConfig(&c);
        c.shareMode = r.mode;
        // Stored for every row, so the mode 0 rows also show that it has no influence there.
        c.shareRect = VNCRect{100, 45, 410, 310};
        mp->SetConfig(&c);
        // Needs neither Initialize() nor a session, only the desktop and the stored settings.
        const VNCRect got = static_cast<CVncHostMP*>(mp)->ComputeShareRect();
        EXPECT_EQ(got.right, r.want.right) << r.w;
        EXPECT_EQ(got.bottom, r.want.bottom) << r.w;
        EXPECT_EQ(got.left, r.want.left) << r.w;
        EXPECT_EQ(got.top, r.want.top) << r.w;
        mp->Release();
    }
    // This test has no fixture to clear the factory, and the lambda refers to rows that end with
    // the test.
    CVncHostMP::SetDesktopFactory(nullptr);
}

TEST_F(HostComponent, ARefusedLoginNotifiesCode2) {
    kvtest::SharingServerProcess server(
        {"--guid", kGuidHex, "--user", "77", "--check", "4242", "--host-result", "3"});
    ASSERT_FALSE(server.link().empty()) << server.output();
    // Starting succeeds even though the login will be refused; the refusal arrives later as a
    // code.
    ASSERT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, server.link().c_str(), &config), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return !codes.get().empty(); }, std::chrono::seconds(10)))
        << server.output();
    EXPECT_EQ(codes.get(), std::vector<uint32_t>{2});
    ASSERT_EQ(server.Events("hostreq").size(), 1u);
    // The identifiers did match, so the refusal comes from the result the server was told to give
    // and not from a wrong login.
    EXPECT_EQ(kvtest::jsonField(server.Events("hostreq")[0], "match"), "true");
    EXPECT_EQ(host->StopHost(), S_OK);
}

TEST_F(HostComponent, LoginThenStopSendsTwoByesAndNoNotification) {
    kvtest::SharingServerProcess server({"--guid", kGuidHex, "--user", "77", "--check", "4242", "--no-echo"});
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, server.link().c_str(), &config), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return !codes.get().empty(); }, std::chrono::seconds(10)))
        << server.output();
    EXPECT_EQ(codes.get(), std::vector<uint32_t>{1});
    // The connection spoke first: the version text as one chunk.
    ASSERT_TRUE(kvtest::waitFor([&] { return !server.Events("chunk").empty(); }, std::chrono::seconds(10)));
    // An RFB version message is always 12 bytes, as in "RFB 003.008" and its line feed.
    EXPECT_EQ(kvtest::jsonField(server.Events("chunk")[0], "len"), "12");
    EXPECT_EQ(host->StopHost(), S_OK);
    ASSERT_TRUE(
        kvtest::waitFor([&] { return server.Events("hostbye").size() >= 2; }, std::chrono::seconds(10)))
        << server.output();
    EXPECT_EQ(server.Events("hostbye").size(), 2u);
    // Still only the code of the login: a stop asked for by the host itself is not notified.
    EXPECT_EQ(codes.get(), std::vector<uint32_t>{1});
}

// What the server sends after accepting the login, and the codes that follow.
struct AfterLoginRow {
    const char* name;
    // Added to the arguments common to all rows.
    std::vector<std::string> args;
    // The whole list in order, beginning with the 1 of the accepted login.
    std::vector<uint32_t> codes;
    int versionChunks;  // RFB connections made (each speaks first with 12 bytes); -1: not looked at
};

TEST_F(HostComponent, WhatFollowsTheLogin) {
    const AfterLoginRow rows[] = {
        // A second HostRep notifies again but makes no second connection.
        {"twice", {"--host-rep-repeat", "2"}, {1, 1}, 1},
        // The session closes at once: whether the version still left is not looked at.
        {"bye", {"--after-login", "bye"}, {1, 3}, -1},
        // A client version that is no RFB closes the connection; the next message ends the
        // worker loop with code 4.
        {"junk", {"--after-login", "58595a2020202020202020200a,00"}, {1, 4}, 1},
    };
    for (const AfterLoginRow& row : rows) {
        // All rows run in one test, so each one replaces the component by hand. The collector is
        // not rebuilt with it and is cleared separately, once the old component is gone.
        TearDown();
        SetUp();
        codes.clear();
        std::vector<std::string> args = {"--guid", kGuidHex, "--user", "77", "--check", "4242", "--no-echo"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        kvtest::SharingServerProcess server(args);
        ASSERT_FALSE(server.link().empty()) << server.output();
        ASSERT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, server.link().c_str(), &config), S_OK);
        EXPECT_TRUE(
            kvtest::waitFor([&] { return codes.get().size() >= row.codes.size(); }, std::chrono::seconds(10)))
            << row.name << server.output();
        EXPECT_EQ(codes.get(), row.codes) << row.name;
        if (row.versionChunks >= 0) {
            // The result is not needed: if the chunks do not come, the comparison below fails and
            // names the row.
            kvtest::waitFor([&] { return server.Events("chunk").size() >= size_t(row.versionChunks); });
            EXPECT_EQ(server.Events("chunk").size(), size_t(row.versionChunks)) << row.name;
        }
        host->StopHost();
    }
}

// A pattern on an override-redirect window covering the display. With `fewColours` the dots
// take eight colours only, so that Tight sends palettes, which are lossless, and no JPEG.
void paint(Display* d, bool fewColours) {
    const int W = DisplayWidth(d, 0), H = DisplayHeight(d, 0);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x102030;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(W), unsigned(H), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    // Twelve bars side by side, each starting 17 pixels lower than the one before. The products
    // are cut to 24 bits to stay valid colours.
    for (int i = 0; i < 12; ++i) {
        XSetForeground(d, gc, 0x153F71u * unsigned(i + 1) & 0xFFFFFF);
        XFillRectangle(d, w, gc, i * W / 12, (i * 17) % (H / 2), unsigned(W / 12), unsigned(H / 2));
    }
    for (int y = H / 2; y < H; y += 5)
        for (int x = 0; x < W; x += 7) {
            const unsigned colour = unsigned(x * 131 + y * 71) & 0xFFFFFF;
            // For x = 7, y = 240 the sum is 17957, which leaves 5 when divided by 8, so the dot
            // gets 5 * 0x3F1F7F cut to 24 bits, 0x3B9D7B.
            XSetForeground(d, gc, fewColours ? 0x3F1F7Fu * (colour % 8) & 0xFFFFFF : colour);
            XFillRectangle(d, w, gc, x, y, 2, 1);
        }
    XFreeGC(d, gc);
    // The drawing has to be done in the server before another connection reads the screen.
    XSync(d, False);
}

class HostToLibVncClient : public HostComponent, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostToLibVncClient, LibVncClientReadsTheXvfbDesktop) {
    const std::string encoding = GetParam();
    kvtest::XvfbDisplay xvfb(640, 480);
    if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
    // The component goes before the display it reads, however the test ends.
    struct ReleaseFirst {
        // A reference to the fixture's member, so it releases whichever component is there at the
        // end, also one made by a later SetUp(), and the null it leaves keeps TearDown() from
        // releasing again.
        IVncHostMP*& host;
        ~ReleaseFirst() {
            if (host) host->Release();
            host = nullptr;
        }
    } releaseFirst{host};
    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    paint(d, encoding == "tight");
    int W = 0, H = 0;
    // The expected picture. Nothing is drawn after this, so every later capture has to equal it.
    const std::vector<uint32_t> root = kvtest::xwdRoot(xvfb.name(), W, H);
    if (root.empty()) GTEST_SKIP() << "no xwd";
    const std::string name = xvfb.name();
    // The component made in SetUp has the default desktop; this one shares the Xvfb display.
    TearDown();
    // The name is captured by value, so the factory does not depend on a local of this test.
    CVncHostMP::SetDesktopFactory([name] {
        HostDesktopDevices dev;
        dev.source.reset(new platform::X11DesktopSource(name));
        return dev;
    });
    SetUp();

    // The encoding numbers of the RFB protocol. A name not listed here falls through to 7, Tight.
    const int number = encoding == "raw" ? 0 : encoding == "hextile" ? 5 : encoding == "zrle" ? 16 : 7;
    kvtest::SharingServerProcess server({"--guid", kGuidHex, "--user", "77", "--check", "4242",
                                         "--rfb-client", "--rfb-encodings", std::to_string(number)});
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_NE(server.rfbPort(), 0);
    config.encoding = number;
    config.imageQuality = 3;
    ASSERT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, server.link().c_str(), &config), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return !codes.get().empty(); }, std::chrono::seconds(10)))
        << server.output();
    ASSERT_EQ(codes.get(), std::vector<uint32_t>{1});

    rfbEnableClientLogging = FALSE;
    rfbClient* client = rfbGetClient(8, 3, 4);
    // The library frees this string itself, so it has to be replaced by one from malloc, not by a
    // literal.
    std::free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = server.rfbPort();
    // The desktop's own format: 32 bits, red at 16, blue at 0.
    client->format.bitsPerPixel = 32;
    client->format.depth = 24;
    client->format.trueColour = TRUE;
    client->format.bigEndian = FALSE;
    client->format.redMax = client->format.greenMax = client->format.blueMax = 255;
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    client->appData.encodingsString = encoding.c_str();
    // On failure rfbInitClient has already freed the client, so it must not be released here. On
    // success it has also sent the first request for the whole desktop.
    if (!rfbInitClient(client, nullptr, nullptr))
        FAIL() << "libvncclient did not connect\n" << server.output();
    timeval tv{5, 0};
    setsockopt(client->sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    EXPECT_EQ(client->width, 640);
    EXPECT_EQ(client->height, 480);
    EXPECT_STREQ(client->desktopName, "VNC Server");

    // The callback is a plain function pointer and cannot capture, so the flag is static. The
    // encodings share it, hence the reset on the next line.
    static bool finished;
    finished = false;
    client->FinishedFrameBufferUpdate = [](rfbClient*) { finished = true; };
    for (int i = 0; i < 20 && !finished; i++) {
        if (WaitForMessage(client, 5000000) <= 0) break;
        if (!HandleRFBServerMessage(client)) break;
    }
    ASSERT_TRUE(finished) << server.output();
    // Settings from this thread while the worker serves further updates (TSan watches).
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(host->SetConfig(&config), S_OK);
        // An incremental request on a desktop that does not change may get no answer. A wait that
        // runs out is therefore no error; only a message that cannot be handled ends the loop.
        SendFramebufferUpdateRequest(client, 0, 0, 640, 480, TRUE);
        if (WaitForMessage(client, 2000000) > 0 && !HandleRFBServerMessage(client)) break;
    }
    const auto* fb = reinterpret_cast<const uint32_t*>(client->frameBuffer);
    // Counts differing pixels over the 24 colour bits, since the top byte carries no colour.
    int bad = 0;
    for (int i = 0; i < W * H; ++i)
        if ((fb[i] & 0xFFFFFF) != root[size_t(i)]) ++bad;
    EXPECT_EQ(bad, 0) << encoding;
    EXPECT_TRUE(server.Events("rfb_bad").empty());
    kvtest::releaseClient(client);
    host->StopHost();
    // Closing the connection destroys the painted window, so it stays open until the updates are
    // over.
    XCloseDisplay(d);
}

// Settings and the stop from this thread while the worker serves a libvncclient that keeps
// asking for whole updates from another (TSan watches the stored settings and the stop).
TEST_F(HostComponent, SettingsAndStopWhileUpdatesAreServed) {
    TearDown();
    CVncHostMP::SetDesktopFactory([] {
        HostDesktopDevices dev;
        dev.source.reset(new platform::ScriptedDesktopSource(320, 240, 0x00336699));
        return dev;
    });
    SetUp();
    kvtest::SharingServerProcess server(
        {"--guid", kGuidHex, "--user", "77", "--check", "4242", "--rfb-client", "--rfb-encodings", "0"});
    ASSERT_FALSE(server.link().empty()) << server.output();
    config.encoding = 0;
    config.imageQuality = 3;
    ASSERT_EQ(host->StartHost(kGuid, kUser, kCheck, kApp, server.link().c_str(), &config), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return !codes.get().empty(); }, std::chrono::seconds(10)))
        << server.output();

    rfbEnableClientLogging = FALSE;
    rfbClient* client = rfbGetClient(8, 3, 4);
    std::free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = server.rfbPort();
    client->appData.encodingsString = "raw";
    if (!rfbInitClient(client, nullptr, nullptr))
        FAIL() << "libvncclient did not connect\n" << server.output();
    // Static for the callback, as above, and atomic because the viewer thread counts while this
    // thread reads.
    static std::atomic<int> updates;
    updates = 0;
    client->FinishedFrameBufferUpdate = [](rfbClient*) { updates++; };
    std::atomic<bool> stop{false};
    // Until the join below only EXPECT is used: an ASSERT that returned early would destroy a
    // running thread and end the program.
    std::thread viewer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop && std::chrono::steady_clock::now() < until) {
            // Not incremental, so the worker has a whole picture to send each time although the
            // desktop never changes.
            if (!SendFramebufferUpdateRequest(client, 0, 0, 320, 240, FALSE)) break;
            // A wait of 200 ms at most, so that the loop looks at the stop flag and the time limit
            // regularly.
            const int ready = WaitForMessage(client, 200000);
            if (ready < 0 || (ready > 0 && !HandleRFBServerMessage(client))) break;
        }
    });
    EXPECT_TRUE(kvtest::waitFor([&] { return updates >= 3; }, std::chrono::seconds(10))) << server.output();
    for (int i = 0; i < 20; i++) {
        // Alternates between 2 and 3, so each call really changes the stored settings.
        config.imageQuality = 2 + i % 2;
        EXPECT_EQ(host->SetConfig(&config), S_OK);
    }
    // Lets one more update through after the changes, so the stop also falls while the viewer is
    // being served.
    const int before = updates;
    kvtest::waitFor([&] { return updates > before; }, std::chrono::seconds(5));
    EXPECT_EQ(host->StopHost(), S_OK);
    stop = true;
    // The thread uses the client, so it has to end before the client is released.
    viewer.join();
    EXPECT_EQ(codes.get(), std::vector<uint32_t>{1});
    kvtest::releaseClient(client);
}

// The encoding names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, HostToLibVncClient, testing::Values("raw", "hextile", "zrle", "tight"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
