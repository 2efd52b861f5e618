// What a link does inside a real application object with the recording stand-ins and fake core
// actions: the upgrade states, the four boxes, the running meeting, the sign-in a link asks for
// (signed out, signed in as the link's account, signed in as another), the three commands, the
// invitee flag, the first argument of the program, and the end of a link whose sign-in fails.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppRig.h"
#include "MeetingFakes.h"
#include "ServicesSupport.h"
#include "WebUrlSupport.h"
#include "app/flow/WebUrlMeet.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/upgrade/UpgradeHub.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"
#include "support/standin/StandinMeeting.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"

namespace {

using apptest::spinUntil;
using weburltest::firstBox;
using weburltest::link;
using Calls = std::vector<std::string>;

// cmd=1;roomNum=7;nickname=Ann;email=ann@x.org
const char kJoin[] = "Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPUFubjtlbWFpbD1hbm5AeC5vcmc=";
// cmd=2;account=bob@x.org;accountPwd=5EBE2294ECD0E0F08EAB7690D2A6EE69;inviteEmail=c@x.org,d@x.org
const char kHost[] =
    "Y21kPTI7YWNjb3VudD1ib2JAeC5vcmc7YWNjb3VudFB3ZD01RUJFMjI5NEVDRDBFMEYwOEVBQjc2OTBEMkE2RUU2OTtpbnZpdGVFbWFp"
    "bD1j"
    "QHgub3JnLGRAeC5vcmc=";
// cmd=3;roomNum=8;account=bob@x.org
const char kStart[] = "Y21kPTM7cm9vbU51bT04O2FjY291bnQ9Ym9iQHgub3Jn";
// cmd=2
const char kHostNoAccount[] = "Y21kPTI=";
// cmd=3;roomNum=8  (not usable: it reaches the dispatch only by a direct call)
const char kStartNoAccount[] = "Y21kPTM7cm9vbU51bT04";
// cmd=4
const char kRunning[] = "Y21kPTQ=";
// roomNum=7
const char kNoCommand[] = "cm9vbU51bT03";

// Looks for a journal entry equal to the whole text, arguments included, so a changed argument
// counts as a missing call.
bool has(const Calls& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// `calls` holds `expected` in this order (other calls may lie between).
bool inOrder(const Calls& calls, const Calls& expected) {
    // The search goes on from where the last match ended. For the calls a, b, c the expectation
    // {a, c} holds and {c, a} does not, because nothing is left after c.
    auto at = calls.begin();
    for (const std::string& e : expected) {
        at = std::find(at, calls.end(), e);
        if (at == calls.end()) return false;
        // Stepping past the match means that a call expected twice must also have been made twice.
        ++at;
    }
    return true;
}

class WebUrlFlow : public ::testing::Test {
protected:
    WebUrlFlow() {
        // The connections are made to the hub and not to the rig, so they keep recording when
        // start() replaces the application, also while the new one is still starting. The receiver
        // as context object ends them with the fixture.
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest, &receiver,
                         [this](MeetingRequest r) { starts.push_back(r); });
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_joinRequest, &receiver,
                         [this](MeetingRequest r) { joins.push_back(r); });
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange, &receiver,
                         [this](const StatusChange& s) { states.push_back(s); });
    }
    void SetUp() override {
        start({});
        // Start-up itself causes calls and status changes; dropping them here lets a test expect
        // exact counts, such as a single status change.
        clear();
    }
    void TearDown() override {
        // These flags sit in an object shared by the process, not in the rig. Left set, they would
        // make the next test's links be ignored or refused.
        singletonReciver::instance()->setMustUpgrade(false);
        singletonReciver::instance()->setUpgrading(false);
        rig.reset();
    }

    // A new application object with its own folders; the arguments follow the program's name.
    void start(const std::vector<std::string>& args) {
        // The old application goes before its replacement is built. From here until the end of
        // this function `meet`, `manager` and `config` point into the destroyed one, which is why
        // all three are fetched again below.
        rig.reset();
        core = std::make_shared<apptest::FakeCoreState>();
        rig = std::make_unique<apptest::AppRig>(weburltest::configWithHost());
        // Has to be set before build() so that the application uses the fake. Each fake core made
        // here shares the state in `core`, and that is how a test can answer a start-up without
        // holding the fake itself.
        rig->seams.meetingCore = [this] { return new apptest::FakeMeetingCore(core); };
        rig->build(args);
        ASSERT_TRUE(rig->app().init());
        // The meeting state and the connected flag also belong to process-wide objects, so they
        // are reset by hand; a new rig alone would not clear what an earlier test left.
        MeetingStator::instance()->clear();
        T5::T5BizService::instance()->setT5ConnectedState(false);
        meet = rig->app().getWebUrlMeet();
        ASSERT_NE(meet, nullptr);
        manager = dynamic_cast<standin::CMeetingManager*>(rig->app().getMeetingManager());
        ASSERT_NE(manager, nullptr);
        config = rig->app().getContainer()->GetConfConfig();
    }

    // Signs in the account `name` (the first of the remembered names), as a login does.
    void signIn(const std::wstring& name) {
        // The settings are read first and written back with only the names changed, so the other
        // sign-in settings stay as they were.
        LoginParam login;
        config->ReadLoginParam(login);
        login.UserNameList = {name};
        config->WriteLoginParam(login);
        // Reports the login as successful without a server. The clear that follows keeps this
        // login's own calls out of what the test checks.
        rig->app().slot_loginImSucess(true);
        clear();
    }
    // Joins room 123 from the hub and lets the room be entered.
    void enterMeeting() {
        MeetingRequest request;
        request.roomId = 123;
        request.name = "Ann";
        emit KVSignaler::instance()->sig_meeting_joinRequest(request);
        // The result 0 lets the pending join succeed; until then the container does not have to
        // report a meeting.
        core->startupResult(0);
        ASSERT_TRUE(rig->app().getContainer()->IsInMeeting());
        clear();
    }
    void clear() {
        rig->clearJournal();
        starts.clear();
        joins.clear();
        states.clear();
    }
    // Reads the stored settings anew on each call, so a test sees what the link has written and
    // not an earlier copy.
    LoginParam login() {
        LoginParam l;
        config->ReadLoginParam(l);
        return l;
    }

    std::shared_ptr<apptest::FakeCoreState> core;
    std::unique_ptr<apptest::AppRig> rig;
    QObject receiver;
    std::vector<MeetingRequest> starts;
    std::vector<MeetingRequest> joins;
    std::vector<StatusChange> states;
    // Borrowed from the running application and not deleted here; these pointers are good only
    // until the next start() or the end of the test.
    WebUrlMeet* meet = nullptr;
    standin::CMeetingManager* manager = nullptr;
    IConfConfig* config = nullptr;
};

