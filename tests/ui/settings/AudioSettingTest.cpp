// The audio page and the audio test dialog offscreen, over a real configuration in a temporary
// folder, a recording audio device and a synthetic sound sink on a manual clock that the test
// sound plays into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "SettingsPagesRig.h"
#include "app/CapturedMessages.h"
#include "app/shell/KVErrorMessage.h"
#include "core/ContainerFakes.h"
#include "platform/audio/SyntheticAudio.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "t5/T5DeviceInfo.h"
#include "ui/settings/CAudioSettingDialog.h"
#include "ui/settings/T5DeviceSeams.h"
#include "ui/settings/CAudioSettingWidget.h"
#include "ui/settings/SettingsMeetingHooks.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace {

using settingstest::Container;

// The recording audio device, with volumes to read back.
class Audio : public kvtest::FakeAudioDevice {
public:
    // "audio" is the prefix of this device's entries in the log, so the tests look for strings
    // such as "audio.SetCapVolume(40)".
    explicit Audio(kvtest::CallLog& log) : FakeAudioDevice(log, "audio") {}
    // Answers from the field and adds nothing to the log, so the call lists compared below hold
    // writes alone. The two range pointers are left unwritten.
    HRESULT GetCapVolume(int* v, int*, int*) override {
        *v = capVolume;
        return S_OK;
    }
    HRESULT GetPlayVolume(int* v, int*, int*) override {
        *v = playVolume;
        return S_OK;
    }
    // The two volumes differ, so a page that mixed up microphone and speaker would fail on the
    // slider values and on what cancel gives back.
    int capVolume = 40;
    int playVolume = 60;
};

// Stands between the page and the engine: it hands out the recording device and keeps what a save
// tries to apply.
class AudioContainer : public Container {
public:
    IAudioDevice* GetAudioDevice() override { return audio; }
    // The parameters are recorded before the result is returned, so a test can also inspect a save
    // that was made to fail.
    bool ApplyAudioParam(AudioParam& p) override {
        appliedAudio.push_back(p);
        return applyAudioResult;
    }
    // A fixed code, from which the failed save's expected log message is built.
    uint32_t GetLastError() override { return 7; }
    // Not owned: it points at the fixture's device, and is null until SetUp assigns it.
    IAudioDevice* audio = nullptr;
    std::vector<AudioParam> appliedAudio;
    bool applyAudioResult = true;
};

// Base of the page tests. It starts in computer mode, with two inputs and two outputs on the
// recording device; the derived fixtures add a controlled device or a sound sink.
class AudioPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The stator is one object for the whole process, so control of a device left by an
        // earlier test would put the page into device mode here.
        MeetingStator::instance()->clear();
        // One name of each pair ends with a parenthesis and the other does not, which the test of
        // the lists relies on.
        audio.capNames = {L"Mic (USB)", L"Line In"};
        audio.playNames = {L"Speakers (HD)", L"Headphones"};
        box.audio = &audio;
    }
    void TearDown() override { MeetingStator::instance()->clear(); }

    // Returns the full stored set, so a test can change a few fields and write the rest back as it
    // was.
    AudioParam stored() {
        AudioParam p;
        box.config.ReadAudioParam(p);
        return p;
    }

    // Declaration order matters: the device takes a reference to the log when it is built, and
    // members are destroyed in reverse, so the log outlives the device and the device outlives the
    // container pointing at it.
    kvtest::CallLog log;
    Audio audio{log};
    AudioContainer box;
};

std::vector<QString> texts(QComboBox* list) {
    std::vector<QString> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i));
    return out;
}

// The fraction is cut, not rounded: -0.5 dB gives 99.5 and so 99, and -23.7 dB gives 76.3 and so
// 76. Results outside 0 to 100 are held at the ends, as 3 dB and -140 dB show.
TEST(AudioLoudness, BarIsHundredPlusDecibelsClamped) {
    struct Case {
        float db;
        int bar;
    };
    const Case cases[] = {{0.f, 100},  {3.f, 100},  {-0.5f, 99}, {-23.7f, 76},
                          {-60.f, 40}, {-99.9f, 0}, {-100.f, 0}, {-140.f, 0}};
    for (const Case& c : cases) EXPECT_EQ(CAudioSettingWidget::loudnessToBar(c.db), c.bar) << c.db;
}

