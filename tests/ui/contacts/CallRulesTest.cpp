// How a pushed chat message is judged by the meeting calls, and the contents they send, read
// back against bytes written by hand from the message layouts.
#include <gtest/gtest.h>

#include <string>

#include "ui/contacts/MeetingCallRules.h"

namespace {

using contacts::CallAction;
using contacts::CallState;

// MeetingInviteReq {name "Bo" (field 1), email "b@x" (2), subject "S" (3)}: each a tag byte
// (field << 3 | 2), a length byte, the UTF-8 bytes.
const std::string kInviteBytes(
    "\x0A\x02"
    "Bo"
    "\x12\x03"
    "b@x"
    "\x1A\x01"
    "S",
    12);

// The length 3 is needed because the second byte is zero, which would otherwise end the literal
// after 08. The accept value goes in as one raw byte, which is a whole varint only from 0 to 127;
// answerBytes(2) gives 08 00 10 02.
std::string answerBytes(int accept) {
    // MeetingInviteRsp {devicetype 0 (field 1, varint), accept (field 2, varint)}.
    return std::string("\x08\x00\x10", 3) + char(accept);
}

// The device type is fixed at 5 so that the tests can see the sender's value carried into the
// decision.
Im::User::IMMsgData message(int type, uint64_t from, uint64_t to, uint64_t meeting,
                            const std::string& content) {
    Im::User::IMMsgData m;
    m.set_msgtype(type);
    m.set_fromid(from);
    m.set_toid(to);
    m.set_meetingid(meeting);
    m.set_devicetype(5);
    m.set_content(content);
    return m;
}

// Account 1001 is also the addressee of nearly every message in these tests, so a row fails on the
// address only where it names another one.
CallState waitingFor(uint64_t contact, uint64_t meeting) {
    CallState s;
    s.signedIn = true;
    s.accountId = 1001;
    s.awaiting = true;
    s.invitedId = contact;
    s.invitedMeetingId = meeting;
    return s;
}

// Each row hands a message and a state straight to the decision, with no dialog, server or timer,
// so the result depends on the row alone.
TEST(MeetingCallRules, InvitationsAreShownOnceAndAnsweredBusyWhileOneIsShown) {
    CallState idle;
    idle.signedIn = true;
    idle.accountId = 1001;
    // The shown state differs from idle by the dialog and its inviter 2002. Withdrawals are
    // matched against that inviter: 2002 closes the dialog, 3003 is ignored.
    CallState shown = idle;
    shown.dialogShown = true;
    shown.inviterId = 2002;
    CallState signedOut = idle;
    signedOut.signedIn = false;

    // In the row that does not parse, 09 announces nine bytes of name but two follow. The literal
    // is split before "Bo" because B is a hex digit and would be read as part of the escape.
    const struct {
        const char* what;
        bool ok;
        uint16_t command;
        Im::User::IMMsgData msg;
        CallState state;
        CallAction action;
    } cases[] = {
        {"an invitation", true, 1026, message(256, 2002, 1001, 885500, kInviteBytes), idle,
         CallAction::ShowInvitation},
        {"one while another is shown", true, 1026, message(256, 3003, 1001, 9, kInviteBytes), shown,
         CallAction::AnswerBusy},
        {"from the own account", true, 1026, message(256, 1001, 1001, 9, kInviteBytes), idle,
         CallAction::Ignore},
        {"a content that does not parse", true, 1026,
         message(256, 2002, 1001, 9,
                 "\x0A\x09"
                 "Bo"),
         idle, CallAction::Drop},
        {"a failed push", false, 1026, message(256, 2002, 1001, 9, kInviteBytes), idle, CallAction::Ignore},
        {"another command", true, 1025, message(256, 2002, 1001, 9, kInviteBytes), idle, CallAction::Ignore},
        {"signed out", true, 1026, message(256, 2002, 1001, 9, kInviteBytes), signedOut, CallAction::Ignore},
        {"withdrawn by the inviter (259)", true, 1026, message(259, 2002, 1001, 9, ""), shown,
         CallAction::CloseInvitation},
        {"withdrawn by the inviter (264)", true, 1026, message(264, 2002, 1001, 9, ""), shown,
         CallAction::CloseInvitation},
        {"withdrawn by another sender", true, 1026, message(259, 3003, 1001, 9, ""), shown,
         CallAction::Ignore},
        {"withdrawn with nothing shown", true, 1026, message(264, 2002, 1001, 9, ""), idle,
         CallAction::Ignore},
        {"another type", true, 1026, message(1, 2002, 1001, 9, kInviteBytes), idle, CallAction::Ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message comes before the command here, while the table lists them the other way
        // round.
        const contacts::CallDecision d = contacts::decideChatMessage(c.ok, c.msg, c.command, c.state);
        EXPECT_EQ(d.action, c.action);
        // A busy answer goes back to the sender just as a shown invitation's answer does, so both
        // decisions must carry the sender, the own account and the meeting.
        if (d.action == CallAction::ShowInvitation || d.action == CallAction::AnswerBusy) {
            EXPECT_EQ(d.meetingId, c.msg.meetingid());
            EXPECT_EQ(d.ownId, 1001u);
            EXPECT_EQ(d.inviterId, c.msg.fromid());
            EXPECT_EQ(d.inviterDeviceType, 5);
        }
        if (d.action == CallAction::ShowInvitation) {
            EXPECT_EQ(d.inviterName, "Bo");
        }
        // Invitation content that cannot be read is dropped with this exact text, whereas the rows
        // that merely do not apply are ignored.
        if (d.action == CallAction::Drop) {
            EXPECT_EQ(d.reason, "parse Im::User::MeetingInviteReq failed.");
        }
    }
}

// The rows start from an answer that counts and mostly change one thing at a time, so each failing
// row points at one condition: the sender, the meeting, the addressee, the waiting flag or the
// content.
TEST(MeetingCallRules, AnAnswerCountsOnlyFromTheContactInvitedForItsMeetingWhileAwaited) {
    CallState idle = waitingFor(2002, 885500);
    // The contact and the meeting still match, so the row using this state can be dropped only
    // because the waiting has ended.
    idle.awaiting = false;
    // Meeting 0 is let through for accept 2 but not for accept 0, because a busy answer may come
    // without a meeting number. Accept is -1 wherever no answer arrived, even if the content was
    // readable, as with 3 and 9. The lone byte 10 is the tag of field 2 with no value after it.
    const struct {
        const char* what;
        Im::User::IMMsgData msg;
        CallState state;
        CallAction action;
        int accept;
    } cases[] = {
        {"refused", message(257, 2002, 1001, 885500, answerBytes(0)), waitingFor(2002, 885500),
         CallAction::AnswerArrived, 0},
        {"accepted", message(257, 2002, 1001, 885500, answerBytes(1)), waitingFor(2002, 885500),
         CallAction::AnswerArrived, 1},
        {"busy, with no meeting", message(257, 2002, 1001, 0, answerBytes(2)), waitingFor(2002, 885500),
         CallAction::AnswerArrived, 2},
        {"busy for the meeting", message(257, 2002, 1001, 885500, answerBytes(2)), waitingFor(2002, 885500),
         CallAction::AnswerArrived, 2},
        {"accept 3 changes nothing", message(257, 2002, 1001, 885500, answerBytes(3)),
         waitingFor(2002, 885500), CallAction::Ignore, -1},
        {"an accept beyond the table", message(257, 2002, 1001, 885500, answerBytes(9)),
         waitingFor(2002, 885500), CallAction::Ignore, -1},
        {"from another user", message(257, 3003, 1001, 885500, answerBytes(0)), waitingFor(2002, 885500),
         CallAction::Drop, -1},
        {"for another meeting", message(257, 2002, 1001, 4, answerBytes(1)), waitingFor(2002, 885500),
         CallAction::Drop, -1},
        {"refused with no meeting", message(257, 2002, 1001, 0, answerBytes(0)), waitingFor(2002, 885500),
         CallAction::Drop, -1},
        {"when nothing is awaited", message(257, 2002, 1001, 885500, answerBytes(0)), idle, CallAction::Drop,
         -1},
        {"addressed to someone else", message(257, 2002, 4004, 885500, answerBytes(0)),
         waitingFor(2002, 885500), CallAction::Ignore, -1},
        {"a content that does not parse", message(257, 2002, 1001, 885500, "\x10"), waitingFor(2002, 885500),
         CallAction::Drop, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const contacts::CallDecision d = contacts::decideChatMessage(true, c.msg, 1026, c.state);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.accept, c.accept);
        // The wording of these reasons is left open; a drop must just give one.
        if (d.action == CallAction::Drop) {
            EXPECT_FALSE(d.reason.isEmpty());
        }
    }
}

// Empty fields are written too, as a tag and a zero length. With the one-character name that makes
// 2 + 3 bytes for the name and 2 each for email and subject, nine in all, and the explicit length
// keeps the zero bytes in the expected string.
TEST(MeetingCallRules, TheContentsAreTheMessagesFieldsInOrder) {
    // Starts false so that the first check of it proves the call set it.
    bool ok = false;
    EXPECT_EQ(contacts::inviteContent("Bo", "b@x", "S", &ok).toStdString(), kInviteBytes);
    EXPECT_TRUE(ok);
    // 邀 is E9 82 80 in UTF-8.
    EXPECT_EQ(contacts::inviteContent(QStringLiteral("邀"), "", "", &ok).toStdString(),
              std::string("\x0A\x03\xE9\x82\x80\x12\x00\x1A\x00", 9));
    // MeetingInviteRsp {devicetype 3, accept 2}.
    EXPECT_EQ(contacts::answerContent(3, 2, &ok).toStdString(), std::string("\x08\x03\x10\x02", 4));
    EXPECT_TRUE(ok);
}

}  // namespace
