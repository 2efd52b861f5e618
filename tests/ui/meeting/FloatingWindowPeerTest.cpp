// The floating share window in a running meeting against service/servers/meeting_server.py, with the
// real sharing host capturing an Xvfb desktop and logging in to service/servers/vncmp_server.py:
// what the others are told at each step of a share (6513 DataActive, 6509 VNCState, read from
// the server's record), a standard RFB viewer (libvncclient) reading the shared desktop through
// the server's bridge while its keys never reach the X server, a host that cannot start or
// whose login the sharing server refuses, a start without the presenter's role, and the role
// lost or given during a share.
#include <gtest/gtest.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/HostComponent.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/SharingServerProcess.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "platform/screen/X11DesktopShare.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "ui/meeting/FloatingWindow.h"
#include "ui/meeting/NotifyRig.h"
#include "ui/meeting/XKeyListener.h"

namespace notifypeer {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const _GUID kVncGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
const char kVncGuidHex[] = "0403020106050807090a0b0c0d0e0f10";
constexpr uint32_t kVncCheck = 4242;
// A 6509 of a user nobody is: it marks the end of one step in the server's record.
constexpr uint32_t kMarkUser = 999999;

bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

// Runs a command with DISPLAY set; its exit code.
int runOn(const std::string& display, const std::string& command) {
    return std::system(("DISPLAY=" + display + " " + command + " >/dev/null 2>&1").c_str());
}

class FloatingPeer : public NotifyPeer {
protected:
    void SetUp() override {
        xvfb = std::make_unique<kvtest::XvfbDisplay>(640, 480);
        if (!xvfb->ready()) GTEST_SKIP() << "no Xvfb display";
        const std::string name = xvfb->name();
        // A plain desktop the viewer must see, pixel for pixel.
        if (runOn(name, "xsetroot -solid '#2060a0'") != 0) GTEST_SKIP() << "no xsetroot";
        CVncHostMP::SetDesktopFactory([name] {
            HostDesktopDevices dev;
            dev.source.reset(new platform::X11DesktopSource(name));
            // Would type into the display if the host let viewers' keys through.
            dev.injector.reset(new platform::XTestInjector(name));
            return dev;
        });
    }
    void TearDown() override {
        NotifyPeer::TearDown();
        CVncHostMP::SetDesktopFactory(nullptr);
        vnc.reset();
        xvfb.reset();
    }

    // A sharing server expecting the host's login and bridging its RFB to a loopback port;
    // `extra` goes to its command line. The bridge takes the first host's session; what a later
    // host sends goes nowhere, as to a server without viewers (echoed back, it would reach that
    // host as a viewer's garbled messages and end it a moment after its login).
    static std::unique_ptr<kvtest::SharingServerProcess> sharingServer(
        const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--guid",
                                         kVncGuidHex,
                                         "--user",
                                         std::to_string(kLocal),
                                         "--check",
                                         std::to_string(kVncCheck),
                                         "--rfb-client",
                                         "--rfb-encodings",
                                         "0",
                                         "--no-echo"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<kvtest::SharingServerProcess>(args);
    }

    // Joins with the real sharing host behind the container, logging in to the sharing server.
    void startSharing() {
        vnc = sharingServer();
        ASSERT_FALSE(vnc->link().empty()) << vnc->output();
        start();
        auto previous = client->factory().ownComponents;
        IComponentFactory* services = &client->factory().services();
        client->factory().ownComponents = [this, previous, services](const _GUID& clsid, const _GUID& iid,
                                                                     IUnknown* outer, void** out) -> HRESULT {
            if (!(clsid == CLSID_VncHostMP)) return previous(clsid, iid, outer, out);
            ++hostsMade;
            if (refuseHost) return E_FAIL;
            IVncHostMP* host = kvtest::createHostComponent(services);
            if (!host) return E_FAIL;
            const HRESULT r = host->QueryInterface(iid, out);
            host->Release();
            return r;
        };
        RoomSrvInfo* servers = client->container().GetRoomSrvInfo();
        servers->VNCSrvGuid = kVncGuid;
        servers->VNCSrvCheckCode = kVncCheck;
        servers->VNCSrvAppID = 0x0603;
        servers->VNCSrvAddrLink = vnc->link();
        floating = static_cast<FloatingWindow*>(manager->getShareUi());
        ASSERT_NE(floating, nullptr);
    }

    void presenter(int dataState) {
        push(stateNotice(kLocal, field("DataState", dataState)));
        ASSERT_TRUE(spinUntil([&] { return user(kLocal).DataState == dataState; }));
        sync();
    }

