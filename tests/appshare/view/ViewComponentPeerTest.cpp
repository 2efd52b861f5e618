// The viewer component over a real session to the sharing server of
// service/servers/vncmp_server.py: the login and its notifications and the stop with its two
// ViewBye; through the server's RFB bridge, a libvncserver program's fixed framebuffer shown
// pixel for pixel; and, with the server relaying between a sharing host component on an Xvfb
// display and the viewer, the viewer's frame against `xwd -root` for every encoding and a
// share-rectangle change reaching the viewer as a new picture size.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "XvfbDisplay.h"
#include "XwdRoot.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/support/HostComponent.h"
#include "appshare/support/SessionManagerRig.h"
#include "appshare/support/SharingServerProcess.h"
#include "appshare/view/VncViewMP.h"
#include "av/video/WVideo.h"
#include "platform/qt/ScreenViewSurface.h"
#include "platform/screen/X11DesktopShare.h"
#include "support/TestSupport.h"

namespace {

using std::chrono::seconds;

constexpr uint16_t kApp = 0x0603;
const _GUID kGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
// The bytes of kGuid as they lie in little-endian memory: the first three fields are swapped, the
// last eight are not. 0x01020304 becomes 04030201, 0x0506 becomes 0605, 0x0708 becomes 0807.
// Change both constants together.
const char kGuidHex[] = "0403020106050807090a0b0c0d0e0f10";
// The viewer and host calls and the server's arguments use the same values, so the server can
// match a login against what it was told to expect.
constexpr uint32_t kLocal = 77, kRemote = 78, kCheck = 4242;

// The notifications a component delivered, in order: (code, wParam, lParam).
class Codes {
public:
    using Entry = std::tuple<uint32_t, uint64_t, int64_t>;
    // The raw `this` travels as the user value, so a Codes object must outlive the component that
    // holds its notification. 901 is the message id that Callback expects back.
    WBASE_NOTIFY notify() {
        return WBASELIB::MakeFunctionNotify(&Codes::Callback, 901, reinterpret_cast<uint64_t>(this));
    }
    // Copies under the lock, so a test can poll while notifications are still being appended.
    std::vector<uint32_t> codes() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<uint32_t> out;
        for (const Entry& e : entries_) out.push_back(std::get<0>(e));
        return out;
    }
    std::vector<Entry> entries() {
        std::lock_guard<std::mutex> g(m_);
        return entries_;
    }

private:
    // Static, because the notification takes a plain function; the object comes back through
    // `user`. Entries with another message id are dropped but still answered with 1.
    static int Callback(uint32_t msgId, uint64_t w, int64_t l, uint32_t code, uint64_t user) {
        auto* self = reinterpret_cast<Codes*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        if (msgId == 901) self->entries_.emplace_back(code, w, l);
        return 1;
    }
    std::mutex m_;
    std::vector<Entry> entries_;
};

// Returns the component with the one reference that the interface query took, which the caller
// must release, or null when creation or the query fails.
IVncViewMP* createViewComponent(IComponentFactory* factory) {
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = CVncViewMP::CreateInstance(nullptr, factory, &hr);
    if (!object) return nullptr;
    // A temporary reference held across the query. Releasing it afterwards leaves the query's own
    // reference, or frees the object if the query failed.
    object->NonDelegatingAddRef();
    void* out = nullptr;
    const HRESULT found = object->NonDelegatingQueryInterface(IID_IVncViewMP, &out);
    object->NonDelegatingRelease();
    return found == S_OK ? static_cast<IVncViewMP*>(static_cast<IUnknown*>(out)) : nullptr;
}

std::vector<std::string> loginArgs() {
    return {"--guid",        kGuidHex,
            "--user",        std::to_string(kLocal),
            "--remote-user", std::to_string(kRemote),
            "--check",       std::to_string(kCheck)};
}

