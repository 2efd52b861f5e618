// Calling a contact into a meeting over instant messages, both sides, with the real contact
// client signed in to service/servers/im_server.py, which decodes the client's chat messages with
// python3-protobuf and pushes the other side's; the meeting flow is played by the test on the
// signal hub. The last test puts the other side in a second process (contacts_callee).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ContactsRig.h"
#include "ServicesSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KorvaniApp.h"
#include "im/ImBizService.h"
#include "support/TestSupport.h"
#include "ui/contacts/LinkmanDetails.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/contacts/MeetingCallDialog.h"
#include "ui/contacts/meetingCall.h"
#include "ui/meeting/CMeetingManager.h"

namespace contactstest {
namespace {

// startAndAnswer makes this the running meeting's number, and the inviter's tests look for it in
// the invitation and use it in the answers that should count.
constexpr uint32_t kMeeting = 885500;

// What the hub carried of the meeting flow, in order.
struct HubRecord {
    // The lambdas write into this object, so it has to stay where it was built; the QObject member
    // rules out copying it. That member is also the connections' context, so they end with the
    // record.
    HubRecord() {
        KVSignaler* hub = KVSignaler::instance();
        QObject::connect(hub, &KVSignaler::sig_meeting_startRequest, &context, [this](MeetingRequest r) {
            events << "start";
            starts.push_back(r);
        });
        QObject::connect(hub, &KVSignaler::sig_meeting_joinRequest, &context, [this](MeetingRequest r) {
            events << "join";
            joins.push_back(r);
        });
        QObject::connect(hub, &KVSignaler::sig_meeting_closeRequest, &context, [this] { events << "close"; });
    }
    QObject context;
    // One list for all three signals keeps their order, which is how a close before a join can be
    // checked.
    QStringList events;
    std::vector<MeetingRequest> starts;
    std::vector<MeetingRequest> joins;
};

// Plays everything around the contact client: the meeting flow by emitting hub signals, and the
// other user by having the server push chat messages. A test calls open first, because details is
// null until then and dialog(), load and startAndAnswer go through it.
class MeetingCalls : public ContactsTest {
protected:
    // Counts each chat message the client's service announces, which tells pushChat that its own
    // message has come through the server and back into the client.
    void SetUp() override {
        ContactsTest::SetUp();
        QObject::connect(ImBizService::instance(), &ImBizService::sgl_reciveChatMsg, &received_,
                         [this](bool, Im::User::IMMsgData&, uint16_t) { ++pushes_; });
    }

    // The times have to be known when the list is made, so they are passed in here and not set
    // later. At least one contact is needed, since the first is loaded into the details.
    void open(const std::vector<Contact>& contacts, const LinkmanTimes& times) {
        makeList(times);
        ASSERT_TRUE(setContacts(contacts));
        details = list->detailsWindow();
        load(contacts[0].id);
    }
    // Loads the contact into the details window again, as the list does.
    void load(qint64 id) {
        // The record is read afresh from the list row, so a contact that the details had marked as
        // invited gets the row's state back and can be invited again.
        details->initCtrlData(LinkmanListItem::record(list->model()->index(rowOf(id), 0)));
        // A successful start hides the details, so they are shown again for the next click.
        details->show();
    }

    // Starts from the details window and lets the meeting flow answer `ok`.
    void startAndAnswer(bool ok) {
        details->findChild<QPushButton*>(QStringLiteral("startMeetingBtn"))->click();
        MeetingResponse response;
        response.ok = ok;
        // The response says only whether the start worked. The meeting's number and name come from
        // the state set here, so it must be in place before the signal makes the client send its
        // invitation.
        setMeeting(ok, kMeeting, QStringLiteral("Weekly"));
        emit KVSignaler::instance()->sig_meeting_startResponse(response);
    }