TEST_F(WebUrlFlow, AMandatoryUpgradeIgnoresTheLinkAndAnUpgradeRefusesIt) {
    singletonReciver::instance()->setMustUpgrade(true);
    meet->webUrlProcess(link(kJoin));
    EXPECT_TRUE(MessageboxManage::instance()->entries().isEmpty());
    EXPECT_TRUE(joins.empty());
    // The command is still -1 because the mandatory upgrade is checked before decoding. The link
    // is dropped without a box, while a running upgrade, tested next, tells the user.
    EXPECT_EQ(meet->getWebUrlParam().cmd, -1) << "not even decoded";
    singletonReciver::instance()->setMustUpgrade(false);

    singletonReciver::instance()->setUpgrading(true);
    meet->webUrlProcess(link(kJoin));
    const weburltest::QueuedBox box = firstBox();
    EXPECT_EQ(box.text, QStringLiteral("程序升级中，不能进行会议"));
    EXPECT_EQ(box.level, 4);
    EXPECT_EQ(box.title, "Korvani");
    EXPECT_TRUE(joins.empty());
}

TEST_F(WebUrlFlow, AnUnusableLinkGetsTheParseBoxAndTheFrameworkLine) {
    meet->webUrlProcess(QStringLiteral("https://Meet.example.org/") + kJoin);
    const weburltest::QueuedBox box = firstBox();
    EXPECT_EQ(box.text, QStringLiteral("网页参数解析错误!"));
    EXPECT_EQ(box.level, 4);
    EXPECT_EQ(box.title, "Korvani");
    EXPECT_TRUE(joins.empty());
    // The log line is waited for and not read just once, so the test does not depend on its being
    // written by the time webUrlProcess returns.
    EXPECT_TRUE(spinUntil([&] {
        return rig->frameworkLog().find("webUrlProcess parse param failed\r\n!") != std::string::npos;
    })) << rig->frameworkLog();
}

