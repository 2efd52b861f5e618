// The meeting window as a person sees it, in English, in a meeting of four against
// service/servers/meeting_server.py with the real manager and window: camera and microphone on,
// muted, the camera off too, another participant's share viewed against
// service/servers/vncmp_server.py, and the meeting moved onto a meeting-room device. Each picture is
// kept under build/screenshots/meeting/ and none of its buttons is blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "appshare/support/SharingServerProcess.h"
#include "support/English.h"
#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/meeting/MeetingShareControl.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/NotifyRig.h"
#include "ui/meeting/ShareControlToolUi.h"
#include "ui/meeting/VideoImageManager.h"
#include "ui/meeting/VideoRig.h"
#include "uikit/KVPushButton.h"

namespace notifypeer {
namespace {

bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

// A participant's camera picture: lighter towards the top, in the participant's own hue (U, V),
// as the engine hands a decoded w x h frame over.
void showFrame(uint32_t user, uint8_t u, uint8_t v) {
    constexpr int w = 320, h = 180;
    std::vector<uint8_t> f(size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y) std::fill_n(f.begin() + long(y) * w, w, uint8_t(170 - 90 * y / h));
    std::fill(f.begin() + long(w) * h, f.begin() + long(w) * h * 5 / 4, u);
    std::fill(f.begin() + long(w) * h * 5 / 4, f.end(), v);
    tagBITMAPINFOHEADER header = videorig::i420Header(w, h);
    VideoImageManager::instance()->updateImage(user, 0, &header, f.data(), uint32_t(f.size()));
}

const _GUID kVncGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
const char kVncGuidHex[] = "0403020106050807090a0b0c0d0e0f10";
constexpr uint32_t kVncCheck = 4242;
constexpr uint32_t kSharer = 302;
constexpr uint64_t kDevice = 4242;

// The window built after the user chose English.
class WindowInEnglish : public NotifyPeer {
protected:
    void SetUp() override {
        english = std::make_unique<kvtest::English>();
        ASSERT_TRUE(english->loaded());
        start();
    }
    void TearDown() override {
        MeetingStator::instance()->clear();
        NotifyPeer::TearDown();
        english.reset();
    }
    std::unique_ptr<kvtest::English> english;
};

TEST_F(WindowInEnglish, NormalMutedCameraOffSharingAndOnTheDevice) {
    kvtest::SharingServerProcess vnc({"--guid", kVncGuidHex, "--user", std::to_string(kLocal),
                                      "--remote-user", std::to_string(kSharer), "--check",
                                      std::to_string(kVncCheck), "--no-echo"});
    ASSERT_FALSE(vnc.link().empty()) << vnc.output();
    RoomSrvInfo* servers = client->container().GetRoomSrvInfo();
    servers->VNCSrvGuid = kVncGuid;
    servers->VNCSrvCheckCode = kVncCheck;
    servers->VNCSrvAppID = 0x0603;
    servers->VNCSrvAddrLink = vnc.link();

    push(enterNotice({Participant{301, "Ann Lee", 1, 2, {{0, 2}}},
                      Participant{kSharer, "Bo Chen", 1, 2, {{0, 2}}},
                      Participant{303, "Cy Park", 1, 0, {{0, 2}}}}));
    sync();
    window->resize(1024, 640);
    window->show();
    const uint8_t hues[][2] = {{90, 160}, {160, 100}, {110, 110}};
    for (uint32_t i = 0; i < 3; ++i) showFrame(301 + i, hues[i][0], hues[i][1]);
    // Frames reach the tiles at their next 100 ms look.
    spinUntil([] { return false; }, milliseconds(300));

    window->setCameraBtnState(2);
    window->getCameraBtn()->setState(2);
    push(stateNotice(kLocal, audioState(0, 2)));
    ASSERT_TRUE(spinUntil([&] { return window->deviceBar().audioBtnState() == 2; }));
    saveShot(window, QStringLiteral("meeting_normal"));

    window->audioBtnClicked();
    ASSERT_EQ(window->getAudioBtn()->getState(), 0);
    saveShot(window, QStringLiteral("meeting_muted"));

    window->cameraBtnClicked();
    ASSERT_EQ(window->getCameraBtn()->getState(), 0);
    saveShot(window, QStringLiteral("meeting_camera_off"));

    push(stateNotice(kSharer, field("VNCState", 2)));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getShareView()->isVisible(); }));
    EXPECT_TRUE(kvtest::waitFor([&] { return !vnc.Events("viewreq").empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(window->shares().getShareControl()->text(), QStringLiteral("Viewing Bo Chen's desktop"));
    window->repaint();
    saveShot(window, QStringLiteral("meeting_sharing"));
    push(stateNotice(kSharer, field("VNCState", 0)));
    ASSERT_TRUE(spinUntil([&] { return !window->shares().getShareView()->isVisible(); }));

    // The user has a device, and the meeting moves onto it.
    emit T5::T5BizService::instance()->signal_deviceAdded(kDevice, true, true);
    EXPECT_TRUE(window->ui()->T5Btn->isVisible());
    MeetingStator* stator = MeetingStator::instance();
    stator->t5Control(kDevice);
    stator->t5Meeting(kDevice);
    emit T5::T5BizService::instance()->signal_t5joinMeeting(true, kDevice);
    ASSERT_FALSE(window->deviceBar().getT5Page()->isHidden());
    // The device's audio list ends the loading screen; the program's shell stops it, the rig has
    // none.
    T5::T5DeviceInfoList list;
    list.microphone = {0, 2};
    list.sound = {1};
    emit T5::T5BizService::instance()->signal_getT5DeviceInfoList(list);
    window->stopLoading();
    ASSERT_TRUE(spinUntil([&] { return window->ui()->audioArrowBtn->isVisible(); }));
    saveShot(window, QStringLiteral("meeting_device_mode"));
}

}  // namespace
}  // namespace notifypeer
