// The meeting-room device mode with the real device client connected to service/servers/t5_relay.py
// and the real meeting manager, window and main action against service/servers/meeting_server.py:
// the device's join answer, the microphone pick, control lost and offered again, checked in the
// relay's record. Also the screenshots of the two choosers and the device page. Offscreen Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>

#include "app/messagebox/MessageboxManage.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "support/TestSupport.h"
#include "t5/ConnectedRelay.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/FloatingWindow.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/NotifyRig.h"
#include "uikit/KVPushButton.h"

namespace notifypeer {
namespace {

using t5test::pump;
// Small enough for toInt() and for a JSON number to hold exactly, so the ids in recorded packets
// can be compared directly.
constexpr uint64_t kDevice = 4242;

// One relay and one connection serve all the tests here, and its packet record keeps growing. That
// is why tests take a count first and wait for count + 1 instead of expecting absolute numbers.
t5test::ConnectedRelay<>& relay() {
    return t5test::ConnectedRelay<>::instance();
}

bool toastShown(const ToastSpy& toasts, const QString& text) {
    return std::find(toasts.shown.begin(), toasts.shown.end(), text) != toasts.shown.end();
}

int boxesWith(const QString& text) {
    int n = 0;
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries()) {
        if (!entry.box) continue;
        // A box counts once even when more than one of its labels carries the text.
        for (QLabel* label : entry.box->findChildren<QLabel*>())
            if (label->text() == text) {
                ++n;
                break;
            }
    }
    return n;
}

// The relay must be up and free of old rules before the client starts. The room number is read
// after start(), when the client has logged in.
class DeviceRelay : public NotifyPeer {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay().ok) << "the scripted relay did not start or the client did not connect";
        // Rules live in the shared relay and one without "times" is not limited to a single use,
        // such as the list reply of the microphone pick test. Left in place it would answer the
        // requests of a later test.
        ASSERT_TRUE(relay().peer.run({{"op", "clear_rules"}}));
        start();
        ASSERT_FALSE(client->factory().audios.empty());
        audio = client->factory().audios.back();
        room = client->container().GetCurrentRoom().LoginRoomNo;
    }
    void TearDown() override {
        // Control and device meeting are held in a singleton, so they would otherwise carry over
        // into the next test.
        MeetingStator::instance()->clear();
        NotifyPeer::TearDown();
    }
    t5test::RelayPeer& peer() { return relay().peer; }
    // Keeps overwriting the result, so the last matching call wins. An operation that was never
    // called gives an empty string, which fails the caller's comparison instead of reading from an
    // empty list.
    std::string lastAudioCall(const std::string& op) {
        std::string out;
        for (const std::string& call : client->factory().log.all())
            if (call.find("." + op + "(") != std::string::npos) out = call.substr(call.find('.') + 1);
        return out;
    }
    // Takes control of the device and asks it to join, as the manager does on entering a
    // room under control; waits for the answer to reach the window.
    void joinDevice(bool expectDeviceMode) {
        // Control is recorded before the request goes out, because the join answer is handled
        // according to who holds the device at that moment.
        MeetingStator::instance()->t5Control(kDevice);
        const size_t joins = peer().packets(288).size();
        // The ASSERTs in this helper return only from the helper, not from the calling test, so
        // after a failure here the caller's own checks still run.
        ASSERT_TRUE(T5::T5BizService::instance()->t5joinMeeting(kDevice, kLocal, room));
        ASSERT_TRUE(peer().waitPackets(288, joins + 1));
        const QJsonObject body = peer().packets(288).back().value("body").toObject();
        EXPECT_EQ(body.value("meetingid").toInt(), int(room));
        EXPECT_EQ(body.value("userid").toInt(), int(kLocal));
        ASSERT_TRUE(peer().settle(relay().shell));
        // The negation binds first, so this compares "page is shown" with the expectation. When a
        // refusal is expected the page is already hidden and the condition holds at once, so it is
        // the settle before it that gives the answer time to arrive.
        ASSERT_TRUE(pump([&] { return !window->deviceBar().getT5Page()->isHidden() == expectDeviceMode; }));
    }
    kvtest::FakeAudioDevice* audio = nullptr;
    // Stays 0 until SetUp has read the login room, and is the meeting id expected in join and
    // leave requests.
    uint32_t room = 0;
};

