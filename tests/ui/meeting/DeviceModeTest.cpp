// The device choosers, the local device buttons and the meeting-room device mode against
// service/servers/meeting_server.py with the real meeting manager, window and CConfMainAction; this
// computer's audio and video devices are the container's recording fakes. Offscreen Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

#include "app/messagebox/MessageboxManage.h"
#include "core/config/IConfConfig.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/NotifyRig.h"
#include "uikit/KVPushButton.h"

namespace notifypeer {
namespace {

// How many queued boxes show `text`, and the level of the last of them.
int boxesWith(const QString& text, int* level = nullptr) {
    int n = 0;
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries()) {
        if (!entry.box) continue;
        // The walk leaves the inner loop at the first matching label, so a box that repeats the
        // text counts once. The level is overwritten by each matching box and stays untouched when
        // none matches, so callers start it at a known value.
        for (QLabel* label : entry.box->findChildren<QLabel*>())
            if (label->text() == text) {
                ++n;
                if (level) *level = int(entry.level);
                break;
            }
    }
    return n;
}

// The default limit is ten seconds. Callers wrap the result in ASSERT_TRUE, so a condition that
// never comes true ends the test instead of letting the later checks run on stale state.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

// The fixture starts the client and window of NotifyPeer and keeps a handle on the fake audio
// device. Tests set device names and failures through it, then read what the client did from the
// factory's call log and from the state writes.
class DeviceMode : public NotifyPeer {
protected:
    void SetUp() override {
        start();
        // Calling back() on an empty list would be undefined, and a fatal failure in SetUp keeps
        // the test body from running with a null audio pointer.
        ASSERT_FALSE(client->factory().audios.empty());
        audio = client->factory().audios.back();
    }
    void TearDown() override {
        // The stator is a singleton that outlives the fixture. Several tests put device 4242 under
        // control in it, and without this the next test would start in device mode.
        MeetingStator::instance()->clear();
        NotifyPeer::TearDown();
    }
    // Returns the logged calls of one operation with the part before the first dot cut off.
    // Searching for the dot, the name and the opening parenthesis matches whole operation names
    // only, so an entry ending in ".SetCapMute(1)" comes back as "SetCapMute(1)".
    std::vector<std::string> audioCalls(const std::string& op) {
        std::vector<std::string> out;
        for (const std::string& call : client->factory().log.all())
            if (call.find("." + op + "(") != std::string::npos)
                out.push_back(call.substr(call.find('.') + 1));
        return out;
    }
    // The 6509 audio or video states the client sent for the local user, in order.
    std::vector<std::string> sentStates(const char* group) {
        std::vector<std::string> out;
        for (const std::string& text : stateWrites(kLocal)) {
            // A write without the asked group gives an empty string and is skipped, so positions
            // in the result count writes of that group alone. Tests rely on this when they index
            // from a size taken earlier.
            const std::string g = groupOf(text, group);
            if (!g.empty()) out.push_back(valueOf(g, "State"));
        }
        return out;
    }
    // Borrowed from the client's factory, never deleted here. It is the last audio device the
    // factory had made by the end of start().
    kvtest::FakeAudioDevice* audio = nullptr;
};

// The name lists are refilled before each showWidget, so the chooser has to read the devices anew
// every time it opens. In the first case six sources fill only radios 0 to 3, while two sinks show
// two of the radios 4 to 7. In the second case there is no sink and the whole speaker group is
// hidden.
TEST_F(DeviceMode, MicrophoneChooserListsAtMostFourAndTheSpeakersByCount) {
    struct Case {
        int mics, speakers;
        int shownMics, shownSpeakers;
        bool speakerGroup;
    } cases[] = {{6, 2, 4, 2, true}, {1, 0, 1, 0, false}, {3, 6, 3, 4, true}};
    MicrophoneChooseUI* chooser = window->deviceBar().getMicrophoneChooser();
    ASSERT_NE(chooser, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mics << " mics " << c.speakers << " speakers");
        audio->capNames.clear();
        audio->playNames.clear();
        for (int i = 0; i < c.mics; ++i) audio->capNames.push_back(L"source " + std::to_wstring(i));
        for (int i = 0; i < c.speakers; ++i) audio->playNames.push_back(L"sink " + std::to_wstring(i));
        chooser->showWidget();
        ASSERT_TRUE(chooser->isVisible());
        int mics = 0, speakers = 0;
        for (int i = 0; i < 4; ++i) {
            // isHidden reports whether this radio itself was hidden, whatever the state of its
            // parents, which is the chooser's own decision about the slot.
            if (!chooser->ui()->radio(i)->isHidden()) {
                ++mics;
                EXPECT_EQ(chooser->ui()->radio(i)->text(), QStringLiteral("source %1").arg(i));
            }
            // The speakers use the second half of the radios, so speaker i sits at 4 + i.
            if (!chooser->ui()->radio(4 + i)->isHidden()) ++speakers;
        }
        EXPECT_EQ(mics, c.shownMics);
        EXPECT_EQ(speakers, c.shownSpeakers);
        EXPECT_EQ(!chooser->ui()->groupBox_2->isHidden(), c.speakerGroup);
        // Closed again so that the visibility check of the next case can only pass through its own
        // showWidget.
        chooser->hide();
    }
}

