// The invitation a contact sent: the inviter's badge and name (plain text), the prompt, and
// "拒绝" and "接受". A frameless window that stays on top; meetingCall owns and drives it.
// Main thread only.
#pragma once

#include <QString>

#include <memory>

#include "uikit/ITranslator.h"
#include "uikit/kvWidget.h"

class QPushButton;
class Ui_MeetingCallDialog;

class MeetingCallDialog : public kvWidget, public ITranslator {
    Q_OBJECT

public:
    explicit MeetingCallDialog(QWidget* parent = nullptr);
    ~MeetingCallDialog() override;

    // Fills the texts for an invitation from `name`; the prompt depends on whether a meeting
    // runs now.
    void init(const QString& name);
    QPushButton* getOkBtn() const;
    QPushButton* getCancelBtn() const;

    void retranslate() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void setPrompt();

    std::unique_ptr<Ui_MeetingCallDialog> ui;
    QString name_;
};