TEST_F(AudioPage, ComputerListsNamesCloseWithParenthesisAndStoredIndexBeyondListSelectsFirst) {
    AudioParam p = stored();
    // Index 5 lies beyond the two inputs and must fall back to 0, while index 1 is valid for the
    // outputs and must be kept.
    p.AudioCapture = 5;
    p.AudioPlayer = 1;
    box.config.WriteAudioParam(p);
    CAudioSettingWidget page;
    page.active();
    EXPECT_EQ(texts(page.micList()), (std::vector<QString>{"Mic (USB)", "Line In)"}));
    EXPECT_EQ(texts(page.speakerList()), (std::vector<QString>{"Speakers (HD)", "Headphones)"}));
    EXPECT_EQ(page.micList()->currentIndex(), 0);
    EXPECT_EQ(page.speakerList()->currentIndex(), 1);
}

TEST_F(AudioPage, OutsideAMeetingSlidersAreUnusableAndSaveWritesNoVolume) {
    AudioParam p = stored();
    // Values unlike the recording device's 40 and 60, so a save that took its volumes from the
    // device instead of the configuration would show.
    p.CaptureVolume = 33;
    p.PlayerVolume = 44;
    box.config.WriteAudioParam(p);
    CAudioSettingWidget page;
    page.active();
    EXPECT_FALSE(page.micSlider()->isEnabled());
    EXPECT_FALSE(page.speakerSlider()->isEnabled());
    EXPECT_TRUE(log.only("audio.GetCapVolume").empty());
    page.save();
    ASSERT_EQ(box.appliedAudio.size(), 1u);
    EXPECT_EQ(box.appliedAudio[0].CaptureVolume, 33);
    EXPECT_EQ(box.appliedAudio[0].PlayerVolume, 44);
    EXPECT_EQ(box.appliedAudio[0].AutoAdjust, 1);
}

TEST_F(AudioPage, MicrophoneSliderSwitchesGainAndAutoAdjustInEngineAndConfig) {
    box.inMeeting = true;
    CAudioSettingWidget page;
    page.active();
    ASSERT_TRUE(page.micSlider()->isEnabled());
    EXPECT_EQ(page.micSlider()->value(), 40);
    EXPECT_EQ(page.speakerSlider()->value(), 60);
    struct Case {
        int v;
        int on;
    };
    // Goes off, on, off again and on, so both directions of the switch are seen. The last step, 1,
    // is the smallest volume that must count as on.
    for (const Case c : {Case{0, 0}, Case{55, 1}, Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.v);
        const size_t before = log.all().size();
        // Qt sends sliderMoved while the handle is held down, not for a plain setValue, so the
        // test emits the signal itself to stand for a drag.
        emit page.micSlider()->sliderMoved(c.v);
        const std::vector<std::string> calls(log.all().begin() + long(before), log.all().end());
        // The whole list is compared, so order counts: both switches come before the volume, and
        // an extra call would fail the test.
        EXPECT_EQ(calls, (std::vector<std::string>{"audio.SetParam(4100," + std::to_string(c.on) + ",4)",
                                                   "audio.SetParam(4103," + std::to_string(c.on) + ",1)",
                                                   "audio.SetCapVolume(" + std::to_string(c.v) + ")"}));
        // A second configuration object loads the folder afresh, so the values come from the file
        // and not from the memory of box.config. No save has been called: the drag alone must have
        // written them.
        CConfConfig reread(nullptr);
        const std::wstring path = QString::fromStdString(box.dir.path()).toStdWString();
        reread.SetConfigPath(path, path);
        reread.LoadConfig(nullptr);
        AudioParam fromFile;
        reread.ReadAudioParam(fromFile);
        EXPECT_EQ(fromFile.AGC, c.on);
        EXPECT_EQ(fromFile.CapVolumeAutoAdjust, c.on);
        EXPECT_EQ(fromFile.CaptureVolume, c.v);
    }
}

TEST_F(AudioPage, CancelRestoresTheVolumesReadAtFirstShowing) {
    box.inMeeting = true;
    CAudioSettingWidget page;
    page.active();
    // A drag reaches the device at once, so cancel has something to undo: 10 goes back to 40 and
    // 20 back to 60.
    emit page.micSlider()->sliderMoved(10);
    emit page.speakerSlider()->sliderMoved(20);
    EXPECT_TRUE(log.has("audio.SetPlayVolume(20)"));
    const size_t before = log.all().size();
    page.reset();
    const std::vector<std::string> calls(log.all().begin() + long(before), log.all().end());
    EXPECT_EQ(calls, (std::vector<std::string>{"audio.SetCapVolume(40)", "audio.SetPlayVolume(60)"}));
}

