// The in-meeting invitation panel: a new message in the mail program or in web mail, invitation
// mails sent by the web service to typed addresses, and the meeting's link or information on
// the clipboard. It also mails, once, the invitees a web link carried. Built by PanelHooks for
// the meeting manager; the tool bar shows and hides it. Main thread.
#pragma once

#include <QUrl>

#include "core/actions/MailWebServiceAction.h"
#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class KVMeetingee;
class PanelRoom;
class QPushButton;
class Ui_InviteUI;
class WebUrlMeet;

class InviteUI : public MeetingSubUI, public IMailActionCallBack, public ITranslator, public IInvitePanel {
    Q_OBJECT

public:
    // The setting of the configuration's custom parameters that names the web-mail host, and
    // its default.
    static const char* const kWebMailHostParam;
    static const char* const kDefaultWebMailHost;

    // `room` (not owned) is the meeting invited to; null for none.
    explicit InviteUI(PanelRoom* room, QWidget* parent = nullptr);
    ~InviteUI() override;

    QString GetInviteSubject() const;
    QString GetInviteContent() const;
    // The compose addresses of the mail program and of web mail for the current invitation.
    QUrl mailtoUrl() const;
    QUrl webMailUrl() const;
    // The text that "copy meeting information" puts on the clipboard.
    QString meetingInformation() const;

    void OnSendEmailResult(long result) override;
    // Hides the panel, empties the address entry and disables the send button.
    void hide() override;
    // Mails the invitees of the application's last web link, when they are due.
    void webUrlSendEmail();
    void webUrlSendEmail(WebUrlMeet* handler);
    void retranslate() override;

    KVMeetingee* meetingee() const;
    QPushButton* sendButton() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onDefaultEmailBtnClicked();
    void onGMailBtnClicked();
    void onSendBtnClicked();
    void onCopyURLBtnClicked();
    void onCopyInfoBtnCliecked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sendTo(const QStringList& addresses, bool logFailures);
    void syncSendButton();

    Ui_InviteUI* ui;
    PanelRoom* m_room;
    CMailAction m_mailAction;
};
