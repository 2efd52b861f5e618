// What a meeting call is made of on the wire and how an incoming chat message is judged: the
// invitation (type 256, a MeetingInviteReq inside), the answer (257, a MeetingInviteRsp) and
// the withdrawal (259 or 264). The judgement is a plain function of the message and of what
// the receiver knows, so that it can be checked and fuzzed without windows. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "Im.User.pb.h"

namespace contacts {

constexpr int32_t kMsgInvite = 256;
constexpr int32_t kMsgAnswer = 257;
constexpr int32_t kMsgWithdraw = 259;
constexpr int32_t kMsgWithdrawToo = 264;
// The contact server's push of a chat message.
constexpr uint16_t kChatPushCommand = 1026;
// This client's device type, sent with a busy answer.
constexpr int32_t kOwnDeviceType = 3;

// Answer codes.
constexpr int32_t kAnswerRefused = 0;
constexpr int32_t kAnswerAccepted = 1;
constexpr int32_t kAnswerBusy = 2;

// What the receiver knows when a message arrives.
struct CallState {
    bool signedIn = false;     // the application's contact sign-in holds
    bool dialogShown = false;  // an invitation is on screen
    uint64_t inviterId = 0;    // who sent the invitation on screen
    uint32_t accountId = 0;    // the signed-in account
    // The user's own invitation whose answer timer runs: whom it went to, for which meeting.
    bool awaiting = false;
    uint64_t invitedId = 0;
    uint64_t invitedMeetingId = 0;
};

enum class CallAction {
    Ignore,           // nothing for the meeting calls
    AnswerBusy,       // an invitation while another is shown: answer busy at once
    ShowInvitation,   // a new invitation
    AnswerArrived,    // the awaited answer, with accept 0, 1 or 2
    CloseInvitation,  // the inviter of the invitation shown withdrew it
    Drop,             // not acceptable: logged with `reason` and dropped
};

struct CallDecision {
    CallAction action = CallAction::Ignore;
    // ShowInvitation, and the addresses of a busy answer.
    uint64_t meetingId = 0;
    uint64_t ownId = 0;      // the message's toid
    uint64_t inviterId = 0;  // the message's fromid
    int32_t inviterDeviceType = 0;
    QString inviterName;
    // AnswerArrived.
    int32_t accept = -1;
    // Drop.
    QString reason;
};

// Judges one pushed chat message (sgl_reciveChatMsg's arguments) against `state`.
CallDecision decideChatMessage(bool ok, const Im::User::IMMsgData& msg, uint16_t command,
                               const CallState& state);

// The serialized contents; `ok` (when given) is false when serializing failed, and the bytes
// are then whatever could be written.
QByteArray inviteContent(const QString& name, const QString& email, const QString& subject,
                         bool* ok = nullptr);
QByteArray answerContent(int32_t deviceType, int32_t accept, bool* ok = nullptr);

}  // namespace contacts
