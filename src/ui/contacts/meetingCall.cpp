/*
 * Handles both ends of a meeting invitation carried by chat messages: it shows and answers one
 * that arrives, and tells the user how a contact answered theirs. Messages from ImBizService reach
 * onChatMessage, which gathers the present state, leaves the choice to contacts::decideChatMessage
 * and carries out the result. A shown invitation is recorded in the private object, and the two
 * buttons later answer from that record. The user's own invitation is kept apart from it, in
 * fields set from outside. A timer closes an unanswered dialog without a reply.
 */
#include "ui/contacts/meetingCall.h"

#include <QDebug>
#include <QPushButton>
#include <QTimer>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/shell/GuiCommon.h"
#include "core/config/ConfigRecords.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "im/ImBizService.h"
#include "ui/contacts/ContactsApp.h"
#include "ui/contacts/MeetingCallDialog.h"
#include "ui/contacts/MeetingCallRules.h"

namespace {
// The limit, in UTF-8 bytes, of a contact's name in the boxes about answers.
constexpr int kNameBytes = 20;
}  // namespace

// Keeps the dialog, its timer and two independent records, one for the invitation received and one
// for the invitation sent, so both can be pending at once. The dialog has no parent widget, so the
// destructor has to delete it.
class meetingCallPrivate {
public:
    explicit meetingCallPrivate(const LinkmanTimes& times) : dialog(new MeetingCallDialog) {
        dialogTimer.setSingleShot(true);
        dialogTimer.setInterval(times.invitationShownMs);
    }
    ~meetingCallPrivate() { delete dialog; }

    // The recorded invitation's sender as the answer's addressee.
    void send(int32_t accept, uint64_t meetingId, int32_t deviceType, uint64_t from, uint64_t to) {
        bool serializedOk = false;
        Im::ChatMsgData msg;
        msg.msgtype = contacts::kMsgAnswer;
        msg.fromid = from;
        msg.toid = to;
        msg.meetingid = meetingId;
        msg.source = 0;
        msg.content = contacts::answerContent(deviceType, accept, &serializedOk);
        if (!serializedOk) qDebug() << "serialize Im::User::MeetingInviteRsp failed.";
        ImBizService::instance()->sendChatMessage(msg);
    }

    // The invited contact's name for a box: on one line, cut to the byte limit.
    QString shownInvitedName() {
        // Changes the stored name itself, so later calls find it already on one line. The limit
        // counts bytes: 20 hold twenty ASCII letters, but only six Chinese characters of three
        // bytes each.
        invitedName.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return GuiCommon::limitString1(invitedName, kNameBytes);
    }

    MeetingCallDialog* dialog;
    QTimer dialogTimer;
    // The invitation on screen.
    uint64_t meetingId = 0;
    // Sender of the answer, taken from the decision when the invitation is shown, so the buttons
    // need not look up the account.
    uint64_t ownId = 0;
    uint64_t inviterId = 0;
    int32_t inviterDeviceType = 0;
    QString inviterName;
    // The user's own invitation.
    QString invitedName;
    // Set by expectAnswer and cleared by stopExpecting; the two ids below keep their last values
    // after that.
    bool awaiting = false;
    uint64_t invitedId = 0;
    uint64_t invitedMeetingId = 0;
};

meetingCall::meetingCall(QObject* parent, const LinkmanTimes& times)
    : QObject(parent), d(std::make_shared<meetingCallPrivate>(times)) {
    connect(ImBizService::instance(), &ImBizService::sgl_reciveChatMsg, this, &meetingCall::onChatMessage);
    connect(d->dialog->getOkBtn(), &QPushButton::clicked, this, &meetingCall::onAccept);
    connect(d->dialog->getCancelBtn(), &QPushButton::clicked, this, &meetingCall::onRefuse);
    connect(KVSignaler::instance(), &KVSignaler::sig_meeting_joinResponse, this,
            &meetingCall::onJoinResponse);
    // The dialog closes by itself and nothing is answered.
    connect(&d->dialogTimer, &QTimer::timeout, d->dialog, &QWidget::close);
}

meetingCall::~meetingCall() = default;

MeetingCallDialog* meetingCall::dialog() const {
    return d->dialog;
}

void meetingCall::setInvitedManName(QString& name) {
    d->invitedName = name;
}

void meetingCall::expectAnswer(uint64_t contactId, uint64_t meetingId) {
    d->awaiting = true;
    d->invitedId = contactId;
    d->invitedMeetingId = meetingId;
}

void meetingCall::stopExpecting() {
    d->awaiting = false;
}

// Sender and addressee come from the recorded invitation; until one has been shown both are 0.
void meetingCall::sendResponseMsg2Inviter(Im::Base::MeetingInviteType accept, unsigned long long meetingId,
                                          unsigned int deviceType) {
    d->send(int32_t(accept), meetingId, int32_t(deviceType), d->ownId, d->inviterId);
}

void meetingCall::hideChildWidget() {
    d->dialog->showNormal();
    d->dialog->hide();
}

