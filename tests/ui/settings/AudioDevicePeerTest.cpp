// The audio page while the client controls a meeting-room device, against the real device
// client connected to service/servers/t5_relay.py: what the page lists from the device's state and
// which requests its save, cancel and microphone test put on the wire (the relay's record).
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <string>
#include <vector>

#include "SettingsPagesRig.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"
#include "ui/settings/CAudioSettingWidget.h"

namespace {

using t5test::pump;

constexpr uint64_t kDevice = 4711;
// Requests on the wire.
constexpr int kSetVolume = 306;
constexpr int kSyncTimezone = 334;
constexpr int kTestAudio = 338;
constexpr int kSetAudioDevice = 340;

// One relay and one connected device client for the whole program (the page uses the
// process-wide client).
struct Env {
    t5test::RelayPeer peer;
    t5test::FakeShell shell;
    bool ok = false;
    Env() {
        if (!peer.start()) return;
        shell.serviceAddr = peer.address();
        T5::T5BizService* service = T5::T5BizService::instance();
        service->setConnectionSettings(t5test::fastSettings());
        service->init();
        ok = pump([&] { return service->isT5Connected(); });
    }
};

Env& env() {
    static Env* e = new Env;
    return *e;
}

std::vector<QString> texts(QComboBox* list) {
    std::vector<QString> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i));
    return out;
}

class DeviceAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env().ok) << "relay or device client did not come up";
        ASSERT_TRUE(peer().run({{"op", "clear_rules"}}));
        control(100);
    }
    void TearDown() override { MeetingStator::instance()->clear(); }

    t5test::RelayPeer& peer() { return env().peer; }
    size_t sent(int command) { return peer().packets(command).size(); }

    // The client controls device kDevice in a meeting: speakers 0, 2, 5 (5 playing), microphones
    // 0 and 3 (3 in use), the device's volume `volume`.
    void control(int volume) {
        MeetingStator* stator = MeetingStator::instance();
        stator->clear();
        T5::T5DeviceInfo info;
        info.t5id = kDevice;
        info.volume = volume;
        stator->refreshT5Info({info});
        stator->t5Control(kDevice);
        stator->t5Meeting(kDevice);
        T5::T5DeviceInfoList lists;
        lists.sound = {0, 2, 5};
        lists.microphone = {0, 3};
        lists.audioinput = 3;
        lists.audiooutput = 5;
        stator->slot_getT5DeviceInfoList(lists);
        ASSERT_TRUE(stator->isT5Control());
    }

    // Sends a request of no consequence for the page and waits until the relay has it: every
    // request the client wrote before it has arrived then.
    void flush() {
        const size_t n = sent(kSyncTimezone);
        T5::T5BizService::instance()->t5SyncTimeZone(QStringLiteral("UTC"), kDevice);
        ASSERT_TRUE(peer().waitPackets(kSyncTimezone, n + 1));
    }

    settingstest::Container box;
};

TEST_F(DeviceAudio, ListsTheDevicesCodesAndShowsAFullVolumeAtTheSlidersTop) {
    CAudioSettingWidget page;
    page.active();
    EXPECT_EQ(texts(page.speakerList()),
              (std::vector<QString>{"其他扬声器", "USB外接扬声器", "Varlo内置扬声器"}));
    EXPECT_EQ(page.speakerList()->currentData().toInt(), 5);
    EXPECT_EQ(page.micList()->currentData().toInt(), 3);
    EXPECT_EQ(page.speakerSlider()->value(), 99);
    page.resize(520, 400);
    const kvtest::ProgramStyle style;  // the program's sheet draws the picture
    ASSERT_TRUE(style.loaded());
    const QImage shot = page.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Kept for a look by eye, beside the settings dialog's.
    const QString folder = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/settings";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + "/audio_page_device.png"));
    EXPECT_EQ(kvtest::screenshotFaults(&page, "audio_page_device"), "");
}

