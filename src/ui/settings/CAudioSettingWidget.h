// The audio page, shown inside the audio test dialog. On this computer it chooses the
// microphone and speaker of the meeting's audio device, sets their volumes and plays the test
// sound with a loudness bar; while the client controls a meeting-room device it shows the
// device's microphones and speakers and sends the changed speaker and volume to it. The mode
// is asked afresh at every operation. Main thread only, but for the two player reports, which
// only emit queued signals.
#pragma once

#include <QWidget>

#include <cstdint>

#include "t5/T5MediaType.h"
#include "ui/settings/ISystemSetingPage.h"
#include "ui/settings/wavplayer/IKVPlayWavProc.h"
#include "uikit/ITranslator.h"

class CAudioSettingWidgetPrivate;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

class CAudioSettingWidget : public QWidget,
                            public ISystemSetingPage,
                            public ITranslator,
                            public IKVPlayWavProc {
    Q_OBJECT

public:
    enum ControlId { MicListId = 0, MicVolumeId = 1, SpeakerListId = 2, SpeakerVolumeId = 3 };

    explicit CAudioSettingWidget(QWidget* parent = nullptr);
    ~CAudioSettingWidget() override;

    void retranslate() override;
    void active() override;
    void change() override;
    void reset() override;
    void PowerInfoEvent(float level) override;
    void PlayDoneEvent() override;
    bool init() override;
    bool isSmipleSave() const override;
    bool simpleSave() override;
    bool saveChangedData(int controlId) override;
    void doBeforeSaveChangeDatas() override;

    // The loudness bar's value for a level in dBFS: full at 0 dB, empty at -100 dB.
    static int loudnessToBar(float level);

    QComboBox* micList() const;
    QComboBox* speakerList() const;
    QSlider* micSlider() const;
    QSlider* speakerSlider() const;
    QPushButton* testMicButton() const;
    QPushButton* testSpeakerButton() const;
    QProgressBar* micBar() const;
    QProgressBar* speakerBar() const;
    QCheckBox* testCheckBox() const;
    bool isPlaying() const;
    QTimer* speakerAnimation() const;
    QTimer* micAnimation() const;
    QTimer* micRetest() const;

signals:
    void powerInfoChanged(float level);
    void playerDoneNotify();

public slots:
    void slot_testT5deviceAudio(bool ok, T5::T5MediaType type);
    void slot_microphoneSoundDigital(uint64_t device, uint32_t level);
    void slot_flushT5DeviceInfo();
    void slot_powerInfoChanged(float level);
    void slot_playDown();

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class CAudioSettingWidgetPrivate;
    CAudioSettingWidgetPrivate* d;
};
