// The camera chooser: the pop-up of the camera arrow. It lists this computer's first camera
// (the meeting-room device's camera while the meeting runs on one) and makes the one picked
// the camera of the local video. Main thread only.
#pragma once

#include "ui/meeting/MeetingSubUI.h"
#include "uikit/ITranslator.h"

class MeetingSession;
class IConfDataContainer;
class IVideoDevice;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class Ui_CameraChooseUI {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* radioButton_1 = nullptr;
    QRadioButton* radioButton_2 = nullptr;
    QRadioButton* radioButton_3 = nullptr;
    QRadioButton* radioButton_4 = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* settingBtn = nullptr;
    QLabel* label = nullptr;

    void setupUi(QWidget* chooser);
    void retranslateUi(QWidget* chooser);
    QRadioButton* radio(int index) const;
};

class CameraChooseUI : public FloatChildUi, public ITranslator {
    Q_OBJECT

public:
    explicit CameraChooseUI(QWidget* parent = nullptr);
    ~CameraChooseUI() override;

    void setMeetingManager(MeetingSession* manager);
    void showWidget() override;
    // The video device of the configured camera, null without one.
    IVideoDevice* getVideoDevice();
    void clearUi();
    void retranslate() override;

    int currentCamera() const { return curCamera_; }
    Ui_CameraChooseUI* ui() const { return ui_; }

public slots:
    void onRadioBtnClicked(bool on);
    void onSettingBtnClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    IConfDataContainer* container() const;

    Ui_CameraChooseUI* ui_;
    int curCamera_ = 0;
    MeetingSession* manager_ = nullptr;
};