    // Pushes one chat message whose content is a MeetingInviteReq or MeetingInviteRsp, and
    // waits until the client has taken it.
    void pushChat(int type, uint64_t from, uint64_t to, uint64_t meeting, const char* contentType,
                  const QJsonObject& content, int deviceType = 0) {
        // The 64-bit ids are written as decimal strings, the form protobuf's JSON uses for them;
        // the recorded chats are read back the same way.
        QJsonObject body{{"msgtype", type},
                         {"fromid", QString::number(from)},
                         {"toid", QString::number(to)},
                         {"devicetype", deviceType}};
        // Meeting 0 leaves the field out altogether, which is how a busy answer without a meeting
        // number is made.
        if (meeting) body["meetingid"] = QString::number(meeting);
        QJsonObject packet{{"command", 1026}, {"body", body}};
        // Withdrawals pass null here and go out with no content.
        if (contentType) {
            packet["content_type"] = QString::fromLatin1(contentType);
            packet["content"] = content;
        }
        // Taken before the push, so that a message arriving quickly is still seen as new.
        const int before = pushes_;
        ASSERT_TRUE(push(QJsonDocument(QJsonArray{packet}).toJson(QJsonDocument::Compact).toStdString()));
        ASSERT_TRUE(spinUntil([&] { return pushes_ > before; }));
        // Runs what the arrival left in the event queue, so a test can look at the dialog as soon
        // as this returns, also when it expects no change.
        QCoreApplication::processEvents();
    }
    void pushAnswer(uint64_t from, uint64_t meeting, int accept) {
        pushChat(257, from, kAccount, meeting, "MeetingInviteRsp",
                 QJsonObject{{"devicetype", 0}, {"accept", accept}});
    }
    // The device type belongs to the message, not to the invitation inside it. Accepting or
    // refusing sends it back, so tests pass different values to trace it.
    void pushInvite(uint64_t from, uint64_t meeting, const QString& name, int deviceType = 5) {
        pushChat(256, from, kAccount, meeting, "MeetingInviteReq",
                 QJsonObject{{"name", name}, {"email", "ann.lee@example.org"}, {"subject", "s"}}, deviceType);
    }

    MeetingCallDialog* dialog() { return details->call()->dialog(); }
    // Keeps the order of chats(), so the last entry is the newest one of its type.
    std::vector<QJsonObject> chatsOfType(int type) const {
        std::vector<QJsonObject> out;
        for (const QJsonObject& c : chats())
            if (c.value("msgtype").toInt() == type) out.push_back(c);
        return out;
    }

    // Two minutes is far beyond the longest wait in these tests, 30 seconds, so neither timer can
    // end a call behind a test's back.
    static LinkmanTimes longWait() {
        LinkmanTimes t;
        t.answerWaitMs = 120000;
        t.invitationShownMs = 120000;
        return t;
    }

