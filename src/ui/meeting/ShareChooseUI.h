// The share chooser: the pop-up of the tool bar's share button with its two entries, share the
// screen and share a whiteboard. A choice closes the pop-up and switches the meeting into share
// mode; a whiteboard only while the whiteboard server is logged in. Main thread only.
#pragma once

#include "ui/meeting/MeetingSubUI.h"
#include "uikit/ITranslator.h"

class MeetingSession;
class Ui_ShareChooseUI;

class ShareChooseUI : public FloatChildUi, public ITranslator {
    Q_OBJECT

public:
    explicit ShareChooseUI(QWidget* parent = nullptr);
    ~ShareChooseUI() override;

    // The meeting manager asked to switch; without one the entries only close the pop-up.
    void setMeetingManager(MeetingSession* manager);
    void retranslate() override;

signals:
    void sig_shareScreen();
    void sig_shareWhiteBoard();

public slots:
    void shareScreenBtnClicked();
    void shareWBbtnClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui_ShareChooseUI* ui_;
    MeetingSession* manager_ = nullptr;
};