    // What the server has received since the marker `mark`: "wnd N" for a 6513's DataActive,
    // "vnc N" for the local user's 6509 VNCState; `closed` tells whether marker mark + 1 came.
    std::vector<std::string> toldSince(int mark, bool& closed) {
        std::vector<std::string> told;
        int marksSeen = 0;
        closed = false;
        for (const ServerEvent& e : server->events()) {
            if (e.event != "recv" || e.server != "room") continue;
            if (e.id == 6509 && valueOf(e.text, "UserID") == std::to_string(kMarkUser)) {
                if (++marksSeen == mark + 1) {
                    closed = true;
                    return told;
                }
                told.clear();
                continue;
            }
            if (e.id == 6513) told.push_back("wnd " + valueOf(e.text, "DataActive"));
            if (e.id == 6509 && valueOf(e.text, "UserID") == std::to_string(kLocal))
                told.push_back("vnc " + valueOf(e.text, "VNCState"));
        }
        return told;
    }

    // What the others were told since the last step, in order. A share is announced once the
    // sharing server answers the host's login, after the press: the step first waits for
    // `atLeast` announcements (a step that should tell them), then a marker written behind it
    // closes the step, so a step that tells nothing is seen to tell nothing.
    std::vector<std::string> step(size_t atLeast = 0) {
        bool closed = false;
        if (atLeast > 0) spinUntil([&] { return toldSince(marks, closed).size() >= atLeast; });
        IConfMsgWriter* writer = client->container().GetMsgWriter();
        const int mark = ++marks;
        writer->WriteUserVNCState(kMarkUser, uint8_t(mark % 200));
        std::vector<std::string> told;
        const bool seen = spinUntil([&] {
            told = toldSince(mark - 1, closed);
            return closed;
        });
        EXPECT_TRUE(seen) << "the step's marker never arrived";
        return seen ? told : std::vector<std::string>{"(no marker)"};
    }

    bool hostRunning() { return client->container().GetVncHost() != nullptr; }