TEST_F(DeviceAudio, SaveSendsOnlyWhatChanged) {
    struct Case {
        const char* name;
        int slider;        // -1: left alone
        int speakerIndex;  // -1: left alone
        int volumeSent;    // -1: no volume request
        int outputSent;    // -1: no speaker request
    };
    // The list holds 5, 2, 0 from the top; the device plays 5.
    const Case cases[] = {
        {"slider's top", 99, -1, 100, -1},
        {"below the top", 98, -1, 98, -1},
        {"low", 3, -1, 3, -1},
        {"speaker only", -1, 2, -1, 0},
        {"both", 40, 1, 40, 2},
        {"nothing", -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control(50);
        const size_t volumes = sent(kSetVolume), devices = sent(kSetAudioDevice);
        {
            CAudioSettingWidget page;
            page.active();
            ASSERT_EQ(page.speakerSlider()->value(), 50);
            if (c.slider >= 0) page.speakerSlider()->setValue(c.slider);
            if (c.speakerIndex >= 0) page.speakerList()->setCurrentIndex(c.speakerIndex);
            page.save();
        }
        flush();
        const std::vector<QJsonObject> v = peer().packets(kSetVolume);
        const std::vector<QJsonObject> d = peer().packets(kSetAudioDevice);
        ASSERT_EQ(v.size(), volumes + (c.volumeSent >= 0 ? 1 : 0));
        ASSERT_EQ(d.size(), devices + (c.outputSent >= 0 ? 1 : 0));
        if (c.volumeSent >= 0) {
            EXPECT_EQ(v.back()["t5id"].toDouble(), double(kDevice));
            EXPECT_EQ(v.back()["body"].toObject()["volume"].toInt(), c.volumeSent);
        }
        if (c.outputSent >= 0) {
            const QJsonObject body = d.back()["body"].toObject();
            EXPECT_EQ(d.back()["t5id"].toDouble(), double(kDevice));
            EXPECT_EQ(body["audiooutput"].toInt(-1), c.outputSent);
            EXPECT_EQ(body["audioinput"].toInt(-1), 3) << "the microphone in use goes with the speaker";
        }
    }
}

TEST_F(DeviceAudio, CancelSendsNothingToTheDevice) {
    const size_t before = peer().packets().size();
    {
        CAudioSettingWidget page;
        page.active();
        page.speakerSlider()->setValue(20);
        emit page.speakerSlider()->sliderMoved(20);
        page.speakerList()->setCurrentIndex(2);
        page.reset();
    }
    flush();
    const std::vector<QJsonObject> all = peer().packets();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back()["command"].toInt(), kSyncTimezone);
}

TEST_F(DeviceAudio, MicrophoneTestRepeatsUntilAReplyReportsFailure) {
    // Two good answers, then the device reports failure (the newest rule serves first).
    ASSERT_TRUE(peer().rule({{"command", kTestAudio}, {"status", 1}}));
    ASSERT_TRUE(peer().rule({{"command", kTestAudio}, {"times", 2}, {"status", 0}}));
    CAudioSettingWidget page;
    page.active();
    page.micRetest()->setInterval(30);
    QSignalSpy replies(T5::T5BizService::instance(), &T5::T5BizService::signal_testT5deviceAudio);
    const size_t before = sent(kTestAudio);
    page.testMicButton()->click();
    ASSERT_TRUE(peer().waitPackets(kTestAudio, before + 3, 10000));
    const std::vector<QJsonObject> tests = peer().packets(kTestAudio);
    for (size_t i = before; i < tests.size(); ++i) {
        EXPECT_EQ(tests[i]["t5id"].toDouble(), double(kDevice));
        EXPECT_EQ(tests[i]["body"].toObject()["device"].toInt(-1), int(T5::T5_MEDIA_TYPE_USB));
    }
    // The third answer failed: no fourth test, however long the page waits.
    ASSERT_TRUE(pump([&] { return replies.size() >= 3; }));
    EXPECT_FALSE(replies.at(2).at(0).toBool());
    t5test::pumpFor(300);
    EXPECT_FALSE(page.micRetest()->isActive());
    flush();
    EXPECT_EQ(sent(kTestAudio), before + 3);
}

TEST_F(DeviceAudio, MicrophoneRetestWaitsTwentySecondsByDefault) {
    CAudioSettingWidget page;
    EXPECT_EQ(page.micRetest()->interval(), 20000);
}

}  // namespace