class ViewComponentPeer : public kvtest::SessionManagerTest {
protected:
    // The base runs first because `services` and `sm` come from it. A failed assertion here skips
    // the test body, but gtest still calls TearDown, hence its null check.
    void SetUp() override {
        kvtest::SessionManagerTest::SetUp();
        view = createViewComponent(&services);
        ASSERT_NE(view, nullptr);
        notify = viewCodes.notify();
        ASSERT_EQ(view->Initialize(sm, &notify), S_OK);
        VNCClient_GetDefaultConfig(&config);
        config.parentView = &parent;
    }
    // The view goes before the base tears down the session manager that it was initialised with.
    void TearDown() override {
        if (view) view->Release();
        view = nullptr;
        kvtest::SessionManagerTest::TearDown();
    }
    HRESULT startView(const std::string& link) {
        return view->StartView(kGuid, kLocal, kRemote, kCheck, kApp, link.c_str(), &config);
    }
    // The viewer's last frame, as 0x00RRGGBB; empty before one was drawn.
    std::vector<uint32_t> frame(int* w, int* h) {
        // With no surface yet, the result is empty and *w and *h are left as they were, so callers
        // initialise them.
        auto* surface = platform::SyntheticScreenViewSurface::lastCreated();
        if (!surface) return {};
        const std::vector<uint8_t> bytes = surface->lastFrame(w, h);
        // Four bytes a pixel, blue first: 30 20 10 00 in memory becomes 0x00102030. The fourth
        // byte is ignored, so frames compare equal to references built in the same form.
        std::vector<uint32_t> px(bytes.size() / 4);
        for (size_t i = 0; i < px.size(); i++)
            px[i] = uint32_t(bytes[i * 4 + 2]) << 16 | uint32_t(bytes[i * 4 + 1]) << 8 | bytes[i * 4];
        return px;
    }

    platform::SyntheticScreenParent parent{800, 600};
    IVncViewMP* view = nullptr;
    Codes viewCodes;
    WBASE_NOTIFY notify{};
    VNCViewConfig config{};
};

TEST_F(ViewComponentPeer, ARepeatedAcceptanceMakesOneConnection) {
    std::vector<std::string> args = loginArgs();
    // Two ViewRep, then the sharer's version as a chunk: one connection answers it once.
    for (const char* a :
         {"--view-rep-repeat", "2", "--after-view-login", "524642203030332e3030380a", "--no-echo"})
        args.push_back(a);
    kvtest::SharingServerProcess server(args);
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_EQ(startView(server.link()), S_OK);
    // Each of the two acceptances notifies code 1, even though only the first leads to a
    // connection.
    ASSERT_TRUE(kvtest::waitFor([&] { return viewCodes.codes().size() >= 2; }, seconds(10)))
        << server.output();
    EXPECT_EQ(viewCodes.codes(), (std::vector<uint32_t>{1, 1}));
    ASSERT_TRUE(kvtest::waitFor([&] { return !server.Events("chunk").empty(); }, seconds(10)));
    // The result is ignored on purpose: running into the timeout is the good case. The wait gives
    // a second connection 300 ms to show itself by a second answer before the count is checked.
    kvtest::waitFor([&] { return server.Events("chunk").size() > 1; }, std::chrono::milliseconds(300));
    ASSERT_EQ(server.Events("chunk").size(), 1u);
    // An RFB version message is 12 bytes long, so this chunk is the viewer's answer to the
    // sharer's version.
    EXPECT_EQ(kvtest::jsonField(server.Events("chunk")[0], "len"), "12");
    EXPECT_EQ(kvtest::jsonField(server.Events("viewreq")[0], "match"), "true");
}

TEST_F(ViewComponentPeer, ARefusedLoginNotifiesCode2AndTheStopSaysNoBye) {
    std::vector<std::string> args = loginArgs();
    args.insert(args.end(), {"--view-result", "3"});
    kvtest::SharingServerProcess server(args);
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_EQ(startView(server.link()), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return !viewCodes.codes().empty(); }, seconds(10))) << server.output();
    EXPECT_EQ(viewCodes.codes(), std::vector<uint32_t>{2});
    EXPECT_EQ(view->StopView(), S_OK);
    // Another wait that should time out; it gives a wrongly sent ViewBye time to arrive before the
    // list is checked.
    kvtest::waitFor([&] { return !server.Events("viewbye").empty(); }, std::chrono::milliseconds(300));
    EXPECT_TRUE(server.Events("viewbye").empty());
    // Still the single refusal: the stop added no code of its own.
    EXPECT_EQ(viewCodes.codes(), std::vector<uint32_t>{2});
}