void meetingCall::onChatMessage(bool ok, Im::User::IMMsgData& msg, uint16_t command) {
    // A snapshot of everything the decision depends on, so the choice itself needs no access to
    // the dialog or the private object.
    contacts::CallState state;
    state.signedIn = contacts::isLogin();
    state.dialogShown = d->dialog->isVisible();
    state.inviterId = d->inviterId;
    IConfDataContainer* container = contacts::container();
    IUserManager* users = container ? container->GetUserManager() : nullptr;
    // 0 stands for an account id that cannot be had, without a container or user manager.
    state.accountId = users ? users->GetAccountUserID() : 0;
    state.awaiting = d->awaiting;
    state.invitedId = d->invitedId;
    state.invitedMeetingId = d->invitedMeetingId;

    const contacts::CallDecision decision = contacts::decideChatMessage(ok, msg, command, state);
    switch (decision.action) {
        case contacts::CallAction::Ignore:
            return;
        case contacts::CallAction::Drop:
            qDebug().noquote() << decision.reason;
            return;
        // The ids come from the decision, since the recorded ones belong to the inviter already on
        // screen. The meeting id goes out as 0.
        case contacts::CallAction::AnswerBusy:
            // The invitation on screen, its record and its timer stay as they are.
            d->send(contacts::kAnswerBusy, 0, contacts::kOwnDeviceType, decision.ownId, decision.inviterId);
            return;
        case contacts::CallAction::ShowInvitation:
            // The record is filled before the dialog appears, because onAccept and onRefuse read
            // the meeting, the ids and the device type from it.
            d->meetingId = decision.meetingId;
            d->ownId = decision.ownId;
            d->inviterId = decision.inviterId;
            d->inviterDeviceType = decision.inviterDeviceType;
            d->inviterName = decision.inviterName;
            d->dialog->init(d->inviterName);
            d->dialog->show();
            d->dialog->raise();
            // Starting a timer that still runs begins its interval again, so a new invitation gets
            // the full time even if an earlier one left the timer running.
            d->dialogTimer.start();
            return;
        case contacts::CallAction::CloseInvitation:
            d->dialog->close();
            return;
        case contacts::CallAction::AnswerArrived: {
            // Emitted for every answer that gets here, whichever it is; only busy and refused also
            // produce a box, as any other value leaves the text empty.
            emit sgl_inviteerRspMeetingReq();
            QString text;
            if (decision.accept == contacts::kAnswerBusy)
                text = tr("%1忙碌中，请稍后重试。").arg(d->shownInvitedName());
            else if (decision.accept == contacts::kAnswerRefused)
                text = tr("%1已拒绝了你的会议邀请。").arg(d->shownInvitedName());
            if (text.isEmpty()) return;
            // The box waits for the user; it is not shown from inside the contact client's read
            // of the socket, which would hold every later message until it closes.
            const QString button = tr("好的");
            // Runs once control is back in the event loop. With `this` as context the call is
            // dropped if the object is destroyed first, and the texts are captured by copy because
            // the locals are gone by then.
            QTimer::singleShot(0, this, [text, button] {
                KVMessageBox::infomation(QStringLiteral("Korvani"), text, KVMessageBox::OkButton, nullptr,
                                         KV::INFOMATIO, button);
            });
            return;
        }
    }
}

// Stops the timer and closes the dialog first, whatever follows. A running meeting is asked to
// close before the join request for the new one goes out.
void meetingCall::onAccept() {
    d->dialogTimer.stop();
    d->dialog->close();
    if (contacts::isInMeeting()) {
        // While a meeting is still being created the acceptance ends here: neither a join request
        // nor an answer is sent.
        if (contacts::isCreatingMeeting()) {
            qDebug() << "creating meeting, cancel close";
            return;
        }
        emit KVSignaler::instance()->sig_meeting_closeRequest();
    }
    LoginParam login;
    contacts::readLogin(login);
    MeetingRequest request;
    request.simple = false;
    request.roomId = qint64(d->meetingId);
    request.name = GuiCommon::convert2QString(login.DisplayName);
    request.email = QString();
    emit KVSignaler::instance()->sig_meeting_joinRequest(request);
    // The acceptance is sent without looking at the outcome of the join; a failure reported to
    // onJoinResponse sends the inviter nothing further.
    sendResponseMsg2Inviter(Im::Base::MeetingInviteType(contacts::kAnswerAccepted), d->meetingId,
                            uint32_t(d->inviterDeviceType));
}

// Answers from the same record as onAccept, but leaves a running meeting untouched.
void meetingCall::onRefuse() {
    d->dialogTimer.stop();
    d->dialog->close();
    sendResponseMsg2Inviter(Im::Base::MeetingInviteType(contacts::kAnswerRefused), d->meetingId,
                            uint32_t(d->inviterDeviceType));
}

// Success needs no action here. A failure closes an invitation still on screen and is only logged,
// not shown to the user.
void meetingCall::onJoinResponse(MeetingResponse response) {
    if (response.ok) return;
    if (d->dialog->isVisible()) d->dialog->close();
    qDebug() << "ERROR: Join meeting:" << response.errorCode;
}