TEST_F(DeviceMode, MicrophonePickKeepsTheSpeakerAndAFailedApplyTellsOnce) {
    audio->capNames = {L"a", L"b", L"c"};
    audio->playNames = {L"x", L"y"};
    IConfConfig* config = client->container().GetConfConfig();
    AudioParam param;
    // Read before writing, so that the fields this test does not set keep their stored values.
    config->ReadAudioParam(param);
    param.AudioPlayer = 1;
    param.AudioCapture = 0;
    config->WriteAudioParam(param);
    MicrophoneChooseUI* chooser = window->deviceBar().getMicrophoneChooser();
    chooser->showWidget();
    // The buttons are numbered from 1 and the speakers begin at the fifth, so radioButton_6 stands
    // for speaker index 1, the one stored above. In the same way radioButton_3 below is capture
    // index 2.
    EXPECT_TRUE(chooser->ui()->radioButton_6->isChecked());
    chooser->ui()->radioButton_3->click();
    EXPECT_FALSE(chooser->isVisible());
    AudioParam stored;
    config->ReadAudioParam(stored);
    EXPECT_EQ(stored.AudioCapture, 2);
    EXPECT_EQ(stored.AudioPlayer, 1);
    // A successful apply shows no box. This also makes the single box counted further down the
    // work of the failing pick alone.
    EXPECT_EQ(visibleBox(), nullptr);

    // The picked source is gone: the engine cannot start it.
    audio->results["StartCapture"] = E_FAIL;
    chooser->showWidget();
    // Index 1 differs from the stored index 2, so this click is a real change and reaches the
    // engine, where StartCapture now fails.
    chooser->ui()->radioButton_2->click();
    ASSERT_TRUE(spinUntil([] { return visibleBox() != nullptr; }));
    int level = 0;
    EXPECT_EQ(boxesWith(QStringLiteral("音频设置失败!"), &level), 1);
    EXPECT_EQ(level, 5);
}

TEST_F(DeviceMode, NoAudioDeviceKeepsTheMicrophoneChooserClosed) {
    // A chooser of a manager without container has no audio device to list.
    MicrophoneChooseUI chooser;
    chooser.showWidget();
    EXPECT_FALSE(chooser.isVisible());
}

// For a device, the code itself is the radio's index. Microphone codes 0 and 2 take radios 0 and 2
// and leave 1 and 3 hidden with empty text, code 7 has no radio among the four, and sound code 1
// lands on radio 4 + 1 = 5.
TEST_F(DeviceMode, DeviceMicrophoneCodesNameTheirSlots) {
    MeetingStator* stator = MeetingStator::instance();
    // Control and meeting are both set for the same id that the list arrives under, so the chooser
    // shows the device's list and not this computer's sources.
    stator->t5Control(4242);
    stator->t5Meeting(4242);
    T5::T5DeviceInfoList list;
    list.microphone = {0, 2, 7};
    list.sound = {1};
    stator->slot_syncT5DeviceList(4242, list);
    MicrophoneChooseUI* chooser = window->deviceBar().getMicrophoneChooser();
    chooser->showWidget();
    ASSERT_TRUE(chooser->isVisible());
    const QString expected[] = {QStringLiteral("Varlo内置麦克风"), QString(), QStringLiteral("USB外接麦克风"),
                                QString()};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chooser->ui()->radio(i)->isHidden(), expected[i].isEmpty());
        EXPECT_EQ(chooser->ui()->radio(i)->text(), expected[i]);
    }
    EXPECT_FALSE(chooser->ui()->radio(5)->isHidden());
    EXPECT_EQ(chooser->ui()->radio(5)->text(), QStringLiteral("HDMI"));
    // The camera chooser names the device's camera and a click changes nothing.
    CameraChooseUI* camera = window->deviceBar().getCameraChooser();
    AVParam before;
    client->container().GetConfConfig()->ReadAVParam(before);
    camera->showWidget();
    EXPECT_EQ(camera->ui()->radioButton_1->text(), QStringLiteral("Varlo摄像头"));
    const size_t writes = stateWrites(kLocal).size();
    camera->ui()->radioButton_2->click();
    // Nothing is expected to happen, so there is no condition to wait for. The fixed wait gives a
    // write time to go out before the counts are compared.
    JoinClient::spinFor(milliseconds(100));
    EXPECT_EQ(stateWrites(kLocal).size(), writes);
}

