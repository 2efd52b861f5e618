// The judgement of a pushed chat message over any bytes: the first eight bytes are what the
// receiver knows (flags, then which of the message's own ids the inviter shown, the account and
// the invited contact are), the rest a serialized IMMsgData. Whatever the bytes, an invitation
// is shown only to a signed-in receiver with nothing shown, from someone else, and an answer
// counts only from the contact invited, for its meeting (or 0 when busy), while awaited, with an
// accept of 0, 1 or 2; a withdrawal closes only the invitation of its sender.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Im.User.pb.h"
#include "ui/contacts/MeetingCallRules.h"

namespace {

// One of the message's ids, another number, or 0, as `pick` says.
uint64_t idFrom(uint8_t pick, const Im::User::IMMsgData& msg) {
    switch (pick % 5) {
        case 0:
            return msg.fromid();
        case 1:
            return msg.toid();
        case 2:
            return msg.meetingid();
        case 3:
            return 0;
        default:
            return uint64_t(pick) * 7919u;
    }
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const uint8_t flags = data[0];
    Im::User::IMMsgData msg;
    const bool parsed = msg.ParsePartialFromArray(data + 8, int(size - 8));

    contacts::CallState state;
    state.signedIn = flags & 1;
    state.dialogShown = flags & 2;
    state.awaiting = flags & 4;
    const bool ok = !(flags & 8) && parsed;
    const uint16_t command = (flags & 16) ? uint16_t(data[1]) << 8 | data[2] : contacts::kChatPushCommand;
    state.inviterId = idFrom(data[3], msg);
    state.accountId = uint32_t(idFrom(data[4], msg));
    state.invitedId = idFrom(data[5], msg);
    state.invitedMeetingId = idFrom(data[6], msg);

    const contacts::CallDecision d = contacts::decideChatMessage(ok, msg, command, state);
    if (!ok || command != contacts::kChatPushCommand || !state.signedIn) {
        check(d.action == contacts::CallAction::Ignore);
        return 0;
    }
    switch (d.action) {
        case contacts::CallAction::Ignore:
            break;
        case contacts::CallAction::AnswerBusy:
            check(msg.msgtype() == contacts::kMsgInvite && state.dialogShown);
            check(d.inviterId == msg.fromid() && d.ownId == msg.toid() && d.meetingId == msg.meetingid());
            break;
        case contacts::CallAction::ShowInvitation:
            check(msg.msgtype() == contacts::kMsgInvite && !state.dialogShown);
            check(msg.fromid() != uint64_t(state.accountId));
            check(d.inviterId == msg.fromid() && d.meetingId == msg.meetingid());
            check(d.inviterDeviceType == msg.devicetype());
            break;
        case contacts::CallAction::AnswerArrived:
            check(msg.msgtype() == contacts::kMsgAnswer && state.awaiting);
            check(msg.toid() == uint64_t(state.accountId) && msg.fromid() == state.invitedId);
            check(d.accept >= contacts::kAnswerRefused && d.accept <= contacts::kAnswerBusy);
            check(msg.meetingid() == state.invitedMeetingId ||
                  (d.accept == contacts::kAnswerBusy && msg.meetingid() == 0));
            break;
        case contacts::CallAction::CloseInvitation:
            check(msg.msgtype() == contacts::kMsgWithdraw || msg.msgtype() == contacts::kMsgWithdrawToo);
            check(state.dialogShown && msg.fromid() == state.inviterId);
            break;
        case contacts::CallAction::Drop:
            check(!d.reason.isEmpty());
            check(msg.msgtype() == contacts::kMsgInvite || msg.msgtype() == contacts::kMsgAnswer);
            break;
    }
    // A busy answer made from the decision reads back as what was written.
    if (d.action == contacts::CallAction::AnswerBusy) {
        bool written = false;
        const QByteArray bytes =
            contacts::answerContent(contacts::kOwnDeviceType, contacts::kAnswerBusy, &written);
        Im::User::MeetingInviteRsp back;
        check(written && back.ParseFromArray(bytes.constData(), bytes.size()));
        check(back.accept() == contacts::kAnswerBusy && back.devicetype() == contacts::kOwnDeviceType);
    }
    return 0;
}
