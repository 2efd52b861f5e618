// The microphone and speaker chooser: the pop-up of the audio arrow. It lists up to four of
// this computer's capture and playing devices, or the meeting-room device's audio devices
// while the meeting runs on one, and switches the one picked. Main thread only.
#pragma once

#include <QPoint>
#include <QString>

#include "ui/meeting/MeetingSubUI.h"
#include "uikit/ITranslator.h"

class MeetingSession;
class IConfDataContainer;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class Ui_MicrophoneChooseUI {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* radioButton = nullptr;
    QRadioButton* radioButton_2 = nullptr;
    QRadioButton* radioButton_3 = nullptr;
    QRadioButton* radioButton_4 = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QRadioButton* radioButton_5 = nullptr;
    QRadioButton* radioButton_6 = nullptr;
    QRadioButton* radioButton_7 = nullptr;
    QRadioButton* radioButton_8 = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* settingBtn = nullptr;
    QLabel* label = nullptr;

    void setupUi(QWidget* chooser);
    void retranslateUi(QWidget* chooser);
    // Microphone slots 0-3 then speaker slots 0-3.
    QRadioButton* radio(int index) const;
};

class MicrophoneChooseUI : public FloatChildUi, public ITranslator {
    Q_OBJECT

public:
    explicit MicrophoneChooseUI(QWidget* parent = nullptr);
    ~MicrophoneChooseUI() override;

    // The manager whose container and meeting type the chooser reads (none: nothing listed).
    void setMeetingManager(MeetingSession* manager);
    void setCurPos(QPoint pos);
    void showWidget() override;
    void clearUi();
    void initT5Device();
    void retranslate() override;

    int currentMicrophone() const { return curMic_; }
    int currentSpeaker() const { return curSpeaker_; }
    Ui_MicrophoneChooseUI* ui() const { return ui_; }

    // The label of a meeting-room device's audio device by its type code; empty outside 0-3.
    static QString t5MicrophoneLabel(int code);
    static QString t5SpeakerLabel(int code);

signals:
    void meetingIdChagned(QString id);

public slots:
    void onRadioBtnClicked(bool on);
    void onSettingBtnClicked();
    void slot_flushT5DeviceInfo();

protected:
    void changeEvent(QEvent* event) override;

private:
    IConfDataContainer* container() const;
    void selectSlots();

    Ui_MicrophoneChooseUI* ui_;
    int curMic_ = 0;
    int curSpeaker_ = 0;
    QString firstMicName_;
    QString firstSpeakerName_;
    QPoint pos_;
    MeetingSession* manager_ = nullptr;
};