    LinkmanDetails* details = nullptr;
    HubRecord hub;

private:
    QObject received_;
    // It only grows during a test, so callers compare it with an earlier reading and not with a
    // fixed number.
    int pushes_ = 0;
};

// --- the inviter ----------------------------------------------------------------------------

TEST_F(MeetingCalls, AStartFromTheDetailsInvitesAnOnlineContactOnceTheMeetingRuns) {
    // The third value is the contact's state. With 1, and also with 2 in a later test, the contact
    // is invited by chat; with 0 a mail is sent.
    open({{5, "Bob", 1, "bob@example.org"}}, longWait());
    startAndAnswer(true);
    ASSERT_EQ(hub.starts.size(), 1u);
    EXPECT_FALSE(hub.starts[0].simple);
    // The request names no room and no user. The number in the invitation below comes from the
    // meeting once it runs.
    EXPECT_EQ(hub.starts[0].roomId, -1);
    EXPECT_TRUE(hub.starts[0].name.isEmpty());
    EXPECT_TRUE(hub.starts[0].email.isEmpty());

    ASSERT_TRUE(spinUntil([&] { return chats().size() == 1; })) << im().transcript();
    const QJsonObject chat = chats()[0];
    EXPECT_EQ(chat["msgtype"].toInt(), 256);
    EXPECT_EQ(chat["fromid"].toString(), "1001");
    EXPECT_EQ(chat["toid"].toString(), "5");
    EXPECT_EQ(chat["meetingid"].toString(), QString::number(kMeeting));
    // The default lets a missing msgid pass as 0, and toInt does the same for the two fields after
    // it.
    EXPECT_EQ(chat["msgid"].toString("0"), "0");
    EXPECT_EQ(chat["devicetype"].toInt(), 0);
    EXPECT_EQ(chat["source"].toInt(), 0);
    const QJsonObject invite = chat["invite"].toObject();
    EXPECT_EQ(invite["name"].toString(), QString::fromLatin1(kDisplayName));
    // The name in the invitation is the inviter's, but the email is the invited contact's own
    // address.
    EXPECT_EQ(invite["email"].toString(), "bob@example.org");
    EXPECT_EQ(invite["subject"].toString(), QStringLiteral("邀请你进行视频会议。"));
    EXPECT_FALSE(invite.contains("timeout"));
    EXPECT_FALSE(invite.contains("minfo"));
    EXPECT_FALSE(invite.contains("userids"));

    // The server was told of the meeting with the contact, and of the user's presence.
    ASSERT_EQ(requests(1536).size(), 1u);
    EXPECT_EQ(kvtest::jsonField(requests(1536)[0], "check"), "ok");
    ASSERT_TRUE(spinUntil([&] { return !requests(268).empty(); }));
    // State 3 marks the contact as invited. It outlasts the meeting, which is why the second start
    // further down sends nothing.
    EXPECT_EQ(details->getCurContactMsg().uState, 3);
    EXPECT_TRUE(details->isAwaitingAnswer());
    EXPECT_FALSE(details->isVisible());
    EXPECT_FALSE(details->findChild<QPushButton*>(QStringLiteral("startMeetingBtn"))->isEnabled());

    // The meeting ends; a second start for the contact still marked invited invites nobody.
    emit KVSignaler::instance()->sig_meeting_end();
    EXPECT_FALSE(details->isAwaitingAnswer());
    EXPECT_TRUE(details->findChild<QPushButton*>(QStringLiteral("startMeetingBtn"))->isEnabled());
    startAndAnswer(true);
    // Nothing can be waited for when no message is expected, so a fixed pause gives a wrong one
    // time to reach the server before the counts are compared.
    settle(200);
    EXPECT_EQ(chats().size(), 1u);
    EXPECT_EQ(requests(1536).size(), 1u);
    // The second click still asked for a meeting; only the invitation was held back.
    EXPECT_EQ(hub.starts.size(), 2u);
}

TEST_F(MeetingCalls, AStartElsewhereOrAFailedStartInvitesNobody) {
    open({{5, "Bob", 1}}, longWait());
    // A start of the main window's: presence and button change, nobody is invited.
    MeetingResponse ok;
    ok.ok = true;
    emit KVSignaler::instance()->sig_meeting_startResponse(ok);
    EXPECT_FALSE(details->findChild<QPushButton*>(QStringLiteral("startMeetingBtn"))->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !requests(268).empty(); }));
    emit KVSignaler::instance()->sig_meeting_end();
    // A failed start clears the request: the next success elsewhere invites nobody either.
    startAndAnswer(false);
    emit KVSignaler::instance()->sig_meeting_startResponse(ok);
    settle(200);
    EXPECT_TRUE(chats().empty());
    EXPECT_TRUE(requests(1536).empty());
    // The contact was never marked as invited, so a later start from the details could still
    // invite it.
    EXPECT_EQ(details->getCurContactMsg().uState, 1);
}