TEST_F(ViewComponentPeer, TheStopWhileViewingSendsTwoByesAndNoNotification) {
    std::vector<std::string> args = loginArgs();
    args.push_back("--no-echo");
    kvtest::SharingServerProcess server(args);
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_EQ(startView(server.link()), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return !viewCodes.codes().empty(); }, seconds(10))) << server.output();
    EXPECT_EQ(view->StopView(), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return server.Events("viewbye").size() >= 2; }, seconds(10)))
        << server.output();
    EXPECT_EQ(server.Events("viewbye").size(), 2u);
    EXPECT_EQ(kvtest::jsonField(server.Events("viewbye")[0], "local"), std::to_string(kLocal));
    // Only the acceptance from the login; the stop itself is not notified.
    EXPECT_EQ(viewCodes.codes(), std::vector<uint32_t>{1});
}

// The libvncserver program of tests/support with its fixed framebuffer.
class FixedServer {
public:
    FixedServer(int w, int h) {
        process_.reset(new kvtest::PeerProcess(
            {KV_VNC_FIXED_SERVER, "--ready", dir_.file("ready"), "--frame", dir_.file("frame"), "--width",
             std::to_string(w), "--height", std::to_string(h), "--duration", "60"},
            dir_.file("output")));
        // The ready file signals that the server is up. The frame file is read only after it, so
        // it must have been written by then. If the wait runs out, `port` stays 0, which the test
        // asserts against.
        kvtest::waitFor([&] { return std::ifstream(dir_.file("ready")).good(); }, seconds(10));
        std::ifstream in(dir_.file("ready"));
        std::string kind, host;
        in >> kind >> host >> port;
        std::ifstream f(dir_.file("frame"), std::ios::binary);
        // The extra parentheses around the first iterator matter: without them this line would
        // declare a function instead of a string.
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Red at 0, green at 8, blue at 16, as libvncserver holds them.
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
            // Red comes first here, unlike in the viewer's frame, so 10 20 30 00 gives 0x102030.
            // Both sides end in the same form and can be compared directly.
            const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + i);
            pixels.push_back(uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]);
        }
    }
    int port = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

private:
    // Declared before the process so that it is destroyed after it: the program's files keep their
    // directory while it runs.
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> process_;
};

// WithParamInterface rather than TestWithParam, since the fixture already derives from
// testing::Test and a second such base would be ambiguous.
class FromLibVncServer : public ViewComponentPeer, public ::testing::WithParamInterface<int> {};

TEST_P(FromLibVncServer, TheFixedFramebufferIsShownPixelForPixel) {
    constexpr int kW = 320, kH = 240;
    // Declared before the sharing server, so it is destroyed after it and the bridge does not lose
    // its peer first.
    FixedServer lib(kW, kH);
    ASSERT_NE(lib.port, 0);
    ASSERT_EQ(lib.pixels.size(), size_t(kW) * kH);
    std::vector<std::string> args = loginArgs();
    args.insert(args.end(), {"--rfb-server", "127.0.0.1:" + std::to_string(lib.port), "--rfb-encodings",
                             std::to_string(GetParam())});
    kvtest::SharingServerProcess server(args);
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_EQ(startView(server.link()), S_OK);
    int w = 0, h = 0;
    // Polls because the picture may arrive over several updates. Vector equality also compares the
    // sizes, so an empty or partial frame just means another try.
    EXPECT_TRUE(kvtest::waitFor([&] { return frame(&w, &h) == lib.pixels; }, seconds(15))) << server.output();
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_TRUE(server.Events("rfb_bad").empty());
    EXPECT_EQ(viewCodes.codes().at(0), 1u);
    view->StopView();
}