TEST_F(DeviceRelay, JoinAnswerSwitchesTheWindowOrLeavesWithTheLoginRoom) {
    struct Case {
        const char* name;
        int status;
        bool deviceMode;
    } cases[] = {{"granted", 0, true}, {"refused", 5, false}};
    // A missing JSON field also reads as 0, so with a room number of 0 the meeting id checks would
    // pass without proving anything.
    ASSERT_NE(room, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is used up by one join, so status 0 answers the first case and status 5 the
        // second, with nothing left over.
        ASSERT_TRUE(peer().rule({{"command", 288}, {"status", c.status}, {"times", 1}}));
        const size_t leaves = peer().packets(290).size();
        const size_t lists = peer().packets(342).size();
        joinDevice(c.deviceMode);
        if (c.deviceMode) {
            EXPECT_EQ(lastAudioCall("SetCapMute"), "SetCapMute(1)");
            EXPECT_EQ(lastAudioCall("SetPlayMute"), "SetPlayMute(1)");
            EXPECT_EQ(window->deviceBar().cameraBtnState(), 2);
            EXPECT_EQ(window->deviceBar().audioBtnState(), 0);
            EXPECT_TRUE(MeetingStator::instance()->isT5Meeting());
            // The device's lists are asked for once it joined.
            EXPECT_TRUE(peer().waitPackets(342, lists + 1));
            // A granted join must not be followed by a leave request. Only the refused case sends
            // command 290.
            EXPECT_EQ(peer().packets(290).size(), leaves);
            // Back to this computer before the next case.
            manager->T5Exit();
            EXPECT_TRUE(window->deviceBar().getT5Page()->isHidden());
        } else {
            // A refusal makes the client send a leave for the same room, show the failure box once
            // and give up control. It never asks for the device's lists.
            ASSERT_TRUE(peer().waitPackets(290, leaves + 1));
            const QJsonObject body = peer().packets(290).back().value("body").toObject();
            EXPECT_EQ(body.value("meetingid").toInt(), int(room));
            EXPECT_EQ(boxesWith(QStringLiteral("连接Varlo失败，请检查Varlo的网络后重试")), 1);
            EXPECT_FALSE(MeetingStator::instance()->isT5Control());
            EXPECT_EQ(peer().packets(342).size(), lists);
        }
    }
}

TEST_F(DeviceRelay, DeviceMicrophonePickReachesTheRelay) {
    // The scripted device offers microphone codes 0 and 2 and sound code 1, with microphone 0 in
    // use. Picking code 2 is therefore a real change.
    ASSERT_TRUE(peer().rule({{"command", 342},
                             {"reply", QJsonObject{{"sound", QJsonArray{1}},
                                                   {"microphone", QJsonArray{0, 2}},
                                                   {"audioinput", 0},
                                                   {"audiooutput", 1}}}}));
    const size_t lists = peer().packets(342).size();
    joinDevice(true);
    // The client asks for the lists by itself after joining. Waiting for that request and then
    // settling lets the reply come in before the chooser opens.
    ASSERT_TRUE(peer().waitPackets(342, lists + 1));
    ASSERT_TRUE(peer().settle(relay().shell));
    MicrophoneChooseUI* chooser = window->deviceBar().getMicrophoneChooser();
    chooser->showWidget();
    ASSERT_TRUE(chooser->isVisible());
    // The codes are the radio indexes, so radio 2 appearing means the device's list has been
    // applied, and radios 1 and 3 stay hidden for the codes the device did not report.
    ASSERT_TRUE(pump([&] { return !chooser->ui()->radio(2)->isHidden(); }));
    EXPECT_EQ(chooser->ui()->radio(0)->text(), QStringLiteral("Varlo内置麦克风"));
    EXPECT_EQ(chooser->ui()->radio(2)->text(), QStringLiteral("USB外接麦克风"));
    EXPECT_TRUE(chooser->ui()->radio(1)->isHidden());
    EXPECT_TRUE(chooser->ui()->radio(3)->isHidden());
    const size_t sets = peer().packets(340).size();
    // The chosen radio travels as its code: the request must name device 4242 and carry audioinput
    // 2.
    chooser->ui()->radio(2)->click();
    ASSERT_TRUE(peer().waitPackets(340, sets + 1));
    const QJsonObject request = peer().packets(340).back();
    EXPECT_EQ(request.value("t5id").toInt(), int(kDevice));
    EXPECT_EQ(request.value("body").toObject().value("audioinput").toInt(), 2);
    EXPECT_FALSE(chooser->isVisible());
}