TEST_F(MeetingCalls, AnOfflineContactGetsTheServiceMailAndNoTimer) {
    open({{6, "Cy", 0, "cy@example.org"}}, longWait());
    startAndAnswer(true);
    ASSERT_TRUE(spinUntil([&] { return !soapCalls("sendMails").empty(); }));
    const auto mails = apptest::callsOf(soapCalls("sendMails"), "sendMails");
    ASSERT_EQ(mails.size(), 1u);
    const apptest::JournalCall& mail = mails[0];
    EXPECT_EQ(mail.values["sendTo"].toString(), "cy@example.org");
    EXPECT_EQ(mail.values["subject"].toString(), "Weekly");
    EXPECT_EQ(mail.values["information"].toString(), "");
    // The mail has the meeting's name as its subject but not its number, which reads as 0 and not
    // as 885500.
    EXPECT_EQ(mail.values["roomId"].toInt(), 0);
    // A mail brings no answer back over chat, so there is nothing to wait for.
    EXPECT_FALSE(details->isAwaitingAnswer());
    // The instant-message server records its request on its own time.
    EXPECT_TRUE(spinUntil([&] { return !requests(1536).empty(); }));
    // The wait above ends at the first request; the pause would let a second one show up before
    // exactly one is required.
    settle(100);
    EXPECT_EQ(requests(1536).size(), 1u);
    EXPECT_TRUE(chats().empty());
}

TEST_F(MeetingCalls, TheInvitedContactsAnswerDecidesAndOthersAreDropped) {
    // A name with a line break, 22 bytes: shown on one line and cut by the common helper's
    // rule for 20 bytes, ending in "...".
    open({{5, "Bartholomew\nMontgomery", 1}}, longWait());
    // The name takes 11 + 1 + 10 = 22 bytes. Its first 17 bytes and the three dots make 20, and
    // the line break has become a space.
    const QString shownName = QStringLiteral("Bartholomew Montg...");
    // A null box means that no message may appear. The last three rows must leave the client
    // waiting, so an answer that does not count cannot end the call; the next pass ends it through
    // the meeting's end.
    const struct {
        const char* what;
        uint64_t from;
        uint64_t meeting;
        int accept;
        bool stops;
        const char* box;
    } cases[] = {
        {"refused", 5, kMeeting, 0, true, "%1已拒绝了你的会议邀请。"},
        {"busy, with no meeting number", 5, 0, 2, true, "%1忙碌中，请稍后重试。"},
        {"accepted", 5, kMeeting, 1, true, nullptr},
        {"accept 3", 5, kMeeting, 3, false, nullptr},
        {"from another user", 6, kMeeting, 0, false, nullptr},
        {"for another meeting", 5, 12345, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last meeting ended; the details load the contact again from its row.
        setMeeting(false);
        emit KVSignaler::instance()->sig_meeting_end();
        load(5);
        // The server's record grows over all the rows, so each one waits for a single message more
        // than it found.
        const size_t sent = chats().size();
        startAndAnswer(true);
        ASSERT_TRUE(spinUntil([&] { return chats().size() == sent + 1; }));
        ASSERT_TRUE(details->isAwaitingAnswer());
        // Made after the invitation has gone out and before the answer is pushed, so the boxes it
        // collects belong to this answer.
        BoxWatcher boxes;
        pushAnswer(c.from, c.meeting, c.accept);
        if (c.box) {
            ASSERT_TRUE(spinUntil([&] { return !boxes.texts().isEmpty(); }));
            EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.box).arg(shownName)});
        } else {
            settle(100);
            EXPECT_TRUE(boxes.texts().isEmpty());
        }
        EXPECT_EQ(details->isAwaitingAnswer(), !c.stops);
    }
}

TEST_F(MeetingCalls, NoAnswerInTimeTellsTheUserToTryAgain) {
    LinkmanTimes times;
    // Short enough for the timer to run out within the test; the invitation's own display time is
    // left at its default.
    times.answerWaitMs = 300;
    open({{5, "Bartholomew\nMontgomery", 2}}, times);
    // Has to exist before the start, because the box comes from the timer and not from anything
    // the test does later.
    BoxWatcher boxes;
    startAndAnswer(true);
    ASSERT_TRUE(spinUntil([&] { return !boxes.texts().isEmpty(); }));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Bartholomew Montg...未响应你的会议邀请，请重试。")});
    EXPECT_FALSE(details->isAwaitingAnswer());
    // A late answer counts for nothing.
    pushAnswer(5, kMeeting, 0);
    settle(100);
    // A refusal from the right contact for the right meeting would have opened a second box if the
    // client were still waiting.
    EXPECT_EQ(boxes.texts().size(), 1);
}