INSTANTIATE_TEST_SUITE_P(Encodings, FromLibVncServer, testing::Values(0, 5, 16, 7),
                         [](const testing::TestParamInfo<int>& i) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // and they must be unique within the suite.
                             return std::string(i.param == 0    ? "raw"
                                                : i.param == 5  ? "hextile"
                                                : i.param == 16 ? "zrle"
                                                                : "tight");
                         });

// An override-redirect window over the display with colour bands and, with `dots`, dots of
// eight colours below them, so that Tight sends palettes (lossless) and no JPEG. Without the
// dots the lower half holds larger blocks, closer to the windows of a desktop.
void paint(Display* d, bool dots) {
    const int W = DisplayWidth(d, 0), H = DisplayHeight(d, 0);
    XSetWindowAttributes a{};
    // Keeps a window manager from moving or framing the window, so it covers the display exactly.
    a.override_redirect = True;
    a.background_pixel = 0x102030;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(W), unsigned(H), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    for (int i = 0; i < 8; ++i) {
        XSetForeground(d, gc, 0x153F71u * unsigned(i + 1) & 0xFFFFFF);
        // On 640 x 480 the last band (i = 7) is 80 x 240 at 560,119. It reaches below the middle,
        // where the dots or blocks are then drawn over it.
        XFillRectangle(d, w, gc, i * W / 8, (i * 17) % (H / 2), unsigned(W / 8), unsigned(H / 2));
    }
    if (dots) {
        for (int y = H / 2; y < H; y += 5)
            for (int x = 0; x < W; x += 7) {
                // The index runs from 0 to 7: x = 7, y = 240 gives 17957 % 8 = 5. Five times the
                // base overflows 24 bits, and the mask leaves 0x3B9D7B.
                XSetForeground(d, gc, 0x3F1F7Fu * unsigned((x * 131 + y * 71) % 8) & 0xFFFFFF);
                XFillRectangle(d, w, gc, x, y, 2, 1);
            }
    } else {
        for (int i = 0; i < 12; ++i) {
            XSetForeground(d, gc, 0x2F5F1Bu * unsigned(i + 3) & 0xFFFFFF);
            // The moduli keep each block inside the display: on 640 x 480, i = 11 lands at 43,401
            // and ends at 143,461. The display must be wider than 100 and higher than 120 pixels.
            XFillRectangle(d, w, gc, (i * 53) % (W - 100), H / 2 + (i * 31) % (H / 2 - 60), 100, 60);
        }
    }
    XFreeGC(d, gc);
    // Waits until the X server has handled the drawing, since xwd reads the screen over another
    // connection. The window lives as long as `d` stays open.
    XSync(d, False);
}

// Compares the three colour bytes and skips the top one. `b` needs at least as many pixels as `a`.
// A difference of 8 in every channel gives an error of 64 and about 30.07 dB, just over the limit
// used below.
double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); i++)
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a[i] >> s) & 255) - double((b[i] >> s) & 255);
            se += d * d;
        }
    const double mse = se / (3.0 * double(a.size()));
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class HostToViewer : public ViewComponentPeer, public ::testing::WithParamInterface<int> {};