TEST_F(DeviceMode, CameraPickSwitchesTheVideoOffStoresTheIndexAndOn) {
    CameraChooseUI* chooser = window->deviceBar().getCameraChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->showWidget();
    EXPECT_FALSE(chooser->ui()->radioButton_1->isHidden());
    EXPECT_TRUE(chooser->ui()->radioButton_2->isHidden());
    const size_t before = sentStates("Video").size();
    // click() works on a hidden button as long as it is enabled. That lets the test pick index 1
    // although only the first camera is listed.
    chooser->ui()->radioButton_2->click();
    EXPECT_FALSE(chooser->isVisible());
    // One pick makes two video writes, state 0 and then state 2. They are looked up from the
    // earlier count, so states sent while joining do not shift the positions.
    ASSERT_TRUE(spinUntil([&] { return sentStates("Video").size() >= before + 2; }));
    const auto states = sentStates("Video");
    EXPECT_EQ(states[before], "0");
    EXPECT_EQ(states[before + 1], "2");
    // The main action keeps the index within the local user's channels (one here): it is 0
    // again, so picking the first camera only closes the pop-up.
    AVParam stored;
    client->container().GetConfConfig()->ReadAVParam(stored);
    EXPECT_EQ(stored.DefaultVideoCapIndex, 0);
    chooser->showWidget();
    chooser->ui()->radioButton_1->click();
    JoinClient::spinFor(milliseconds(150));
    // The total is still the two writes of the first pick, so choosing the camera already in use
    // sent nothing.
    EXPECT_EQ(sentStates("Video").size(), before + 2);
    EXPECT_FALSE(chooser->isVisible());
}

// Follows the button through its three states: a click at 2 goes to 0 and mutes capture, a click
// at 0 goes to 1 and sends that state to the room, and only the room's notice brings it to 2, with
// capture unmuted.
TEST_F(DeviceMode, AudioButtonMutesCaptureUntilTheRoomGrantsIt) {
    KVPushButton* button = window->getAudioBtn();
    QSignalSpy emitted(button, &KVPushButton::stateChanged);
    ToastSpy toasts;
    window->setAudioBtnState(2);
    window->audioBtnClicked();
    EXPECT_EQ(window->deviceBar().audioBtnState(), 0);
    EXPECT_EQ(button->getState(), 0);
    ASSERT_FALSE(audioCalls("SetCapMute").empty());
    EXPECT_EQ(audioCalls("SetCapMute").back(), "SetCapMute(1)");
    window->audioBtnClicked();
    EXPECT_EQ(window->deviceBar().audioBtnState(), 1);
    EXPECT_EQ(button->getState(), 1);
    // Each of the two clicks sends a state, so waiting for two entries makes sure that back() is
    // the one from the second click.
    ASSERT_TRUE(spinUntil([&] { return sentStates("Audio").size() >= 2; }));
    EXPECT_EQ(sentStates("Audio").back(), "1");

    // A local state 1 changes nothing but is still told.
    emitted.clear();
    window->OnUserAudioState(kLocal, 1);
    EXPECT_EQ(window->deviceBar().audioBtnState(), 1);
    // Exactly one signal carrying 1 is expected although the button was already at 1, so listeners
    // hear of it even without a change.
    ASSERT_EQ(emitted.size(), 1);
    EXPECT_EQ(emitted.at(0).at(0).toInt(), 1);

    push(stateNotice(kLocal, audioState(0, 2)));
    ASSERT_TRUE(spinUntil([&] { return window->deviceBar().audioBtnState() == 2; }));
    EXPECT_EQ(button->getState(), 2);
    EXPECT_EQ(audioCalls("SetCapMute").back(), "SetCapMute(0)");
    EXPECT_NE(std::find(toasts.shown.begin(), toasts.shown.end(), QStringLiteral("取消静音")),
              toasts.shown.end());
}

TEST_F(DeviceMode, CameraButtonCyclesAndTheMiddleStateStays) {
    // A click swaps 2 and 0. State 1 is left alone, so that row checks only the button and the
    // bar.
    const struct { int from, to; } cases[] = {{2, 0}, {0, 2}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        window->setCameraBtnState(c.from);
        const size_t before = sentStates("Video").size();
        window->cameraBtnClicked();
        EXPECT_EQ(window->deviceBar().cameraBtnState(), c.to);
        EXPECT_EQ(window->getCameraBtn()->getState(), c.to);
        // Waiting for a new write in the state 1 case would run into the time limit, because the
        // click is not meant to change anything.
        if (c.to != 1) {
            ASSERT_TRUE(spinUntil([&] { return sentStates("Video").size() > before; }));
            EXPECT_EQ(sentStates("Video").back(), std::to_string(c.to));
        }
    }
}