TEST_F(AudioPage, SaveInAMeetingWritesVolumesAndFailedApplyReportsFalse) {
    box.inMeeting = true;
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        box.applyAudioResult = result;
        box.appliedAudio.clear();
        CAudioSettingWidget page;
        page.active();
        page.testCheckBox()->setChecked(false);
        // setValue stands in for no drag here, so 12 and 34 can reach the applied parameters only
        // if the save reads the sliders.
        page.micSlider()->setValue(12);
        page.speakerSlider()->setValue(34);
        apptest::CapturedMessages messages;
        EXPECT_EQ(page.simpleSave(), result);
        // A failure is logged once, with the engine's reason.
        const QStringList expected =
            result ? QStringList{}
                   : QStringList{"ApplyAudioParam failed: " + KVErrorMessage::ClientErrorToMsg(7)};
        EXPECT_EQ(messages.messages.filter(QStringLiteral("ApplyAudioParam")), expected);
        ASSERT_EQ(box.appliedAudio.size(), 1u);
        EXPECT_EQ(box.appliedAudio[0].CaptureVolume, 12);
        EXPECT_EQ(box.appliedAudio[0].PlayerVolume, 34);
        UIConfig ui;
        box.config.ReadUIConfig(ui);
        EXPECT_EQ(ui.ShowAVTestWizard, 0) << "the check box is written also when applying failed";
        // Put back to 1 so that the second round, where applying fails, must write the 0 itself
        // and cannot pass on the value left by the first.
        ui.ShowAVTestWizard = 1;
        box.config.WriteUIConfig(ui);
    }
}

// --- device mode, without a relay: the lists and the slider -----------------------------------

class DevicePage : public AudioPage {
protected:
    void SetUp() override {
        // Must come first: it clears the stator, which would wipe out the device set up below.
        AudioPage::SetUp();
        MeetingStator* stator = MeetingStator::instance();
        T5::T5DeviceInfo info;
        info.t5id = 42;
        info.volume = 100;
        stator->refreshT5Info({info});
        stator->t5Control(42);
        stator->t5Meeting(42);
        T5::T5DeviceInfoList lists;
        // The page lists these codes from last to first: 5, 2, 0 for the speakers and -1, 3, 0 for
        // the microphones. The codes in use, 2 and 0, therefore stand at index 1 and index 2.
        lists.sound = {0, 2, 5};
        lists.microphone = {0, 3, -1};
        lists.audioinput = 0;
        lists.audiooutput = 2;
        stator->slot_getT5DeviceInfoList(lists);
        ASSERT_TRUE(stator->isT5Control());
    }
};

TEST_F(DevicePage, ListsShowCodesLastFirstAndTheVolumeCapsAtTheSlidersTop) {
    CAudioSettingWidget page;
    page.active();
    EXPECT_EQ(texts(page.speakerList()),
              (std::vector<QString>{"其他扬声器", "USB外接扬声器", "Varlo内置扬声器"}));
    EXPECT_EQ(texts(page.micList()),
              (std::vector<QString>{"其他麦克风", "USB外接麦克风", "Varlo内置麦克风"}));
    EXPECT_EQ(page.speakerList()->currentData().toInt(), 2);
    EXPECT_EQ(page.micList()->currentText(), QStringLiteral("Varlo内置麦克风"));
    // The device reports 100 but the slider ends at 99, so full volume shows as the top position.
    EXPECT_EQ(page.speakerSlider()->value(), 99);
    EXPECT_FALSE(page.micList()->isEnabled());
    EXPECT_FALSE(page.micSlider()->isEnabled());
    EXPECT_FALSE(page.isSmipleSave());
    EXPECT_TRUE(page.changedControls().isEmpty());
    // Moves the slider from 99 to 50 and the list from index 1 to 0; both changes must then be
    // reported, in the order given.
    page.speakerSlider()->setValue(50);
    page.speakerList()->setCurrentIndex(0);
    EXPECT_EQ(page.changedControls(), (QVector<int>{3, 2}));
    page.reset();
    EXPECT_TRUE(log.all().empty()) << "cancel touched the computer's device";
}

// --- the test sound ---------------------------------------------------------------------------