// --- the invitee ----------------------------------------------------------------------------

TEST_F(MeetingCalls, AnInvitationShowsTheDialogAndAcceptingJoinsThenAnswers) {
    // During a meeting the old one must be closed before the new one is joined, so the expected
    // signals are compared as an ordered list.
    const struct {
        const char* what;
        bool inMeeting;
        const char* prompt;
        QStringList hubEvents;
    } cases[] = {
        {"no meeting", false, "邀请你进入视频会议，是否现在加入？", {"join"}},
        {"during a meeting", true, "邀请你进入视频会议。是否结束当前会议，加入新的会议？", {"close", "join"}},
    };
    open({{5, "Bob", 1}}, longWait());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hub.events.clear();
        hub.joins.clear();
        // The current meeting, 4242, differs from the invited one, 7788, so joining the wrong one
        // would show in the request.
        setMeeting(c.inMeeting, 4242);
        const size_t answers = chatsOfType(257).size();
        // The name looks like markup to prove that the label shows it literally. The portrait
        // takes its first character, here "<".
        pushInvite(2002, 7788, QStringLiteral("<i>x</i>"));
        ASSERT_TRUE(dialog()->isVisible());
        EXPECT_EQ(dialog()->findChild<QLabel*>("inviteManName")->text(), "<i>x</i>");
        EXPECT_EQ(dialog()->findChild<QLabel*>("inviteManName")->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog()->findChild<QLabel*>("inviteManPortrait")->text(), "<");
        EXPECT_EQ(dialog()->findChild<QLabel*>("inviteData")->text(), QString::fromUtf8(c.prompt));
        if (!c.inMeeting) keep(dialog(), "invitation");
        dialog()->getOkBtn()->click();
        EXPECT_FALSE(dialog()->isVisible());
        // The hub signals are emitted within the click and can be checked at once, while the
        // answer has to travel to the server and is waited for.
        EXPECT_EQ(hub.events, c.hubEvents);
        ASSERT_EQ(hub.joins.size(), 1u);
        EXPECT_FALSE(hub.joins[0].simple);
        EXPECT_EQ(hub.joins[0].roomId, 7788);
        // The join request carries the user's own display name, not the inviter's.
        EXPECT_EQ(hub.joins[0].name, QString::fromLatin1(kDisplayName));
        EXPECT_TRUE(hub.joins[0].email.isEmpty());
        ASSERT_TRUE(spinUntil([&] { return chatsOfType(257).size() == answers + 1; }));
        const QJsonObject answer = chatsOfType(257).back();
        EXPECT_EQ(answer["fromid"].toString(), "1001");
        EXPECT_EQ(answer["toid"].toString(), "2002");
        EXPECT_EQ(answer["meetingid"].toString(), "7788");
        // This is the device type of the invitation, pushInvite's default 5, sent back to the
        // inviter.
        EXPECT_EQ(answer["answer"].toObject()["devicetype"].toInt(), 5);
        EXPECT_EQ(answer["answer"].toObject()["accept"].toInt(), 1);
    }
}