// The floating share window in a device meeting: its microphone arrow follows the device's
// lists, a list without choice closes an open microphone chooser, and its camera button
// switches the device's camera over the wire.
TEST_F(DeviceRelay, FloatingWindowFollowsTheDevice) {
    // The arrow is expected when either list has at least two entries, since only then is there
    // something to choose. The rows alternate, so from the second row on the arrow has to change
    // and cannot pass by keeping its old state.
    struct Lists {
        const char* name;
        QJsonArray sound, microphone;
        bool arrow;
    } lists[] = {
        {"two microphones", QJsonArray{1}, QJsonArray{0, 2}, true},
        {"one of each", QJsonArray{1}, QJsonArray{0}, false},
        {"two speakers", QJsonArray{0, 1}, QJsonArray{2}, true},
        {"one of each again", QJsonArray{1}, QJsonArray{2}, false},
    };
    joinDevice(true);
    FloatingWindow* floating = manager->floatingWindow();
    ASSERT_NE(floating, nullptr);
    QPushButton* arrow = floating->form()->audioMoreBtn;
    MicrophoneChooseUI* chooser = window->deviceBar().getMicrophoneChooser();
    ASSERT_NE(chooser, nullptr);
    for (const Lists& l : lists) {
        SCOPED_TRACE(l.name);
        // The chooser is open when the new lists arrive.
        chooser->showWidget();
        ASSERT_TRUE(chooser->isVisible());
        // Each pass scripts its own reply for one request. The device in use is the first code of
        // each list, so the reply never names a device that its lists lack.
        ASSERT_TRUE(peer().rule({{"command", 342},
                                 {"reply", QJsonObject{{"sound", l.sound},
                                                       {"microphone", l.microphone},
                                                       {"audioinput", l.microphone.at(0).toInt()},
                                                       {"audiooutput", l.sound.at(0).toInt()}}},
                                 {"times", 1}}));
        const size_t asked = peer().packets(342).size();
        // Asks for the lists again in the middle of the meeting, which delivers the new reply
        // while the chooser is open.
        ASSERT_TRUE(T5::T5BizService::instance()->getT5DeviceInfoList());
        ASSERT_TRUE(peer().waitPackets(342, asked + 1));
        // isVisibleTo tells whether the arrow would show if the floating window did, so the check
        // does not depend on that window being on the screen.
        EXPECT_TRUE(pump([&] { return arrow->isVisibleTo(floating) == l.arrow; }));
        // With a choice the open chooser stays, and without one it must close by itself.
        EXPECT_TRUE(pump([&] { return chooser->isVisible() == l.arrow; }));
        chooser->hide();
    }

    KVPushButton* camera = floating->getCameraBtn();
    // Two clicks cover both directions. The expected request is worked out from the state before
    // the click: state 2 sends on = false and goes to 0, and the next click sends on = true and
    // goes back to 2.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        const bool on = camera->getState() == 0;
        const size_t sent = peer().packets(324).size();
        camera->click();
        ASSERT_TRUE(peer().waitPackets(324, sent + 1));
        const QJsonObject request = peer().packets(324).back();
        EXPECT_EQ(request.value("t5id").toInt(), int(kDevice));
        EXPECT_EQ(request.value("body").toObject().value("on").toBool(), on);
        EXPECT_EQ(request.value("body").toObject().value("type").toInt(), 1);
        EXPECT_EQ(camera->getState(), on ? 2 : 0);
    }
}

TEST_F(DeviceRelay, LostControlOverTheWireReturnsToThisComputer) {
    joinDevice(true);
    ToastSpy toasts;
    // The relay sends command 273 with status 1 unasked, and the client must treat it as control
    // lost: the page closes, both mutes are lifted and the toast appears.
    ASSERT_TRUE(peer().run({{"op", "send"},
                            {"command", 273},
                            {"t5id", qint64(kDevice)},
                            {"status", 1},
                            {"message", "GetT5ControlRsp"},
                            {"fields", QJsonObject{{"t5id", qint64(kDevice)}}}}));
    ASSERT_TRUE(pump([&] { return window->deviceBar().getT5Page()->isHidden(); }));
    EXPECT_FALSE(MeetingStator::instance()->isT5Control());
    EXPECT_EQ(lastAudioCall("SetCapMute"), "SetCapMute(0)");
    EXPECT_EQ(lastAudioCall("SetPlayMute"), "SetPlayMute(0)");
    EXPECT_TRUE(toastShown(toasts, QStringLiteral("Varlo网络已断开,正在切换到PC开会...")));
}

// Clicks OK or Cancel of the newest queued box that shows `text`; false when there is none.
bool answerBox(const QString& text, bool ok) {
    const auto& entries = MessageboxManage::instance()->entries();
    // Searched from the back, because a box with the same question from an earlier pass may still
    // be queued and must not be the one answered.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const ST_MESSAGEBOX_DETAIL& entry = *it;
        if (!entry.box) continue;
        bool shows = false;
        for (QLabel* label : entry.box->findChildren<QLabel*>()) shows = shows || label->text() == text;
        if (!shows) continue;
        auto* button = entry.box->findChild<QPushButton*>(ok ? "MessageBox_yesBtn" : "MessageBox_noBtn");
        if (!button) return false;
        // The click may change the queue that is being walked, so the function returns right after
        // it and does not touch the iterator again.
        button->click();
        return true;
    }
    return false;
}

