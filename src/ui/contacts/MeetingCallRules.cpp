/*
 * Judges pushed chat messages for the meeting calls and builds the contents sent for them.
 * decideChatMessage() filters out what does not concern a signed-in user, then goes by message
 * type to the judgement of an invitation, an answer or a withdrawal. Nothing is remembered between
 * calls: the caller passes its current state each time and carries out the action returned. A
 * default CallDecision means Ignore.
 */
#include "ui/contacts/MeetingCallRules.h"

#include <string>

#include "im/ImPkgHelper.h"

namespace contacts {

namespace {

// The conversion goes by length, so zero bytes inside the content survive.
bool parse(google::protobuf::MessageLite& message, const std::string& bytes) {
    return ImPkgHelper::parsePkgRspBody(message, QByteArray::fromStdString(bytes));
}

QByteArray serialized(google::protobuf::MessageLite& message, bool* ok) {
    QByteArray out;
    const bool done = ImPkgHelper::serializePkgReqBody(&message, out);
    if (ok) *ok = done;
    return out;
}

CallDecision dropped(const QString& reason) {
    CallDecision d;
    d.action = CallAction::Drop;
    d.reason = reason;
    return d;
}

// The addresses are filled in before the first return because a busy answer needs them. With a
// dialog on screen the content is not even parsed, so AnswerBusy comes without an inviterName.
CallDecision judgeInvitation(const Im::User::IMMsgData& msg, const CallState& state) {
    CallDecision d;
    d.meetingId = msg.meetingid();
    d.ownId = msg.toid();
    d.inviterId = msg.fromid();
    d.inviterDeviceType = msg.devicetype();
    if (state.dialogShown) {
        d.action = CallAction::AnswerBusy;
        return d;
    }
    // The account id is 32 bits wide; the message's ids are 64.
    if (msg.fromid() == uint64_t(state.accountId)) return CallDecision();
    Im::User::MeetingInviteReq req;
    if (!parse(req, msg.content()))
        return dropped(QStringLiteral("parse Im::User::MeetingInviteReq failed."));
    d.inviterName = QString::fromStdString(req.name());
    d.action = CallAction::ShowInvitation;
    return d;
}

CallDecision judgeAnswer(const Im::User::IMMsgData& msg, const CallState& state) {
    if (msg.toid() != uint64_t(state.accountId)) return CallDecision();
    Im::User::MeetingInviteRsp rsp;
    if (!parse(rsp, msg.content()))
        return dropped(QStringLiteral("parse Im::User::MeetingInviteRsp failed."));
    // An answer counts only as the answer to the invitation in flight: from the contact
    // invited, for its meeting (a busy answer carries no meeting), while its timer runs.
    const bool forItsMeeting =
        msg.meetingid() == state.invitedMeetingId || (rsp.accept() == kAnswerBusy && msg.meetingid() == 0);
    // With contact 7 invited to meeting 500, a busy answer (2) from 7 passes with meeting 500 or
    // 0, but an acceptance (1) with meeting 0 is dropped.
    if (!state.awaiting || msg.fromid() != state.invitedId || !forItsMeeting)
        return dropped(QStringLiteral("meeting answer dropped: from %1 for meeting %2, not awaited")
                           .arg(msg.fromid())
                           .arg(msg.meetingid()));
    CallDecision d;
    // A code outside 0 to 2, such as 3, ends as Ignore with accept still -1.
    if (rsp.accept() < kAnswerRefused || rsp.accept() > kAnswerBusy) return d;
    d.action = CallAction::AnswerArrived;
    d.accept = rsp.accept();
    return d;
}

}  // namespace

CallDecision decideChatMessage(bool ok, const Im::User::IMMsgData& msg, uint16_t command,
                               const CallState& state) {
    if (!ok || command != kChatPushCommand || !state.signedIn) return CallDecision();
    switch (msg.msgtype()) {
        case kMsgInvite:
            return judgeInvitation(msg, state);
        case kMsgAnswer:
            return judgeAnswer(msg, state);
        case kMsgWithdraw:
        case kMsgWithdrawToo: {
            CallDecision d;
            // A withdrawal is matched by its sender alone; from anyone but the inviter on screen
            // it is ignored.
            if (state.dialogShown && msg.fromid() == state.inviterId) d.action = CallAction::CloseInvitation;
            return d;
        }
        default:
            return CallDecision();
    }
}

QByteArray inviteContent(const QString& name, const QString& email, const QString& subject, bool* ok) {
    Im::User::MeetingInviteReq req;
    req.set_name(name.toStdString());
    req.set_email(email.toStdString());
    req.set_subject(subject.toStdString());
    return serialized(req, ok);
}

QByteArray answerContent(int32_t deviceType, int32_t accept, bool* ok) {
    Im::User::MeetingInviteRsp rsp;
    rsp.set_devicetype(deviceType);
    rsp.set_accept(accept);
    return serialized(rsp, ok);
}

}  // namespace contacts