TEST_F(MeetingCalls, RefusingAnswersZeroAndASecondInvitationMeanwhileIsAnsweredBusy) {
    open({{5, "Bob", 1}}, longWait());
    // The two invitations carry device types 4 and 6, so the answers show which value each of them
    // used.
    pushInvite(2002, 7788, QStringLiteral("Zhang Wei"), 4);
    ASSERT_TRUE(dialog()->isVisible());
    pushInvite(3003, 9900, QStringLiteral("Li Na"), 6);
    ASSERT_TRUE(spinUntil([&] { return chatsOfType(257).size() == 1; }));
    const QJsonObject busy = chatsOfType(257)[0];
    EXPECT_EQ(busy["fromid"].toString(), "1001");
    EXPECT_EQ(busy["toid"].toString(), "3003");
    // The busy answer leaves out the meeting number. The inviter's side accepts that for accept 2,
    // as the rows for answers show.
    EXPECT_FALSE(busy.contains("meetingid"));
    // A busy answer says 3, not the 6 that came with the second invitation, whereas the refusal
    // below returns the first one's 4.
    EXPECT_EQ(busy["answer"].toObject()["devicetype"].toInt(), 3);
    EXPECT_EQ(busy["answer"].toObject()["accept"].toInt(), 2);
    // The first invitation is untouched.
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->findChild<QLabel*>("inviteManName")->text(), "Zhang Wei");

    // Refusing must still answer the first inviter and meeting, which shows that the second
    // invitation did not overwrite them.
    dialog()->getCancelBtn()->click();
    EXPECT_FALSE(dialog()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return chatsOfType(257).size() == 2; }));
    const QJsonObject refused = chatsOfType(257)[1];
    EXPECT_EQ(refused["toid"].toString(), "2002");
    EXPECT_EQ(refused["meetingid"].toString(), "7788");
    EXPECT_EQ(refused["answer"].toObject()["devicetype"].toInt(), 4);
    EXPECT_EQ(refused["answer"].toObject()["accept"].toInt(), 0);
    EXPECT_TRUE(hub.joins.empty());
}

TEST_F(MeetingCalls, TheOwnAccountIsIgnoredAndOnlyTheInviterWithdraws) {
    open({{5, "Bob", 1}}, longWait());
    pushInvite(kAccount, 7788, QStringLiteral("Me"));
    // pushInvite has already waited for the message to arrive, so this cannot pass merely because
    // it was looked at too early.
    EXPECT_FALSE(dialog()->isVisible());

    for (int withdraw : {259, 264}) {
        SCOPED_TRACE(withdraw);
        pushInvite(2002, 7788, QStringLiteral("Zhang Wei"));
        ASSERT_TRUE(dialog()->isVisible());
        // The stranger names the same meeting as the inviter, so the sender alone decides that the
        // dialog stays.
        pushChat(withdraw, 3003, kAccount, 7788, nullptr, QJsonObject());
        EXPECT_TRUE(dialog()->isVisible());
        pushChat(withdraw, 2002, kAccount, 7788, nullptr, QJsonObject());
        EXPECT_FALSE(dialog()->isVisible());
    }
    // A failed join closes a dialog that is shown; none of this answered anything.
    pushInvite(2002, 7788, QStringLiteral("Zhang Wei"));
    MeetingResponse failed;
    failed.ok = false;
    failed.errorCode = 17;
    emit KVSignaler::instance()->sig_meeting_joinResponse(failed);
    EXPECT_FALSE(dialog()->isVisible());
    settle(100);
    // Covers the whole test: neither the withdrawals, the invitation from the own account nor the
    // failed join may send an answer.
    EXPECT_TRUE(chatsOfType(257).empty());
}

TEST_F(MeetingCalls, TheDialogClosesByItselfWithoutAnswering) {
    LinkmanTimes times;
    // Only the display time is shortened, since this test never waits for an answer.
    times.invitationShownMs = 300;
    open({{5, "Bob", 1}}, times);
    pushInvite(2002, 7788, QStringLiteral("Zhang Wei"));
    ASSERT_TRUE(dialog()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !dialog()->isVisible(); }));
    settle(100);
    // An invitation that runs out is not a refusal: the inviter hears nothing, and its own timer
    // has to end the wait.
    EXPECT_TRUE(chatsOfType(257).empty());
    // Hidden with the main window's children, it comes back with the next invitation.
    pushInvite(2002, 7788, QStringLiteral("Zhang Wei"));
    ASSERT_TRUE(dialog()->isVisible());
    list->hideDetailWidget();
    EXPECT_FALSE(dialog()->isVisible());
}