TEST_P(HostToViewer, TheViewerShowsTheSharersDesktop) {
    const int encoding = GetParam();
    kvtest::XvfbDisplay xvfb(640, 480);
    if (!xvfb.ready()) GTEST_SKIP() << "no Xvfb display";
    ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr));
    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    paint(d, encoding != 8);
    int W = 0, H = 0;
    // The reference is taken before sharing starts; nothing repaints the display afterwards, so it
    // stays valid for the whole test.
    const std::vector<uint32_t> root = kvtest::xwdRoot(xvfb.name(), W, H);
    if (root.empty()) GTEST_SKIP() << "no xwd";
    const std::string name = xvfb.name();
    CVncHostMP::SetDesktopFactory([name] {
        HostDesktopDevices dev;
        dev.source.reset(new platform::X11DesktopSource(name));
        return dev;
    });
    IVncHostMP* host = kvtest::createHostComponent(&services);
    // Cleared straight after creation, so that components made by later tests do not capture this
    // display.
    CVncHostMP::SetDesktopFactory(nullptr);
    ASSERT_NE(host, nullptr);
    Codes hostCodes;
    const WBASE_NOTIFY hostNotify = hostCodes.notify();
    ASSERT_EQ(host->Initialize(sm, &hostNotify), S_OK);
    VNCHostConfig hostConfig;
    VNCHost_GetDefaultConfig(&hostConfig);
    hostConfig.encoding = uint32_t(encoding);
    hostConfig.imageQuality = 3;

    std::vector<std::string> args = loginArgs();
    args.push_back("--relay");
    kvtest::SharingServerProcess server(args);
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_EQ(host->StartHost(kGuid, kLocal, kCheck, kApp, server.link().c_str(), &hostConfig), S_OK);
    // The viewer starts only once the host has been notified of its login, so there is a sharer
    // for the server to relay to.
    ASSERT_TRUE(kvtest::waitFor([&] { return !hostCodes.codes().empty(); }, seconds(10))) << server.output();
    ASSERT_EQ(startView(server.link()), S_OK);

    int w = 0, h = 0;
    if (encoding == 8) {
        EXPECT_TRUE(kvtest::waitFor(
            [&] {
                // The size is checked first, because psnr indexes both pictures by the first one's
                // length. Video is lossy, so closeness is asked for instead of equality.
                const std::vector<uint32_t> f = frame(&w, &h);
                return f.size() == root.size() && psnr(f, root) >= 30;
            },
            seconds(15)))
            << "PSNR " << psnr(frame(&w, &h), root) << " size " << frame(&w, &h).size() << "\n"
            << server.output();
    } else {
        EXPECT_TRUE(kvtest::waitFor([&] { return frame(&w, &h) == root; }, seconds(15))) << server.output();
    }
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // A smaller shared area of another shape: the viewer's picture changes size (800 x 400
    // in the 800 x 600 view) and says so.
    hostConfig.shareMode = 3;
    hostConfig.shareRect = VNCRect{0, 0, 480, 240};
    ASSERT_EQ(host->SetConfig(&hostConfig), S_OK);
    bool resized = false;
    EXPECT_TRUE(kvtest::waitFor(
        [&] {
            // Code 5 carries the picture size in lParam, width in the high half: 480 << 16 | 240
            // is 0x01E000F0. An earlier code 5 for the full desktop does not match.
            for (const Codes::Entry& e : viewCodes.entries())
                if (std::get<0>(e) == 5 && std::get<2>(e) == (int64_t(480) << 16 | 240)) resized = true;
            return resized;
        },
        seconds(15)))
        << server.output();
    for (const Codes::Entry& e : viewCodes.entries())
        if (std::get<0>(e) == 5) {
            // wParam holds the size of the view, not of the scaled picture: 800 x 600, although a
            // 2:1 picture fills only 800 x 400 of it.
            EXPECT_EQ(std::get<1>(e), uint64_t(800) << 16 | 600);
        }
    if (encoding != 8) {
        // The new picture is the display's top left.
        std::vector<uint32_t> corner;
        // Takes the first 480 pixels of each of 240 rows; rows start W apart, so row 1 begins at
        // index 640.
        for (int y = 0; y < 240; y++)
            corner.insert(corner.end(), root.begin() + y * W, root.begin() + y * W + 480);
        EXPECT_TRUE(kvtest::waitFor([&] { return frame(&w, &h) == corner; }, seconds(10)));
    }
    view->StopView();
    host->StopHost();
    // The host must be gone before `hostCodes` leaves scope, as its notification holds a raw
    // pointer to it, and before the display closes, which removes the painted window.
    host->Release();
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(Encodings, HostToViewer, testing::Values(0, 5, 16, 7, 8),
                         [](const testing::TestParamInfo<int>& i) {
                             switch (i.param) {
                                 case 0:
                                     return std::string("raw");
                                 case 5:
                                     return std::string("hextile");
                                 case 16:
                                     return std::string("zrle");
                                 case 7:
                                     return std::string("tight");
                                 default:
                                     return std::string("video");
                             }
                         });

}  // namespace