TEST_F(WebUrlFlow, CommandFourOnlySaysTheClientRunsAlsoInAMeeting) {
    for (bool inMeeting : {false, true}) {
        SCOPED_TRACE(inMeeting ? "in a meeting" : "no meeting");
        // The second pass goes on with the same application, now inside a meeting, and must end
        // with the meeting still running.
        if (inMeeting) enterMeeting();
        meet->webUrlProcess(link(kRunning));
        ASSERT_EQ(MessageboxManage::instance()->entries().size(), 1);
        const weburltest::QueuedBox box = firstBox();
        EXPECT_EQ(box.text, QStringLiteral("客户端已启动!"));
        EXPECT_EQ(box.level, 4);
        EXPECT_EQ(box.title, "Korvani");
        EXPECT_FALSE(has(rig->journal(), "CMeetingManager::setCloseFlag(true)"));
        EXPECT_EQ(rig->app().getContainer()->IsInMeeting(), inMeeting);
        EXPECT_TRUE(starts.empty() && joins.empty());
        // Answering takes the box away; otherwise the second pass would find two entries where it
        // asserts one.
        apptest::answer(apptest::shownBox());
    }
}

TEST_F(WebUrlFlow, InAMeetingTheQuestionDecidesCancelChangesNothingOkClosesAndRuns) {
    enterMeeting();
    IMeetingUI* window = manager->getMeetingUi();
    ASSERT_NE(window, nullptr);
    // Entering the meeting may itself have activated the window. With the list emptied, a match
    // below can only come from the link.
    rig->activation.windows.clear();

    meet->webUrlProcess(link(kJoin));
    const auto& activated = rig->activation.windows;
    EXPECT_NE(std::find(activated.begin(), activated.end(), window->widget()->windowHandle()),
              activated.end())
        << "the meeting window is brought forward";
    weburltest::QueuedBox box = firstBox();
    EXPECT_EQ(box.text, QStringLiteral("是否结束当前会议，加入新的会议？"));
    EXPECT_EQ(box.level, 4);
    EXPECT_EQ(box.title, "Korvani");
    apptest::answer(apptest::shownBox(), false);
    EXPECT_FALSE(has(rig->journal(), "CMeetingManager::setCloseFlag(true)"));
    EXPECT_FALSE(has(rig->journal(), "MeetingUI::close"));
    EXPECT_TRUE(joins.empty());
    EXPECT_TRUE(rig->app().getContainer()->IsInMeeting());
    // Decoding happens before the question is asked, so cancelling stops the action but does not
    // bring back the earlier parameters.
    EXPECT_EQ(meet->getWebUrlParam().roomNum, 7) << "the new link's values are kept";

    meet->webUrlProcess(link(kJoin));
    apptest::answer(apptest::shownBox(), true);
    // The close flag must be set before the window closes, and the new join is requested only
    // after the user agrees: `joins` was still empty after the cancelled question.
    EXPECT_TRUE(inOrder(rig->journal(), {"CMeetingManager::setCloseFlag(true)", "MeetingUI::close"}));
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_FALSE(joins[0].simple);
    EXPECT_EQ(joins[0].roomId, 7);
    EXPECT_EQ(joins[0].name, "Ann");
    EXPECT_EQ(joins[0].email, "ann@x.org");
}