    std::unique_ptr<kvtest::XvfbDisplay> xvfb;
    std::unique_ptr<kvtest::SharingServerProcess> vnc;
    FloatingWindow* floating = nullptr;
    int hostsMade = 0;
    // The container cannot make a sharing host: StartVncHost refuses.
    bool refuseHost = false;
    int marks = 0;
};

using Told = std::vector<std::string>;

// One press of the share: what the others are told, whether the host runs afterwards, and
// whether share mode holds (the floating window shown, the meeting window hidden).
struct ShareStep {
    const char* what;  // "board", "screen", "pause", "stop"
    Told told;
    bool hostAfter;
    bool shareMode;
};

TEST_F(FloatingPeer, EachStepOfAShareTellsTheOthersWhatTheTableSays) {
    startSharing();
    presenter(2);
    step();
    const ShareStep steps[] = {
        {"board", {"wnd 10"}, false, true},
        {"stop", {"wnd 0"}, false, false},
        {"screen", {"vnc 2", "wnd 1"}, true, true},
        {"pause", {"vnc 0", "wnd 0"}, false, true},
        {"pause", {"vnc 2", "wnd 1"}, true, true},
        {"stop", {"vnc 0", "wnd 0"}, false, false},
        // A second share after a pause and a stop: its first pause click pauses.
        {"screen", {"vnc 2", "wnd 1"}, true, true},
        {"pause", {"vnc 0", "wnd 0"}, false, true},
        {"stop", {"wnd 0"}, false, false},
        {"screen", {"vnc 2", "wnd 1"}, true, true},
        {"pause", {"vnc 0", "wnd 0"}, false, true},
    };
    int n = 0;
    size_t starts = 0;
    for (const ShareStep& s : steps) {
        SCOPED_TRACE(std::to_string(n++) + " " + s.what);
        const std::string what = s.what;
        if (what == "board") manager->switchToShareMode(true, true);
        if (what == "screen") manager->switchToShareMode(true, false);
        if (what == "pause") floating->form()->pauseShareBtn->click();
        if (what == "stop") floating->form()->stopShareBtn->click();
        EXPECT_EQ(step(s.told.size()), s.told);
        EXPECT_EQ(hostRunning(), s.hostAfter);
        // Each start of the host logs in to the sharing server before the next press.
        if (s.hostAfter) {
            ++starts;
            EXPECT_TRUE(spinUntil([&] { return vnc->Events("hostreq").size() == starts; })) << vnc->output();
        }
        EXPECT_EQ(floating->getState(), s.hostAfter ? 1 : 0);
        EXPECT_EQ(floating->isVisible(), s.shareMode);
        EXPECT_EQ(window->isVisible(), !s.shareMode);
        // At the top of the primary screen, centred on its usable width.
        if (s.shareMode) {
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_EQ(floating->pos(), QPoint((area.width() - floating->width()) / 2, 0));
        }
        if (what == "screen") {
            EXPECT_TRUE(floating->form()->pauseShareBtn->isVisible());
            EXPECT_FALSE(floating->isPaused());
        }
        if (what == "pause") {
            EXPECT_EQ(floating->isPaused(), !s.hostAfter);
        }
    }
    for (const std::string& req : vnc->Events("hostreq")) EXPECT_EQ(kvtest::jsonField(req, "match"), "true");
    floating->form()->stopShareBtn->click();
    EXPECT_EQ(step(), (Told{"wnd 0"}));
}

// A start or a resume whose host the container refuses: the others hear nothing of it, the
// toast says so and the meeting window comes back.
TEST_F(FloatingPeer, ARefusedHostIsNotAnnouncedAndTheMeetingWindowReturns) {
    startSharing();
    presenter(2);
    step();
    struct Case {
        const char* when;  // "start" or "resume"
        Told before;       // told by the steps leading to the refused one
    } cases[] = {{"start", {}}, {"resume", {"vnc 0", "wnd 0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const std::string when = c.when;
        ToastSpy toasts;
        refuseHost = false;
        if (when == "resume") {
            manager->switchToShareMode(true, false);
            EXPECT_EQ(step(2), (Told{"vnc 2", "wnd 1"}));
            ASSERT_TRUE(floating->form()->pauseShareBtn->isVisible());
            floating->form()->pauseShareBtn->click();
            ASSERT_TRUE(floating->isPaused());
        }
        EXPECT_EQ(step(), c.before);
        refuseHost = true;
        const int made = hostsMade;
        if (when == "start") manager->switchToShareMode(true, false);
        if (when == "resume") floating->form()->pauseShareBtn->click();
        EXPECT_EQ(step(), Told{});
        EXPECT_EQ(hostsMade, made + 1);
        EXPECT_FALSE(hostRunning());
        EXPECT_EQ(floating->getState(), 0);
        EXPECT_EQ(floating->getRoomWndState()->DataActive, 0);
        EXPECT_FALSE(floating->isPaused());
        ASSERT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
        EXPECT_EQ(toasts.shown, std::vector<QString>{QStringLiteral("屏幕共享启动失败")});
        EXPECT_FALSE(floating->isVisible());
        EXPECT_TRUE(window->isVisible());
        // The toast goes by itself.
        EXPECT_TRUE(spinUntil([] { return !ToastSpy::anyOnScreen(); }, milliseconds(15000)));
    }
    // Sharing works again once the host starts.
    refuseHost = false;
    manager->switchToShareMode(true, false);
    EXPECT_EQ(step(2), (Told{"vnc 2", "wnd 1"}));
    floating->form()->stopShareBtn->click();
    EXPECT_EQ(step(), (Told{"vnc 0", "wnd 0"}));
}

// The host starts, but the sharing server answers its login with a refusal (or, once logged
// in, ends the session): a refused start or resume is never announced, the toast says so and
// the meeting window comes back; a session the server ends after the login stops the share as
// the stop button does, announcing the stop.
TEST_F(FloatingPeer, TheSharingServersAnswerDecidesWhatTheOthersAreTold) {
    startSharing();
    presenter(2);
    step();
    auto refusing = sharingServer({"--host-result", "1"});
    auto ending = sharingServer({"--after-login", "bye"});
    ASSERT_FALSE(refusing->link().empty()) << refusing->output();
    ASSERT_FALSE(ending->link().empty()) << ending->output();
    RoomSrvInfo* servers = client->container().GetRoomSrvInfo();
    struct Case {
        const char* when;  // "start", "resume": refused; "ended": the server says bye
        Told told;         // told once the server answered the press
        bool toast;
    } cases[] = {
        {"start", {}, true},
        {"resume", {}, true},
        {"ended", {"vnc 2", "wnd 1", "vnc 0", "wnd 0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const std::string when = c.when;
        ToastSpy toasts;
        servers->VNCSrvAddrLink = vnc->link();
        if (when == "resume") {
            manager->switchToShareMode(true, false);
            EXPECT_EQ(step(2), (Told{"vnc 2", "wnd 1"}));
            floating->form()->pauseShareBtn->click();
            EXPECT_EQ(step(), (Told{"vnc 0", "wnd 0"}));
            ASSERT_TRUE(floating->isPaused());
        }
        kvtest::SharingServerProcess* answering = when == "ended" ? ending.get() : refusing.get();
        servers->VNCSrvAddrLink = answering->link();
        const size_t logins = answering->Events("hostreq").size();
        if (when == "resume")
            floating->form()->pauseShareBtn->click();
        else
            manager->switchToShareMode(true, false);
        // The host is up: its login waits for the server's answer.
        EXPECT_EQ(floating->getState(), 1);
        ASSERT_TRUE(spinUntil([&] { return !floating->isVisible(); })) << answering->output();
        EXPECT_EQ(step(c.told.size()), c.told);
        const std::vector<std::string> reqs = answering->Events("hostreq");
        ASSERT_EQ(reqs.size(), logins + 1) << answering->output();
        // The login itself was right: the refusal is the server's scripted answer.
        EXPECT_EQ(kvtest::jsonField(reqs.back(), "match"), "true");
        EXPECT_EQ(kvtest::jsonField(reqs.back(), "result"), when == "ended" ? "0" : "1");
        EXPECT_FALSE(hostRunning());
        EXPECT_EQ(floating->getState(), 0);
        EXPECT_EQ(floating->getRoomWndState()->DataActive, 0);
        EXPECT_FALSE(floating->isPaused());
        EXPECT_TRUE(window->isVisible());
        if (c.toast) {
            ASSERT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
            EXPECT_EQ(toasts.shown, std::vector<QString>{QStringLiteral("屏幕共享启动失败")});
            EXPECT_TRUE(spinUntil([] { return !ToastSpy::anyOnScreen(); }, milliseconds(15000)));
        } else {
            EXPECT_TRUE(toasts.shown.empty());
        }
    }
    // The accepting server again: sharing works.
    servers->VNCSrvAddrLink = vnc->link();
    manager->switchToShareMode(true, false);
    EXPECT_EQ(step(2), (Told{"vnc 2", "wnd 1"}));
    floating->form()->stopShareBtn->click();
    EXPECT_EQ(step(), (Told{"vnc 0", "wnd 0"}));
}

TEST_F(FloatingPeer, WithoutThePresentersRoleNothingStartsAndStopStaysUsable) {
    startSharing();
    step();
    const std::string debugLine = "不是主讲,没有共享权限";
    std::vector<std::string> lines;
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (sink) sink->push_back(m.toStdString());
        });
    manager->switchToShareMode(true, false);
    qInstallMessageHandler(before);
    sink = nullptr;
    EXPECT_EQ(step(), Told{});
    EXPECT_EQ(hostsMade, 0);
    EXPECT_FALSE(hostRunning());
    EXPECT_TRUE(vnc->Events("hostreq").empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), debugLine), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(floating->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(floating->form()->pauseShareBtn->isVisible());
    QPushButton* stop = floating->form()->stopShareBtn;
    EXPECT_TRUE(stop->isVisible());
    EXPECT_TRUE(stop->isEnabled());
    stop->click();
    EXPECT_EQ(step(), Told{"wnd 0"});
    EXPECT_FALSE(floating->isVisible());
    EXPECT_TRUE(window->isVisible());
}

// The presenter's role taken away (data state 0) or given (2) by the peer, in each state of a
// share: what the others are told, and share mode ends.
TEST_F(FloatingPeer, ThePresentersRoleLostStopsTheShareAndGivenAnnouncesTheStop) {
    startSharing();
    struct Case {
        const char* during;  // "none", "screen", "paused", "board"
        int dataState;
        Told told;
    } cases[] = {
        {"screen", 0, {"vnc 0", "wnd 0"}},
        {"paused", 0, {"wnd 0"}},
        {"board", 0, {"wnd 0"}},
        {"none", 0, {}},
        {"none", 2, {"wnd 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.during) + " " + std::to_string(c.dataState));
        const std::string during = c.during;
        presenter(1);
        presenter(2);
        step();
        if (during == "screen" || during == "paused") {
            manager->switchToShareMode(true, false);
            EXPECT_EQ(step(2), (Told{"vnc 2", "wnd 1"}));
        }
        if (during == "paused") floating->form()->pauseShareBtn->click();
        if (during == "board") manager->switchToShareMode(true, true);
        step();
        EXPECT_EQ(floating->isVisible(), during != "none");
        presenter(c.dataState);
        EXPECT_EQ(step(), c.told);
        EXPECT_FALSE(hostRunning());
        EXPECT_EQ(floating->getRoomWndState()->DataActive, 0);
        EXPECT_FALSE(floating->isVisible());
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(FloatingPeer, AViewerSeesTheDesktopAndItsKeysNeverReachTheDisplay) {
    startSharing();
    presenter(2);
    step();
    XKeyListener listener(xvfb->name());
    ASSERT_TRUE(listener.open());
    manager->switchToShareMode(true, false);
    EXPECT_EQ(step(2), (Told{"vnc 2", "wnd 1"}));
    ASSERT_TRUE(spinUntil([&] { return !vnc->Events("hostreq").empty(); }));

    rfbEnableClientLogging = FALSE;
    rfbClient* viewer = rfbGetClient(8, 3, 4);
    std::free(viewer->serverHost);
    viewer->serverHost = strdup("127.0.0.1");
    viewer->serverPort = vnc->rfbPort();
    viewer->format.bitsPerPixel = 32;
    viewer->format.depth = 24;
    viewer->format.trueColour = TRUE;
    viewer->format.bigEndian = FALSE;
    viewer->format.redMax = viewer->format.greenMax = viewer->format.blueMax = 255;
    viewer->format.redShift = 16;
    viewer->format.greenShift = 8;
    viewer->format.blueShift = 0;
    viewer->appData.encodingsString = "raw";
    // The viewer blocks in its reads: the meeting's loop keeps turning meanwhile on timers.
    if (!rfbInitClient(viewer, nullptr, nullptr)) FAIL() << "libvncclient did not connect\n" << vnc->output();
    timeval tv{5, 0};
    setsockopt(viewer->sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    EXPECT_EQ(viewer->width, 640);
    EXPECT_EQ(viewer->height, 480);
    static bool finished;
    finished = false;
    viewer->FinishedFrameBufferUpdate = [](rfbClient*) { finished = true; };
    for (int i = 0; i < 20 && !finished; i++) {
        QApplication::processEvents();
        if (WaitForMessage(viewer, 500000) < 0) break;
        if (WaitForMessage(viewer, 0) > 0 && !HandleRFBServerMessage(viewer)) break;
    }
    ASSERT_TRUE(finished) << vnc->output();
    const auto* fb = reinterpret_cast<const uint32_t*>(viewer->frameBuffer);
    int wrong = 0;
    for (int i = 0; i < viewer->width * viewer->height; ++i)
        if ((fb[i] & 0xFFFFFF) != 0x2060a0) ++wrong;
    EXPECT_EQ(wrong, 0);

    // Keys from the viewer, then a key typed on the display itself: the listener sees only
    // the display's own.
    for (uint32_t key : {uint32_t('a'), uint32_t('Z'), 0xff0du})
        for (bool down : {true, false}) SendKeyEvent(viewer, key, down);
    // A request behind the keys for a corner nothing draws on: the host reads in order, so the
    // keys are behind it once that corner comes back. Any other update may answer the viewer's
    // standing request from before the keys.
    static bool marked;
    marked = false;
    viewer->GotFrameBufferUpdate = [](rfbClient*, int x, int y, int w, int h) {
        if (x == 636 && y == 476 && w == 4 && h == 4) marked = true;
    };
    SendFramebufferUpdateRequest(viewer, 636, 476, 4, 4, FALSE);
    for (int i = 0; i < 20 && !marked; i++) {
        QApplication::processEvents();
        if (WaitForMessage(viewer, 500000) < 0) break;
        if (WaitForMessage(viewer, 0) > 0 && !HandleRFBServerMessage(viewer)) break;
    }
    ASSERT_TRUE(marked) << "the host never answered the request behind the keys";
    EXPECT_EQ(listener.keys(), 0);
    ASSERT_EQ(runOn(xvfb->name(), "xdotool key b"), 0) << "no xdotool";
    EXPECT_TRUE(kvtest::waitFor([&] { return listener.keys() == 2; }, seconds(10)));
    EXPECT_EQ(listener.keys(), 2);
    // The same keys do arrive once the host is set to take them: the silence above is the
    // window's settings, not a viewer or an injector that cannot type.
    VNCHostConfig open = floating->hostConfig();
    open.acceptKeyEvents = 1;
    ASSERT_EQ(client->container().GetVncHost()->SetConfig(&open), S_OK);
    // The host takes the setting on its own thread, and may read viewer input that came after
    // this call before it: the keys go once the setting is in force.
    ASSERT_TRUE(spinUntil([] { return bool(rfb::params::acceptKeyEvents); })) << "the host never took the setting";
    for (bool down : {true, false}) SendKeyEvent(viewer, uint32_t('c'), down);
    EXPECT_TRUE(kvtest::waitFor([&] { return listener.keys() == 4; }, seconds(10)));
    EXPECT_EQ(listener.keys(), 4);

    kvtest::releaseClient(viewer);
    floating->form()->stopShareBtn->click();
    EXPECT_EQ(step(), (Told{"vnc 0", "wnd 0"}));
}

}  // namespace
}  // namespace notifypeer
