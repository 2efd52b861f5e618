// The window that shows one contact of the contact list: badge, remark name (which the user
// may change), e-mail address, presence and the start-meeting button; for a contact who has
// not registered, four ways of inviting them instead (the mail program, Gmail, copying the
// invitation, or a mail the service sends). It starts the call of a contact into a meeting
// and owns the meeting-call handler. One per contact list, hidden until the list shows it;
// closing only hides it. Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "im/ImTypes.h"
#include "ui/contacts/LinkmanTimes.h"
#include "uikit/ITranslator.h"
#include "uikit/kvWidget.h"

class LinkmanDetailsPrivate;
class meetingCall;
class Ui_LinkmanDetails;

namespace email {
// How an invitation mail leaves.
enum EmailType : int { LocalEmailBox = 0, Gmail = 1, WebService = 2 };
}  // namespace email

class LinkmanDetails : public kvWidget, public ITranslator {
    Q_OBJECT

public:
    // Which invitation text is asked for.
    enum emailDataType : int { EmailInvite = 0, CopyInvite = 1 };

    explicit LinkmanDetails(QWidget* parent = nullptr, const LinkmanTimes& times = LinkmanTimes());
    ~LinkmanDetails() override;

    // Loads a contact into the window.
    void initCtrlData(Im::ImContactDetailMsg msg);
    // A pushed presence; another user's changes nothing.
    void updateUserState(long userId, Im::ImUserStateType state);
    // Clicks the start button: nothing while it is disabled.
    void startMeeting();
    // Opens the remark name's editor.
    void editLinkMan();
    Im::ImContactDetailMsg getCurContactMsg() const;
    // Hides the invitation dialog of the meeting-call handler.
    void hideChildWidget();

    // Shows the invitation area (unregistered) or the presence row.
    void initCtrlByUserType(bool unregistered);
    // The button or the Enter key moved the remark name between label and editor.
    void AfterModifyRemarkName(const QString& submitted);
    // `text` (UTF-8) without spaces at either end and with every run of spaces inside made
    // one; only the space character counts.
    static QByteArray handleNewNameText(const QByteArray& text);
    // Asks the service for the invitation text in the interface language; false when nothing
    // was asked (unknown language, or the request could not start).
    bool reqSerInviteEmailDataByCurLang(LinkmanDetails::emailDataType type);
    void sendInviteEmailByEmailBoxType(email::EmailType type);
    // The register invitation's subject in the interface language; empty for another one.
    QString getEmailSubjectByCurLang();
    // The mail of a meeting for a contact who is offline or not registered.
    void getEmailDataByEmailBoxType(email::EmailType type, QString& subject, QString& body);
    // Every start response, whichever window asked for the start.
    void startMeetingResponse(bool ok);

    void retranslate() override;

    meetingCall* call() const;
    // True while the answer to an invitation is awaited.
    bool isAwaitingAnswer() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class LinkmanDetailsPrivate;
    std::unique_ptr<Ui_LinkmanDetails> ui;
    std::shared_ptr<LinkmanDetailsPrivate> d;
};