TEST_F(DeviceMode, ArrowsOpenAboveTheirButtonsAndASecondClickHides) {
    // The window is shown first so that the arrow buttons have a real place on the screen to
    // compare with.
    window->show();
    for (bool camera : {true, false}) {
        SCOPED_TRACE(camera);
        QWidget* chooser = camera ? static_cast<QWidget*>(window->deviceBar().getCameraChooser())
                                  : static_cast<QWidget*>(window->deviceBar().getMicrophoneChooser());
        QWidget* arrow = camera ? window->ui()->cameraArrowBtn : window->ui()->audioArrowBtn;
        auto click = [&] { camera ? window->cameraArrowClicked() : window->audioArrowClicked(); };
        click();
        ASSERT_TRUE(chooser->isVisible());
        const QPoint p = arrow->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(chooser->x(), p.x());
        // The chooser's bottom edge meets the arrow's top edge. With the arrow at a global y of
        // 600 and a chooser 200 high, the chooser sits at y 400.
        EXPECT_EQ(chooser->y() + chooser->height(), p.y());
        click();
        EXPECT_FALSE(chooser->isVisible());
    }
}

TEST_F(DeviceMode, DeviceJoinMutesThisComputerAndAFailureStaysHere) {
    MeetingStator* stator = MeetingStator::instance();
    stator->t5Control(4242);
    stator->t5Meeting(4242);
    // The service's signal is emitted directly, in place of an answer from a device, and the
    // checks follow at once without spinning.
    emit T5::T5BizService::instance()->signal_t5joinMeeting(true, 4242);
    ASSERT_NE(window->deviceBar().getT5Page(), nullptr);
    EXPECT_FALSE(window->deviceBar().getT5Page()->isHidden());
    EXPECT_EQ(audioCalls("SetCapMute").back(), "SetCapMute(1)");
    EXPECT_EQ(audioCalls("SetPlayMute").back(), "SetPlayMute(1)");
    EXPECT_EQ(window->deviceBar().cameraBtnState(), 2);
    EXPECT_EQ(window->deviceBar().audioBtnState(), 0);
    EXPECT_FALSE(manager->isFirstT5Join());

    // Lost control: back to this computer, unmuted, told on the screen.
    ToastSpy toasts;
    emit T5::T5BizService::instance()->signal_server_lostT5Control(4242);
    EXPECT_TRUE(window->deviceBar().getT5Page()->isHidden());
    EXPECT_FALSE(stator->isT5Control());
    EXPECT_EQ(audioCalls("SetCapMute").back(), "SetCapMute(0)");
    EXPECT_EQ(audioCalls("SetPlayMute").back(), "SetPlayMute(0)");
    EXPECT_NE(std::find(toasts.shown.begin(), toasts.shown.end(),
                        QStringLiteral("Varlo网络已断开,正在切换到PC开会...")),
              toasts.shown.end());

    // Losing control has cleared the stator, so control is taken again before the failing answer.
    // Otherwise the answer would come for a device nobody controls.
    stator->t5Control(4242);
    emit T5::T5BizService::instance()->signal_t5joinMeeting(false, 4242);
    EXPECT_TRUE(window->deviceBar().getT5Page()->isHidden());
    EXPECT_EQ(boxesWith(QStringLiteral("连接Varlo失败，请检查Varlo的网络后重试")), 1);
}

TEST_F(DeviceMode, AJoinAnswerOutsideAMeetingOnlyClearsTheState) {
    MeetingStator* stator = MeetingStator::instance();
    stator->t5Control(4242);
    // The answer reports success but comes when the client is no longer in a meeting. It must open
    // neither the device page nor a message box.
    client->container().SetInMeeting(false);
    emit T5::T5BizService::instance()->signal_t5joinMeeting(true, 4242);
    EXPECT_FALSE(stator->isT5Control());
    EXPECT_TRUE(window->deviceBar().getT5Page()->isHidden());
    EXPECT_TRUE(MessageboxManage::instance()->entries().empty());
    // The checks above are EXPECTs, which do not return on failure, so the flag is put back in
    // every case before TearDown runs.
    client->container().SetInMeeting(true);
}

TEST_F(DeviceMode, DeviceButtonWithoutRelayToastsAndComesBack) {
    ToastSpy toasts;
    // No relay is connected in this test, so the click takes the failing path. The button has to
    // be enabled and back at state 0 by the time the call returns.
    window->T5BtnClicked();
    EXPECT_TRUE(window->ui()->T5Btn->isEnabled());
    EXPECT_EQ(window->ui()->T5Btn->getState(), 0);
    EXPECT_NE(std::find(toasts.shown.begin(), toasts.shown.end(), QStringLiteral("连接Varlo服务器异常")),
              toasts.shown.end());
}

}  // namespace
}  // namespace notifypeer
