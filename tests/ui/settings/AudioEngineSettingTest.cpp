// The audio page on this computer over the engine's own audio device, on a synthetic sound
// device with named inputs and outputs: the lists, the volumes read from and given to the
// engine, and the gain switches in the engine and in config.xml.
#include <gtest/gtest.h>

// Before any Qt header: the engine's headers use Qt's keywords as names.
#include "av/avdevice/AudioDevice.h"
#include "av/avdevice/DeviceTestSupport.h"

#include <QDir>
#include <QComboBox>
#include <QImage>
#include <QSlider>

#include <algorithm>
#include <string>
#include <vector>

#include "SettingsPagesRig.h"
#include "t5/MeetingStator.h"
#include "support/TestSupport.h"
#include "ui/settings/CAudioSettingWidget.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace {

constexpr int kParamAgc = 4100;
constexpr int kParamAutoAdjust = 4103;

class EngineContainer : public settingstest::Container {
public:
    IAudioDevice* GetAudioDevice() override { return audio; }
    bool ApplyAudioParam(AudioParam& p) override {
        applied.push_back(p);
        return true;
    }
    IAudioDevice* audio = nullptr;
    std::vector<AudioParam> applied;
};

class EnginePage : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        MeetingStator::instance()->clear();
        platform::SyntheticAudioSettings s;
        s.inputName = "Desk Microphone (USB)";
        s.moreInputNames = {"Line In"};
        s.outputName = "Speakers";
        useDevice(s);
        WAVDevice::SetModuleLog(&factory.log);
        ASSERT_NE(nullptr, makeManager());
        HRESULT hr = E_FAIL;
        device = static_cast<WAVDevice::CAudioDevice*>(
            WAVDevice::CAudioDevice::CreateInstance(nullptr, &factory, &hr));
        ASSERT_EQ(S_OK, hr);
        device->NonDelegatingAddRef();
        box.audio = device;
    }
    void TearDown() override {
        box.audio = nullptr;
        if (device) {
            device->StopAudioDevice();
            device->NonDelegatingRelease();
        }
        SyntheticSound::TearDown();
    }
    // The engine runs as in a meeting.
    void startEngine() {
        ASSERT_EQ(S_OK, device->SetAudioEngine(0));
        ASSERT_EQ(S_OK, device->StartAudioDevice(0, 0));
    }
    int param(int id) {
        int32_t v = -1;
        EXPECT_EQ(S_OK, device->GetParam(id, &v, 4));
        return v;
    }
    AudioParam fromFile() {
        CConfConfig reread(nullptr);
        const std::wstring path = QString::fromStdString(box.dir.path()).toStdWString();
        reread.SetConfigPath(path, path);
        reread.LoadConfig(nullptr);
        AudioParam p;
        reread.ReadAudioParam(p);
        return p;
    }

    WAVDevice::CAudioDevice* device = nullptr;
    EngineContainer box;
};

std::vector<QString> texts(QComboBox* list) {
    std::vector<QString> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i));
    return out;
}

TEST_F(EnginePage, ListsTheEnginesDevicesAndAStoredIndexBeyondTheListSelectsTheFirst) {
    const kvtest::English english;  // for the picture kept
    ASSERT_TRUE(english.loaded());
    AudioParam p;
    box.config.ReadAudioParam(p);
    p.AudioCapture = 9;
    box.config.WriteAudioParam(p);
    CAudioSettingWidget page;
    page.active();
    EXPECT_EQ(texts(page.micList()), (std::vector<QString>{"Desk Microphone (USB)", "Line In)"}));
    EXPECT_EQ(texts(page.speakerList()), (std::vector<QString>{"Speakers)"}));
    EXPECT_EQ(page.micList()->currentIndex(), 0);
    page.resize(520, 400);
    const kvtest::ProgramStyle style;  // the program's sheet draws the picture
    ASSERT_TRUE(style.loaded());
    const QImage shot = page.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Kept for a look by eye, beside the settings dialog's.
    const QString folder = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/settings";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + "/audio_page_computer.png"));
    EXPECT_EQ(kvtest::screenshotFaults(&page, "audio_page_computer"), "");
}

TEST_F(EnginePage, OutsideAMeetingTheSlidersAreUnusableAndSaveWritesNoVolume) {
    AudioParam p;
    box.config.ReadAudioParam(p);
    p.CaptureVolume = 21;
    p.PlayerVolume = 43;
    box.config.WriteAudioParam(p);
    CAudioSettingWidget page;
    page.active();
    EXPECT_FALSE(page.micSlider()->isEnabled());
    EXPECT_FALSE(page.speakerSlider()->isEnabled());
    page.save();
    ASSERT_EQ(box.applied.size(), 1u);
    EXPECT_EQ(box.applied[0].CaptureVolume, 21);
    EXPECT_EQ(box.applied[0].PlayerVolume, 43);
}

// This engine keeps the system's volumes: the page reads none, so cancel gives none back.
TEST_F(EnginePage, MicrophoneAtZeroSwitchesGainOffInTheEngineAndConfig) {
    startEngine();
    box.inMeeting = true;
    CAudioSettingWidget page;
    page.active();
    ASSERT_TRUE(page.micSlider()->isEnabled());
    struct Case {
        int v;
        int on;
    };
    for (const Case c : {Case{0, 0}, Case{55, 1}, Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.v);
        emit page.micSlider()->sliderMoved(c.v);
        EXPECT_EQ(param(kParamAgc), c.on);
        EXPECT_EQ(param(kParamAutoAdjust), c.on);
        const AudioParam stored = fromFile();
        EXPECT_EQ(stored.AGC, c.on);
        EXPECT_EQ(stored.CapVolumeAutoAdjust, c.on);
        EXPECT_EQ(stored.CaptureVolume, c.v);
    }
    page.reset();
    EXPECT_EQ(param(kParamAgc), 1) << "cancel leaves the last switch in place";
}

}  // namespace
