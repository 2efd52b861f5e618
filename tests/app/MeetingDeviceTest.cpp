// The device choice before a start, against service/servers/t5_relay.py: with a registered
// device that the relay reports free, the dialog is shown in a nested loop; cancelling it ends
// the request without a service call, choosing the device asks the relay for its control and
// the start goes on.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AppRig.h"
#include "MeetingFakes.h"
#include "RelayPeer.h"
#include "ServicesSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "support/standin/StandinMeeting.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/TblT5Device.h"

namespace {

namespace fs = std::filesystem;
using apptest::spinUntil;

// Runs `act` on the dialog from inside the request's nested loop, once it lists its rows.
class DialogDriver {
public:
    DialogDriver(standin::T5StartMeetingUI* dialog, int rows, std::function<void()> act) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, dialog, rows, act] {
            if (!dialog->isVisible() || dialog->rows() < rows) return;
            timer_.stop();
            act();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

TEST(MeetingDevice, TheDeviceDialogCancelsOrHandsTheStartToTheChosenDevice) {
    const int relayPort = kvtest::freeLoopbackPort();
    std::string config = apptest::configXml();
    config.replace(config.find("127.0.0.1:9</T5Services>"), 11, "127.0.0.1:" + std::to_string(relayPort));
    apptest::AppRig rig(config);
    auto core = std::make_shared<apptest::FakeCoreState>();
    rig.seams.meetingCore = [core] { return new apptest::FakeMeetingCore(core); };
    fs::create_directories(rig.appDir() + "/database");
    fs::copy_file(KV_BUILT_DATABASE, rig.appDir() + "/database/korvani.db");
    rig.build();
    apptest::Relay relay(relayPort);
    ASSERT_TRUE(spinUntil([&] { return relay.poll(); })) << "the relay did not start";
    ASSERT_TRUE(rig.app().init());
    ASSERT_TRUE(spinUntil([] { return T5::T5BizService::instance()->isT5Connected(); }));

    IConfConfig* conf = rig.app().getContainer()->GetConfConfig();
    LoginParam login;
    conf->ReadLoginParam(login);
    login.UserNameList = {L"owner@example.com"};
    conf->WriteLoginParam(login);
    rig.app().slot_loginImSucess(true);
    T5::TblT5Device::instance()->insertDevice(GuiCommon::getCurUserName(), 42);
    // The device is on line and free.
    relay.command(QJsonObject{{"op", "rule"},
                              {"command", 318},
                              {"reply", QJsonObject{{"t5id", 42}, {"name", "Room A"}, {"state", 1}}}});
    auto* dialog = dynamic_cast<standin::T5StartMeetingUI*>(
        rig.app().getMeetingManager()->getT5StartMeetingUI());
    ASSERT_NE(dialog, nullptr);
    QSignalSpy begins(KVSignaler::instance(), &KVSignaler::sig_meeting_begin);
    QSignalSpy ends(KVSignaler::instance(), &KVSignaler::sig_meeting_end);

    {
        DialogDriver cancel(dialog, 2, [dialog] { dialog->cancel(); });
        emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
    }
    EXPECT_EQ(begins.count(), 1);
    EXPECT_EQ(ends.count(), 1);
    EXPECT_TRUE(core->calls.empty());
    EXPECT_EQ(rig.app().getMeetingManager()->getMeetingUi(), nullptr);

    {
        DialogDriver choose(dialog, 2, [dialog] { dialog->choose(1); });
        emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
    }
    EXPECT_EQ(begins.count(), 2);
    EXPECT_EQ(ends.count(), 1);
    ASSERT_EQ(relay.packets(272).size(), 1u);
    EXPECT_EQ(relay.packets(272)[0]["t5id"].toInt(), 42);
    EXPECT_EQ(core->count("add"), 1);
    EXPECT_NE(rig.app().getMeetingManager()->getMeetingUi(), nullptr);
    EXPECT_TRUE(MeetingStator::instance()->isT5Control());
    // The device state is process-wide: the next test starts without one.
    MeetingStator::instance()->clear();
}

}  // namespace