// Each pass joins, loses control, receives the offer and answers it. Both answers first send
// command 272 to take control. OK keeps it, while Cancel follows with command 290 so that the
// device leaves, and ends with no control and the page hidden.
TEST_F(DeviceRelay, ControlOfferAsksAndOkTakesControlWhileCancelLetsTheDeviceLeave) {
    const QString question = QStringLiteral("Varlo已在线，是否通过Varlo进行会议");
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        joinDevice(true);
        // Control lost first, so that the offer finds this computer in the meeting.
        ASSERT_TRUE(peer().run({{"op", "send"},
                                {"command", 273},
                                {"t5id", qint64(kDevice)},
                                {"status", 1},
                                {"message", "GetT5ControlRsp"},
                                {"fields", QJsonObject{{"t5id", qint64(kDevice)}}}}));
        ASSERT_TRUE(pump([&] { return !MeetingStator::instance()->isT5Control(); }));
        // The counts are taken after control is lost, so the packets of the join are already
        // behind them and only those caused by the offer are measured.
        const size_t grabs = peer().packets(272).size();
        const size_t leaves = peer().packets(290).size();
        // A question from the first pass may still be counted, so the wait below looks for one box
        // more than before.
        const int asked = boxesWith(question);
        ASSERT_TRUE(peer().run({{"op", "send"},
                                {"command", 276},
                                {"t5id", qint64(kDevice)},
                                {"message", "InviteT5ControlReq"},
                                {"fields", QJsonObject{{"t5id", qint64(kDevice)}}}}));
        ASSERT_TRUE(pump([&] { return boxesWith(question) == asked + 1; }));
        // Nothing is asked of the relay before the user answers.
        ASSERT_TRUE(peer().settle(relay().shell));
        // Without the settle above, this could pass merely because an early request had not yet
        // reached the relay.
        EXPECT_EQ(peer().packets(272).size(), grabs);
        ASSERT_TRUE(answerBox(question, ok));
        ASSERT_TRUE(peer().waitPackets(272, grabs + 1));
        EXPECT_EQ(peer().packets(272).back().value("t5id").toInt(), int(kDevice));
        if (ok) {
            ASSERT_TRUE(pump([&] { return MeetingStator::instance()->isT5Control(); }));
            ASSERT_TRUE(peer().settle(relay().shell));
            // Taken after a settle, so a leave request sent by mistake would already be in the
            // record.
            EXPECT_EQ(peer().packets(290).size(), leaves);
        } else {
            ASSERT_TRUE(peer().waitPackets(290, leaves + 1));
            EXPECT_EQ(peer().packets(290).back().value("t5id").toInt(), int(kDevice));
            EXPECT_FALSE(MeetingStator::instance()->isT5Control());
            EXPECT_TRUE(window->deviceBar().getT5Page()->isHidden());
        }
        // After OK the client still holds the device. Clearing it lets the Cancel pass begin from
        // the same state as the first one.
        MeetingStator::instance()->clear();
    }
}

TEST_F(DeviceRelay, ScreenshotsOfTheChoosersAndTheDevicePage) {
    // Fixed names and a fixed window size keep the pictures independent of the machine the test
    // runs on.
    audio->capNames = {L"Built-in Audio Analog Stereo", L"USB Headset Mono"};
    audio->playNames = {L"Built-in Audio Analog Stereo", L"HDMI Output"};
    window->resize(1024, 640);
    window->show();
    MicrophoneChooseUI* microphone = window->deviceBar().getMicrophoneChooser();
    microphone->showWidget();
    ASSERT_TRUE(microphone->isVisible());
    saveShot(microphone, "device_microphone_chooser");
    microphone->hide();
    CameraChooseUI* camera = window->deviceBar().getCameraChooser();
    camera->showWidget();
    ASSERT_TRUE(camera->isVisible());
    saveShot(camera, "device_camera_chooser");
    camera->hide();

    joinDevice(true);
    ASSERT_TRUE(peer().settle(relay().shell));
    saveShot(window, "device_page");
    microphone->showWidget();
    // The two local sources fill only radios 0 and 1, so radio 2 appearing shows that the device's
    // list has replaced them. Only then is the second picture of this chooser taken.
    ASSERT_TRUE(pump([&] { return !microphone->ui()->radio(2)->isHidden(); }));
    saveShot(microphone, "device_microphone_chooser_of_the_device");
    microphone->hide();
}

}  // namespace
}  // namespace notifypeer