// Command 1 needs no account, so the join goes out at once and no welcome page is asked for.
// Signed in, the same link takes another path, which shows in the invitee flag: here it stays
// false even after the join succeeds.
TEST_F(WebUrlFlow, SignedOutACommandOneLinkJoinsWithoutASignIn) {
    meet->webUrlProcess(link(kJoin));
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_FALSE(joins[0].simple);
    EXPECT_EQ(joins[0].roomId, 7);
    EXPECT_EQ(joins[0].name, "Ann");
    EXPECT_EQ(joins[0].email, "ann@x.org");
    EXPECT_FALSE(has(rig->journal(), "LoginImpl::writeConfig(bob@x.org)"));
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const StatusChange& s) {
        return s.type == UIStatusWelcome;
    })) << "no welcome page signs in";
    core->startupResult(0);
    EXPECT_FALSE(meet->isNeedSendEmail()) << "not a dispatch: its invitees are not the link's to mail";
}

// One starting state for the same host link, with the steps it must cause. Signing out occurs only
// together with a new sign-in, when the present account is not the link's.
struct SignInCase {
    const char* what;
    const wchar_t* signedInAs;  // null: signed out
    bool signsIn;               // the link's account signs in first
    bool signsOut;              // the other account signs out first
};

const SignInCase kSignIns[] = {
    {"signed out", nullptr, true, false},
    {"signed in as the link's account", L"bob@x.org", false, false},
    {"signed in as another account", L"me@y.org", true, true},
};

TEST_F(WebUrlFlow, ALinkWithAnAccountSignsInWhenItMustThenHosts) {
    for (const SignInCase& c : kSignIns) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh application, since the row before ends signed in and would change
        // which branch the link takes.
        start({});
        if (c.signedInAs) signIn(c.signedInAs);
        clear();

        meet->webUrlProcess(link(kHost));
        // This is a copy of the journal at this moment; calls made after the simulated login below
        // do not appear in it.
        const Calls calls = rig->journal();
        EXPECT_EQ(has(calls, "LoginImpl::writeConfig(bob@x.org)"), c.signsIn);
        EXPECT_EQ(has(calls, "LoginImpl::logout(true)"), c.signsOut);
        if (c.signsOut) {
            // The link's account is written to the settings before the old one signs out, so the
            // sign-in that follows the sign-out finds the new account there.
            EXPECT_TRUE(inOrder(calls, {"LoginImpl::writeConfig(bob@x.org)", "LoginImpl::logout(true)"}));
        }
        if (c.signsIn) {
            // The settings the welcome pages sign in with: the link's account, its password
            // sent as it is, automatic sign-in.
            const LoginParam l = login();
            ASSERT_EQ(l.UserNameList.size(), 1u);
            EXPECT_EQ(l.UserNameList[0], L"bob@x.org");
            EXPECT_EQ(l.LastUserName, L"bob@x.org");
            EXPECT_EQ(l.UserPwd, "5EBE2294ECD0E0F08EAB7690D2A6EE69");
            EXPECT_EQ(l.SavePwd, 1);
            EXPECT_EQ(l.AutoLogin, 1);
            EXPECT_EQ(l.IsNeedMD5Encode, 0);
            EXPECT_EQ(l.AccountType, 1);
            ASSERT_EQ(states.size(), 1u);
            EXPECT_TRUE(states[0].autoLogin);
            EXPECT_TRUE(states[0].afterLogout);
            EXPECT_EQ(states[0].type, 3);
            EXPECT_EQ(states[0].sub, 7);
            EXPECT_FALSE(states[0].googleLogin || states[0].facebookLogin);
            EXPECT_TRUE(has(calls, "WelcomeContainer::tryAutoLogin"));
            // The link is only parked while the sign-in runs. The success reported on the next
            // line is what releases it, and the start count then goes from 0 to 1.
            EXPECT_TRUE(starts.empty()) << "nothing before the sign-in ends";
            rig->app().slot_loginImSucess(true);
        }
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_FALSE(starts[0].simple);
        EXPECT_EQ(starts[0].roomId, -1);
        EXPECT_TRUE(starts[0].name.isEmpty() && starts[0].email.isEmpty());
        EXPECT_TRUE(meet->isNeedSendEmail());
        EXPECT_EQ(meet->getWebUrlParam().inviteEmails, (QStringList{"c@x.org", "d@x.org"}));
        meet->resetSendEmailFlag();
        EXPECT_FALSE(meet->isNeedSendEmail());
        // A later login runs nothing more.
        rig->app().slot_loginImSucess(true);
        // The parked link is used up by the first success; if it were kept, each later login would
        // start another meeting.
        EXPECT_EQ(starts.size(), 1u);
        MessageboxManage::instance()->clearAll();
    }
}