// A synthetic sink on a manual clock, registered as the sound backend for the page's player.
class SoundPage : public AudioPage {
protected:
    void SetUp() override {
        AudioPage::SetUp();
        // The factory captures this fixture and hands out references to its own device, so the
        // page's player ends up on the sink whose clock the test moves.
        platform::registerAudioBackend("audiopage-test", 1000,
                                       [this] { return std::make_unique<platform::AudioDeviceRef>(device); });
        sound = QString::fromStdString(box.dir.path()) + "/tone.wav";
        AVParam av;
        box.config.ReadAVParam(av);
        // The page takes the test sound's path from the configuration, so it is stored here,
        // before a test builds its page. The file itself does not exist until writeTone runs.
        av.TestSoundAudioPath = sound.toStdWString();
        box.config.WriteAVParam(av);
    }
    void TearDown() override {
        // Removed before the fixture goes away, since the registered factory holds a pointer to
        // it.
        platform::unregisterAudioBackend("audiopage-test");
        AudioPage::TearDown();
    }
    // One second of a full-scale-ish 1 kHz tone after a 42-byte header.
    void writeTone(int ms) {
        QFile f(sound);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(42, 'H'));
        QByteArray data;
        // 48 samples a millisecond make 48 kHz, so 600 ms gives 28,800 samples, or 57,600 bytes,
        // each sample written low byte first. One period of the tone takes 48 samples.
        for (int i = 0; i < 48 * ms; ++i) {
            const int16_t s = int16_t(16000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
            data.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
        }
        f.write(data);
    }
    // Moves the sink's clock in 5 ms steps, letting the page's queued reports in, until `until`.
    bool playUntil(const std::function<bool()>& until, int maxMs) {
        // maxMs counts the sink's time, not real time: 3000 allows 600 steps. The short sleep in
        // each step gives other threads a chance to run before the page's events are handled
        // again.
        for (int t = 0; t < maxMs; t += 5) {
            QApplication::processEvents();
            if (until()) return true;
            clock.advanceMs(5);
            QThread::usleep(300);
        }
        // Reports caused by the last step may still be queued, so they are delivered before the
        // final check.
        QApplication::processEvents();
        return until();
    }

    // Declared before the device, which is constructed with it.
    platform::ManualAudioClock clock;
    platform::SyntheticAudioDevice device{platform::SyntheticAudioSettings{}, clock};
    QString sound;
};

TEST_F(SoundPage, SpeakerTestFillsTheBarAndTheButtonReturnsAtTheEnd) {
    // The tone must be on disk before the click that starts playing it.
    writeTone(600);
    CAudioSettingDialog dialog;
    CAudioSettingWidget* page = dialog.page();
    dialog.show();
    page->testSpeakerButton()->click();
    EXPECT_TRUE(page->isPlaying());
    EXPECT_EQ(page->testSpeakerButton()->text(), QStringLiteral("停止播放音"));
    int highest = 0;
    ASSERT_TRUE(playUntil(
        [&] {
            // The condition runs once per step and keeps the largest reading, so the checks below
            // do not depend on what the bar shows later.
            highest = std::max(highest, page->speakerBar()->value());
            return highest > 80;
        },
        3000));
    // 20 log10(16000 / sqrt(2) / 32768) is about -9.2 dB: the bar near 90.
    EXPECT_GE(highest, 85);
    // Worked through: 100 - 9.24 is 90.76, cut to 90, with five either way allowed.
    EXPECT_LE(highest, 95);
    const kvtest::ProgramStyle style;  // the program's sheet draws the picture
    ASSERT_TRUE(style.loaded());
    // The clock stands still between the calls of playUntil, so the picture is taken in the middle
    // of the tone.
    const QImage shot = dialog.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QString folder = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/settings";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + "/audio_dialog_playing.png"));
    EXPECT_EQ(kvtest::screenshotFaults(&dialog, "audio_dialog_playing"), "");
    // Runs out the rest of the 600 ms; the button's text and the bar must then go back without
    // another click.
    ASSERT_TRUE(playUntil([&] { return !page->isPlaying(); }, 5000));
    EXPECT_EQ(page->testSpeakerButton()->text(), QStringLiteral("测试播放音"));
    EXPECT_EQ(page->speakerBar()->value(), 0);
}

// --- the dialog -------------------------------------------------------------------------------

TEST_F(AudioPage, DialogOkCancelAndTitleBarOnlyHideIt) {
    T5DeviceSeams seams;
    settings::MeetingHooks hooks(seams);
    // The dialog is made without a parent, so nothing in Qt's object tree would delete it and the
    // test owns it.
    std::unique_ptr<QWidget> made(hooks.createAudioTestDialog());
    auto* dialog = qobject_cast<CAudioSettingDialog*>(made.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(dialog->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog->page()->isActive()) << "the page initialises while the dialog is built";
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"OK", [&] { dialog->okButton()->click(); }},
        {"Cancel", [&] { dialog->cancelButton()->click(); }},
        {"title bar", [&] { dialog->titleBar()->closeButton()->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same dialog is shown again in each round, so closing it must hide it and leave it
        // usable.
        dialog->show();
        ASSERT_TRUE(dialog->isVisible());
        c.close();
        QApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(QPointer<CAudioSettingDialog>(dialog).isNull());
    }
    // Counted over all three ways of closing: the one entry comes from OK, and Cancel and the
    // title bar add none.
    EXPECT_EQ(box.appliedAudio.size(), 1u) << "only OK saves";
}

}  // namespace