TEST_F(MeetingCalls, AcceptingWhileTheMeetingWindowIsBuiltSendsNothing) {
    // The flag set below exists on the concrete manager, so the cast is checked before anything
    // relies on it.
    auto* manager = dynamic_cast<CMeetingManager*>(env().app->getMeetingManager());
    ASSERT_NE(manager, nullptr);
    open({{5, "Bob", 1}}, longWait());
    setMeeting(true, 4242);
    // Stays set over both the push and the click, and is taken back before the checks so that it
    // does not outlive the part under test.
    manager->setIsCreateMeeting(true);
    pushInvite(2002, 7788, QStringLiteral("Zhang Wei"));
    dialog()->getOkBtn()->click();
    manager->setIsCreateMeeting(false);
    EXPECT_FALSE(dialog()->isVisible());
    // The dialog closes, but the running meeting is neither closed nor replaced by a join, and the
    // inviter gets no answer.
    EXPECT_TRUE(hub.events.isEmpty());
    settle(150);
    EXPECT_TRUE(chatsOfType(257).empty());
}

// --- two processes --------------------------------------------------------------------------

// The lines the callee wrote so far.
std::vector<QJsonObject> calleeEvents(const std::string& file) {
    // The file is read from the start on each call, while the callee may still be writing. A line
    // caught half written does not parse and becomes an empty object, which matches no event name;
    // the next call reads it whole.
    std::ifstream in(file);
    std::vector<QJsonObject> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return out;
}

// Meant to be polled: a file that is not there yet gives no events and so false.
bool calleeSaid(const std::string& file, const QString& event) {
    for (const QJsonObject& e : calleeEvents(file))
        if (e["event"].toString() == event) return true;
    return false;
}

TEST_F(MeetingCalls, TwoProcessesOnOneServerACallsBAcceptsAndAsTimerStops) {
    // With relaying on, the server passes chat messages between the two signed-in clients, so this
    // test pushes none itself.
    ASSERT_TRUE(order(R"({"op": "relay", "on": true})"));
    // Declared before the process object, so the directory that serves as the callee's home and
    // holds its output is removed after that object is gone.
    kvtest::TempDir calleeDir;
    const std::string out = calleeDir.file("events");
    kvtest::PeerProcess callee(
        {KV_CALLEE_PROGRAM, "--soap", env().soap.endpoint(), "--im-port", std::to_string(im().dataPort()),
         "--account", "2002", "--home", calleeDir.path()},
        out);
    ASSERT_TRUE(callee.started());
    // Thirty seconds leaves room for the 20 seconds the callee allows itself to sign in. Calling
    // it before it is ready could lose the invitation.
    ASSERT_TRUE(kvtest::waitFor([&] { return calleeSaid(out, "ready"); }, std::chrono::seconds(30)))
        << im().transcript();

    // The contact's id is the account the callee signed in with, which is what makes the
    // invitation reach it.
    open({{2002, "Bea", 1, "bea@example.org"}}, longWait());
    BoxWatcher boxes;
    startAndAnswer(true);
    ASSERT_TRUE(spinUntil([&] { return calleeSaid(out, "join"); }, std::chrono::seconds(20)))
        << im().transcript();
    // The callee reports its join separately from its answer, so the answer's arrival here is
    // waited for on its own.
    ASSERT_TRUE(spinUntil([&] { return !details->isAwaitingAnswer(); }, std::chrono::seconds(20)))
        << im().transcript();
    // An acceptance stops the timer without a box, so any text here would mean a refusal, a busy
    // answer or a timeout.
    EXPECT_TRUE(boxes.texts().isEmpty());
    for (const QJsonObject& e : calleeEvents(out)) {
        if (e["event"].toString() == "invitation") {
            EXPECT_EQ(e["name"].toString(), QString::fromLatin1(kDisplayName));
        }
        if (e["event"].toString() == "join") {
            EXPECT_EQ(e["roomId"].toString(), QString::number(kMeeting));
            EXPECT_EQ(e["name"].toString(), QStringLiteral("Bea"));
        }
    }
    // Two messages crossed the server: the invitation one way and the acceptance back.
    EXPECT_EQ(im().count("relayed", imMark), 2);
}

}  // namespace
}  // namespace contactstest
