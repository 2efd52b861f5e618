// The meeting window's device button with the program's own hooks and device chooser, the real
// device client connected to service/servers/t5_relay.py, and the real meeting manager, window and
// main action against service/servers/meeting_server.py: a click with a free device opens the
// chooser; choosing the device takes control of it and moves the meeting onto it; choosing the
// computer in the next showing sends the device away and brings the meeting back. Checked in
// the window and in the relay's record. Offscreen Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QListWidget>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

#include "core/container/IConfDataContainer.h"
#include "support/TestSupport.h"
#include "t5/ConnectedRelay.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"
#include "t5/TblT5Device.h"
#include "app/windows/MeetingWindows.h"
#include "uikit/KVPushButton.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/NotifyRig.h"
#include "ui/settings/SettingsMeetingHooks.h"
#include "ui/settings/T5DeviceSeams.h"
#include "ui/settings/T5StartMeetingCell.h"
#include "ui/settings/T5StartMeetingUI.h"

namespace notifypeer {
namespace {

using t5test::pump;
constexpr uint64_t kDevice = 4243;

// Ends the meeting window's loading screen when the device's lists arrive, as the program's
// shell does.
class LoadingShell : public t5test::FakeShell {
public:
    void stopMeetingLoading() override {
        FakeShell::stopMeetingLoading();
        if (IMeetingUI* window = IMeetingUI::share()) window->stopLoading();
    }
};

t5test::ConnectedRelay<LoadingShell>& relay() {
    return t5test::ConnectedRelay<LoadingShell>::instance();
}

// What a person does in the chooser while the device button runs it modally: `act` runs once
// the chooser is up and `ready` holds (bounded to 10 s; the chooser is cancelled when it does
// not), and is told whether it did.
struct WhileChooserRuns {
    QTimer timer;
    QElapsedTimer clock;
    bool acted = false;
    bool sawChooser = false;
    WhileChooserRuns(T5StartMeetingUI& chooser, std::function<bool()> ready, std::function<void()> act) {
        clock.start();
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, &chooser, ready, act] {
            if (!chooser.isVisible()) return;
            sawChooser = sawChooser || QApplication::activeModalWidget() == &chooser;
            if (ready()) {
                timer.stop();
                acted = true;
                act();
            } else if (clock.elapsed() > 10000) {
                timer.stop();
                chooser.onCancelBtnClicked();
            }
        });
        timer.start();
    }
};

class DeviceButton : public NotifyPeer {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay().ok) << "the scripted relay did not start or the client did not connect";
        ASSERT_TRUE(relay().peer.run({{"op", "clear_rules"}}));
        MeetingStator::instance()->clear();
        QSqlQuery(relay().db).exec("DELETE FROM t5device");
        T5::TblT5Device::instance()->resetCache();
        // The program's hooks, with the rig's panels.
        settingsHooks.panels = [this](MeetingWindowHooks::Panel panel) { return hooks.createPanel(panel); };
        windowHooks = &settingsHooks;
        start();
        manager->setT5StartMeetingUI(&chooser);
        seams.inMeeting = [this] { return client->container().IsInMeeting(); };
        seams.localUserId = [] { return kLocal; };
        seams.roomId = [this] { return client->container().GetCurrentRoom().RoomID; };
        seams.t5Exit = [this] { manager->T5Exit(); };
        room = client->container().GetCurrentRoom().RoomID;
    }
    void TearDown() override {
        MeetingStator::instance()->clear();
        NotifyPeer::TearDown();
    }
    t5test::RelayPeer& peer() { return relay().peer; }
    // The user's device, online and free in the relay's answers.
    void freeDevice() {
        T5::TblT5Device::instance()->insertDevice("", int(kDevice));
        ASSERT_TRUE(peer().rule(
            {{"command", 318},
             {"t5id", double(kDevice)},
             {"reply",
              QJsonObject{
                  {"t5id", double(kDevice)}, {"state", 1}, {"name", "Room 3"}, {"ip", "10.0.0.3"}}}}));
    }
    KVPushButton* button() { return window->ui()->T5Btn; }
    // Clicks the device button and, in the chooser it runs, confirms row `row` once the list
    // holds `rows` rows; false when the chooser never came up with them.
    bool chooseRow(int rows, int row) {
        WhileChooserRuns person(
            chooser, [&] { return chooser.cells().size() == rows; },
            [&] {
                chooser.list()->setCurrentRow(row);
                emit chooser.list()->itemClicked(chooser.list()->item(row));
                chooser.onConfirmBtnClicked();
            });
        button()->click();
        EXPECT_TRUE(person.sawChooser) << "the chooser did not run modally";
        return person.acted;
    }

    T5DeviceSeams seams;
    settings::MeetingHooks settingsHooks{seams};
    T5StartMeetingUI chooser{seams};
    uint32_t room = 0;
};