TEST_F(WebUrlFlow, CommandThreeStartsTheLinkedRoom) {
    signIn(L"bob@x.org");
    meet->webUrlProcess(link(kStart));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].simple);
    // The request does not carry the room: its number stays -1, and room 8 from the link is found
    // in the container's current room instead. Code that handles the start has to read it from
    // there.
    EXPECT_EQ(starts[0].roomId, -1);
    ClientConfig client;
    config->ReadClientConfig(client);
    const RoomInfo& room = rig->app().getContainer()->GetCurrentRoom();
    EXPECT_EQ(room.LoginRoomNo, 8u);
    EXPECT_EQ(room.RoomAppID, client.RoomAppID);
    EXPECT_TRUE(meet->isNeedSendEmail());
}

TEST_F(WebUrlFlow, CommandsTwoAndThreeSignedOutOnlyLogNotLogin) {
    for (const char* payload : {kHostNoAccount, kStartNoAccount}) {
        SCOPED_TRACE(payload);
        // The return value is ignored on purpose: a command 3 link without an account is not
        // usable, so webUrlProcess would stop it. Calling webMainMeet directly reaches the
        // dispatch's own check for a signed-in user.
        meet->parseUrlPram(link(payload));
        meet->webMainMeet();
        EXPECT_TRUE(starts.empty());
        EXPECT_FALSE(meet->isNeedSendEmail());
    }
    const std::string log = rig->clientLog();
    size_t count = 0;
    // Counts each occurrence by searching again one character past the last hit. Two links must
    // give exactly two lines, so neither is silent and neither logs twice.
    for (size_t at = log.find("Debug: not login\n"); at != std::string::npos;
         at = log.find("Debug: not login\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log;
    // Signed out, the same links do nothing at all.
    meet->webUrlProcess(link(kHostNoAccount));
    EXPECT_TRUE(starts.empty() && joins.empty());
    EXPECT_TRUE(MessageboxManage::instance()->entries().isEmpty());
}

struct MailFlagCase {
    const char* what;
    const char* payload;
    bool refuse;  // another start is being prepared when the link comes
    int result;   // the join's result, when a join goes out
    bool flagged;
};

// The flag needs both a request the meeting flow accepts and a result of 0. The same join payload
// therefore appears three times with different outcomes, and command 0 shows that a link that
// sends no request leaves the flag down.
const MailFlagCase kMailFlags[] = {
    {"a dispatched join that succeeds", kJoin, false, 0, true},
    {"a dispatched join that fails", kJoin, false, 0x2115, false},
    {"a join the meeting flow refuses", kJoin, true, 0, false},
    {"command 0", kNoCommand, false, 0, false},
};

TEST_F(WebUrlFlow, TheInviteeFlagFollowsOnlyTheLinksOwnStartOrJoin) {
    // Being signed in matters: only then does the join go through the dispatch that may raise the
    // flag, whichever account it is.
    signIn(L"me@y.org");
    for (const MailFlagCase& c : kMailFlags) {
        SCOPED_TRACE(c.what);
        // The first row ends with the flag raised; without this reset the failing rows after it
        // could pass or fail on an old value.
        meet->resetSendEmailFlag();
        // A start already under way keeps the meeting flow busy, so the join that the link asks
        // for is refused.
        if (c.refuse) emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
        meet->webUrlProcess(link(c.payload));
        // Compares addresses, not texts, which works because the rows hold the very arrays
        // declared above. A payload written out again in a row would not match, and its join would
        // never get a result.
        if (!c.refuse && c.payload == kJoin) core->startupResult(c.result);
        EXPECT_EQ(meet->isNeedSendEmail(), c.flagged);
        if (c.payload == kNoCommand) {
            EXPECT_NE(rig->clientLog().find("web url param cmd error!"), std::string::npos);
        }
        // Back to no meeting for the next row.
        if (c.refuse) emit KVSignaler::instance()->sig_meeting_cancelStart();
        if (rig->app().getContainer()->IsInMeeting()) emit KVSignaler::instance()->sig_meeting_closeRequest();
        if (manager->getMeetingUi()) manager->releaseMeetingUi();
        MessageboxManage::instance()->clearAll();
        // No event loop runs between the rows, so objects marked with deleteLater would stay
        // alive; this call delivers just their deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct EndCase {
    const char* what;
    bool failedAnswer;  // else a sign-out
};

// A link waiting for its sign-in must not outlive it. Both ways of ending without success are
// tried, and then a login that does succeed must start nothing.
TEST_F(WebUrlFlow, ALinkWhoseSignInEndsWithoutSuccessIsDropped) {
    for (const EndCase c : {EndCase{"a failed sign-in answer", true}, EndCase{"a sign-out", false}}) {
        SCOPED_TRACE(c.what);
        meet->webUrlProcess(link(kHost));
        ASSERT_TRUE(has(rig->journal(), "LoginImpl::writeConfig(bob@x.org)"));
        if (c.failedAnswer) {
            emit KVSignaler::instance()->sig_loginResponse(false, QStringLiteral("用户名或密码错误"), false);
        } else {
            emit KVSignaler::instance()->sig_logoutResponse(true, false);
        }
        // Hours later an unrelated sign-in starts nothing.
        rig->app().slot_loginImSucess(true);
        EXPECT_TRUE(starts.empty());
        EXPECT_FALSE(meet->isNeedSendEmail());
        // The login just reported left the application signed in. Signing out again gives the next
        // row the same beginning, where the link has to write its account to sign in.
        emit KVSignaler::instance()->sig_logoutResponse(true, false);
        MessageboxManage::instance()->clearAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clear();
    }
}

struct ArgumentCase {
    const char* what;
    const char* payload;
    bool signsIn;
};

// The link is given as the program's first argument and so runs during start(). The hub
// connections were made by the fixture beforehand, which is why requests sent that early are still
// caught.
TEST_F(WebUrlFlow, TheFirstArgumentRunsAfterTheStartUpCheckInPlaceOfTheWelcomePage) {
    for (const ArgumentCase& c :
         {ArgumentCase{"a join", kJoin, false}, ArgumentCase{"a host with its account", kHost, true}}) {
        SCOPED_TRACE(c.what);
        // Clearing has to come before start() here, unlike in SetUp: afterwards it would throw
        // away the very calls and requests the row checks.
        clear();
        start({link(c.payload).toStdString()});
        const Calls calls = rig->journal();
        const auto check = std::find(calls.begin(), calls.end(), "afterStartupCheck");
        ASSERT_NE(check, calls.end());
        // The welcome page opens only for the link's own sign-in.
        EXPECT_EQ(has(calls, "WelcomeContainer::tryAutoLogin"), c.signsIn);
        if (c.signsIn) {
            ASSERT_EQ(states.size(), 1u);
            EXPECT_TRUE(states[0].afterLogout) << "the link's sign-in, not the start-up's";
        } else {
            EXPECT_FALSE(has(calls, "WelcomeContainer::activeShow"));
            ASSERT_EQ(joins.size(), 1u);
            EXPECT_EQ(joins[0].roomId, 7);
            // The search begins at the start-up check and not at the front of the journal, so it
            // proves that the core was started after the check.
            EXPECT_TRUE(std::find(check, calls.end(), "core::startup") != calls.end());
        }
        // The link is handed over once: a later check does not run it again.
        clear();
        // Announces the end of an upgrade check a second time. If the argument were still held,
        // the join row would send another request and the host row another status change.
        emit singletonReciver::instance()->sgl_checkUpgradeFinish(false);
        EXPECT_TRUE(joins.empty() && starts.empty());
        if (c.signsIn) {
            EXPECT_TRUE(states.empty()) << "a link that signs in clears the start-up's welcome";
        }
        MessageboxManage::instance()->clearAll();
    }
}

}  // namespace