TEST_F(DeviceButton, ChoosingTheDeviceMovesTheMeetingOntoItAndTheComputerBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(freeDevice());
    ASSERT_TRUE(peer().rule({{"command", 272}, {"status", 0}, {"reply", QJsonObject{{"state", 1}}}}));
    const size_t lookups = peer().packets(318).size();
    const size_t controls = peer().packets(272).size();
    const size_t joins = peer().packets(288).size();
    const size_t leaves = peer().packets(290).size();
    const size_t lists = peer().packets(342).size();

    // The device: control, then the join with this meeting; the window goes to device mode.
    ASSERT_TRUE(chooseRow(2, 1)) << "the chooser did not list this computer and the device";
    EXPECT_GT(peer().packets(318).size(), lookups) << "the free devices were not asked for";
    ASSERT_TRUE(peer().waitPackets(272, controls + 1));
    EXPECT_EQ(peer().packets(272).back().value("t5id").toInt(), int(kDevice));
    ASSERT_TRUE(peer().waitPackets(288, joins + 1));
    const QJsonObject join = peer().packets(288).back().value("body").toObject();
    EXPECT_EQ(join.value("meetingid").toInt(), int(room));
    EXPECT_EQ(join.value("userid").toInt(), int(kLocal));
    ASSERT_TRUE(pump([&] { return !window->deviceBar().getT5Page()->isHidden(); })) << "no device mode";
    EXPECT_TRUE(MeetingStator::instance()->isT5Meeting());
    EXPECT_EQ(MeetingStator::instance()->t5id(), kDevice);
    ASSERT_TRUE(pump([&] { return button()->isEnabled(); }));
    EXPECT_EQ(button()->getState(), 0);
    // The device's audio lists end the loading screen of the join.
    ASSERT_TRUE(peer().waitPackets(342, lists + 1));
    ASSERT_TRUE(peer().settle(relay().shell));
    window->resize(900, 645);
    saveShot(window, "meeting_device_mode");

    // The computer: the device is told to leave, the meeting comes back, the button is free.
    ASSERT_TRUE(chooseRow(2, 0));
    ASSERT_TRUE(peer().waitPackets(290, leaves + 1));
    EXPECT_EQ(peer().packets(290).back().value("t5id").toInt(), int(kDevice));
    EXPECT_TRUE(chooser.changeToPC());
    ASSERT_TRUE(pump([&] { return window->deviceBar().getT5Page()->isHidden(); })) << "still in device mode";
    EXPECT_FALSE(MeetingStator::instance()->isT5Meeting());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->getState(), 0);
    EXPECT_EQ(peer().packets(272).size(), controls + 1) << "no second control request";
}

// Cancelling the chooser changes nothing and leaves the button usable.
TEST_F(DeviceButton, CancellingTheChooserLeavesTheMeetingOnTheComputer) {
    ASSERT_NO_FATAL_FAILURE(freeDevice());
    const size_t controls = peer().packets(272).size();
    WhileChooserRuns person(
        chooser, [&] { return chooser.cells().size() == 2; }, [&] { chooser.onCancelBtnClicked(); });
    button()->click();
    ASSERT_TRUE(person.acted);
    ASSERT_TRUE(peer().settle(relay().shell));
    EXPECT_EQ(peer().packets(272).size(), controls);
    EXPECT_TRUE(window->deviceBar().getT5Page()->isHidden());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->getState(), 0);
    EXPECT_FALSE(chooser.changeDevice());
}

// With no device recorded but one under control, the chooser offers this computer alone, and
// choosing it sends the device away.
TEST_F(DeviceButton, WithoutAFreeDeviceTheDeviceUnderControlCanOnlyGoBack) {
    MeetingStator::instance()->t5Control(kDevice);
    MeetingStator::instance()->t5Meeting(kDevice);
    const size_t leaves = peer().packets(290).size();
    ASSERT_TRUE(chooseRow(1, 0));
    ASSERT_EQ(chooser.cells().size(), 1);
    EXPECT_EQ(chooser.cells()[0]->getDeiveID(), 0u);
    ASSERT_TRUE(peer().waitPackets(290, leaves + 1));
    EXPECT_FALSE(MeetingStator::instance()->isT5Meeting());
    EXPECT_TRUE(button()->isEnabled());
}

}  // namespace
}  // namespace notifypeer
