// The service object against service/servers/im_server.py: the server address and the sign-in
// token taken from the login settings, the force flag, and one result signal per answer or
// time-out for each of the 28 requests. The first test must stay first: it is about the very
// first init() of the process.
#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "im/ImServiceSupport.h"
#include "im/ImTblDevice.h"

using namespace std::chrono_literals;
using imtest::spinFor;
using imtest::spinUntil;
using kvtest::jsonField;
using kvtest::jsonNumber;

namespace {

// Lower-case hex, the form the token takes on the wire. It is the expected token for
// serverLogin()'s default password, and also for a stored digest written in capitals.
constexpr const char* kAbcDigest = "900150983cd24fb0d6963f7d28e17f72";  // MD5("abc"), RFC 1321

// Both suites take the fixture as it is; the split only groups the tests. Google Test runs the
// tests of a suite together, in the order they are defined, unless told to shuffle. So a test
// placed above the first one here, or a suite defined above this one in the file, would run init()
// before it.
class ImServiceInit : public imtest::ImServiceTest {};
class ImServiceSignals : public imtest::ImServiceTest {};

// sgl_userLogin as (sucess, code, reconnect).
struct Logins {
    // Connected directly, in the thread that emits, so an emission made inside a call is already
    // in `seen` when the call returns. Tests that check the list without running the main loop
    // rely on that. The lambda keeps `this`, so the object has to stay where it was built.
    Logins() {
        QObject::connect(ImBizService::instance(), &ImBizService::sgl_userLogin, &context,
                         [this](bool s, Im::User::UserLoginRsp r, bool reconnect) {
                             seen.emplace_back(s, r.code(), reconnect);
                         });
    }
    // Receiver of the connection: when it is destroyed, Qt drops the connection, and a later
    // log-in no longer reaches this object.
    QObject context;
    std::vector<std::tuple<bool, int, bool>> seen;
};

// Builds the order that tells the server what the next log-in should carry. The verdict comes back
// as the "check" field of the recorded request, so the order has to go out before the sign-in it
// judges. The token is pasted into the JSON unescaped, which suits hex digests but not text with
// quotes or backslashes.
std::string loginFields(const std::string& token, bool force) {
    return R"({"op": "expect", "command": 256, "fields": {"token": ")" + token +
           R"(", "devicetype": 3, "force": )" + (force ? "true" : "false") + R"(, "identifier": ")" +
           imtest::kServiceIdentifier + R"("}})";
}

// Only works while the process has no server address yet. After any init() with a good address,
// one without an address falls back to that earlier server, as
// AnAddressWithoutColonKeepsThePreviousServer shows, and the log-in would get through.
TEST_F(ImServiceInit, TheFirstInitWithoutAnAddressShowsTheBoxAndFailsTheLogIn) {
    Logins logins;
    LoginParam login;
    login.UserPwd = "abc";
    shell.setLoginParam(login);
    biz()->init();
    // Emitted inside init(): the log-in could not be sent to any server.
    ASSERT_EQ(logins.seen.size(), 1u);
    // Not successful, code 1, not a reconnection: the same triple a log-in without a connection
    // gives in ALogInThatCannotBeSentFailsBeforeItReturns.
    EXPECT_EQ(logins.seen[0], std::make_tuple(false, 1, false));
    ASSERT_EQ(shell.modalBoxes.size(), 1u);
    EXPECT_EQ(shell.modalBoxes[0].title, "Korvani");
    EXPECT_EQ(shell.modalBoxes[0].text, "设置IM服务信息失败");
    EXPECT_EQ(shell.modalBoxes[0].button, "确定");
    // Leaves time for a connection attempt that starts late; without the wait the count below
    // could be read too early and pass for nothing.
    spinFor(100ms);
    EXPECT_EQ(peer().count("connected", mark), 0);
}

// setForceLogin(true) is called once and never taken back here. The first log-in has to carry
// force true and the second force false, so init() itself must use the flag up.
TEST_F(ImServiceInit, ForceLastsForOneInitAndAConnectionStays) {
    Logins logins;
    ASSERT_TRUE(order(loginFields(kAbcDigest, true)));
    biz()->setForceLogin(true);
    ASSERT_TRUE(signIn(serverLogin()));
    // Read after the first sign-in, so that its own connection is included and any later growth
    // means a second one.
    const int connections = peer().count("connected");
    ASSERT_TRUE(order(loginFields(kAbcDigest, false)));
    ASSERT_TRUE(signIn(serverLogin()));
    const auto sent = requests(256);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(jsonField(sent[0], "check"), "ok") << sent[0];
    EXPECT_EQ(jsonField(sent[1], "check"), "ok") << sent[1];
    // The second init found the connection up and only signed in again, on the same one.
    EXPECT_EQ(peer().count("connected"), connections);
    // The two defaults differ on purpose: if neither record had a "conn" number, 0 against -1
    // would fail instead of comparing equal.
    EXPECT_EQ(jsonNumber(sent[0], "conn", 0), jsonNumber(sent[1], "conn", -1));
    ASSERT_TRUE(spinUntil([&] { return logins.seen.size() == 2; }));
    EXPECT_EQ(logins.seen[0], std::make_tuple(true, 0, false));
    EXPECT_EQ(logins.seen[1], std::make_tuple(true, 0, false));
}

TEST_F(ImServiceInit, AnAddressWithoutColonKeepsThePreviousServer) {
    ASSERT_TRUE(signIn(serverLogin()));
    ImMicroservice* client = biz()->microservice();
    // The client's socket must be seen down before the next init(). With the connection still up,
    // init() would only sign in again on it, and no new connection would show which server was
    // chosen.
    ASSERT_TRUE(order(R"({"op": "close"})"));
    ASSERT_TRUE(
        spinUntil([&] { return client->getTcpSock()->state() == QAbstractSocket::UnconnectedState; }));
    // Taken after the close, so the count at the end covers just the connection made by the second
    // init().
    const size_t before = peer().mark();
    LoginParam login = serverLogin();
    login.ImServiceAddr.clear();
    ASSERT_TRUE(signIn(login));
    // The box is shown although the sign-in above succeeded: a missing address is reported, but
    // does not stop init() from using the address it already has.
    ASSERT_EQ(shell.modalBoxes.size(), 1u);
    EXPECT_EQ(shell.modalBoxes[0].text, "设置IM服务信息失败");
    EXPECT_EQ(peer().count("connected", before), 1) << peer().transcript();
}

TEST_F(ImServiceInit, TheTokenIsTheDigestOfThePasswordOrTheStoredDigest) {
    struct Row {
        const char* password;
        int needMd5;
        const char* token;
    };
    // With needMd5 1 the token is the digest of the password, the empty one included. With 0 the
    // setting is itself the token, brought to lower case: the row in capitals and the one in small
    // letters must both give kAbcDigest.
    const Row rows[] = {
        {"abc", 1, kAbcDigest},
        {"", 1, "d41d8cd98f00b204e9800998ecf8427e"},  // MD5(""), RFC 1321
        {"message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
        // A setting that already holds the digest (as a web-link sign-in stores it).
        {"900150983CD24FB0D6963F7D28E17F72", 0, kAbcDigest},
        {"900150983cd24fb0d6963f7d28e17f72", 0, kAbcDigest},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.password);
        LoginParam login = serverLogin(r.password);
        login.IsNeedMD5Encode = int8_t(r.needMd5);
        // Read afresh each time: no earlier setting leaks into the next token.
        shell.setLoginParam(login);
        EXPECT_EQ(biz()->md5EncodeLoginPsd(), r.token);
    }
    // On the wire too.
    LoginParam digest = serverLogin("900150983CD24FB0D6963F7D28E17F72");
    digest.IsNeedMD5Encode = 0;
    // The password sent is the digest in capitals, and the server is told to expect small letters,
    // so this also proves the change of case reaches the wire.
    ASSERT_TRUE(order(loginFields(kAbcDigest, false)));
    ASSERT_TRUE(signIn(digest));
    EXPECT_EQ(jsonField(requests(256).back(), "check"), "ok") << requests(256).back();
}

// The fixture's log capture exists before the sign-in starts, so it sees the whole exchange. The
// server's check proves that this very token was in use; otherwise its absence from the log would
// mean little.
TEST_F(ImServiceInit, TheLogNeverHoldsThePasswordOrTheToken) {
    const std::string password = "Pw-Korvani-4711";
    const std::string token = "a43df7336d7ea892933cdb1900f316c2";  // MD5 of the password
    ASSERT_TRUE(order(loginFields(token, true)));
    biz()->setForceLogin(true);
    ASSERT_TRUE(signIn(serverLogin(password)));
    EXPECT_EQ(jsonField(requests(256).back(), "check"), "ok") << requests(256).back();
    // The answer and whatever the store does with it are logged too.
    ASSERT_TRUE(barrier());
    // Guards against an empty pass: with nothing captured, every count below would be 0 as well.
    EXPECT_GT(log.lines().size(), 0u);
    // The token is looked for in capitals too, since the search is for exact text and a digest may
    // be held in either case.
    for (const std::string& secret : {password, token, QString::fromStdString(token).toUpper().toStdString()})
        EXPECT_EQ(log.count(secret), 0) << log.all();
}

// ---- Result signals --------------------------------------------------------------------------

// What one signal carried: the result (sucess as 0/1, or the status of sgl_friendImport) and
// the flag a few signals carry (reconnect, last, the relation state; -1 for none).
struct Seen {
    std::string signal;
    int result;
    int extra;
};

// Listens to the service's result signals and keeps them in one list in the order they were
// emitted, which the time-out test needs to pair a result with its time-out. Signals that carry a
// flag, or do not begin with a bool, are connected by hand; the others go through hook().
// sgl_sendMeetingMessage is watched although no operation here leads to it, so that a stray one is
// noticed.
class Recorder {
public:
    Recorder() {
        ImBizService* b = ImBizService::instance();
        QObject::connect(
            b, &ImBizService::sgl_userLogin, &context_,
            [this](bool s, Im::User::UserLoginRsp, bool reconnect) { add("sgl_userLogin", s, reconnect); });
        QObject::connect(b, &ImBizService::sgl_friendImport, &context_,
                         [this](Im::ImResponseStatus s, Im::User::FriendImportRsp&, bool last) {
                             add("sgl_friendImport", int(s), last);
                         });
        QObject::connect(b, &ImBizService::sgl_modifyFriendRelation, &context_,
                         [this](bool s, Im::User::FriendModRelationRsp&, Im::Base::FriendStateType type) {
                             add("sgl_modifyFriendRelation", s, int(type));
                         });
        QObject::connect(b, &ImBizService::sgl_requestTimeout, &context_,
                         [this](uint32_t packetId, uint16_t command) {
                             timeouts.push_back({int(packetId), int(command)});
                             // In `seen` a time-out uses the fields differently: `result` holds
                             // the answer command and `extra` the packet id. It is stored here as
                             // well as in `timeouts` to keep its place among the results.
                             seen.push_back({"sgl_requestTimeout", int(command), int(packetId)});
                         });
        hook("sgl_userLoginOut", &ImBizService::sgl_userLoginOut);
        hook("sgl_queryUserIdByEmail", &ImBizService::sgl_queryUserIdByEmail);
        hook("sgl_queryUserInfo", &ImBizService::sgl_queryUserInfo);
        hook("sgl_modifyUserInfo", &ImBizService::sgl_modifyUserInfo);
        hook("sgl_userSetState", &ImBizService::sgl_userSetState);
        hook("sgl_getUserState", &ImBizService::sgl_getUserState);
        hook("sgl_queryFriendRelation", &ImBizService::sgl_queryFriendRelation);
        hook("sgl_queryFriendInfo", &ImBizService::sgl_queryFriendInfo);
        hook("sgl_modifyFriendInfo", &ImBizService::sgl_modifyFriendInfo);
        hook("sgl_getFriendList", &ImBizService::sgl_getFriendList);
        hook("sgl_createGroup", &ImBizService::sgl_createGroup);
        hook("sgl_deleteGroup", &ImBizService::sgl_deleteGroup);
        hook("sgl_modifyGroupMember", &ImBizService::sgl_modifyGroupMember);
        hook("sgl_modifyGroupInfo", &ImBizService::sgl_modifyGroupInfo);
        hook("sgl_getGroupInfo", &ImBizService::sgl_getGroupInfo);
        hook("sgl_getGroupMember", &ImBizService::sgl_getGroupMember);
        hook("sgl_getGroupList", &ImBizService::sgl_getGroupList);
        hook("sgl_sendMeetingMessage", &ImBizService::sgl_sendMeetingMessage);
        hook("sgl_sendChatMsg", &ImBizService::sgl_sendChatMsg);
        hook("sgl_getUnreadMsg", &ImBizService::sgl_getUnreadMsg);
        hook("sgl_setUnreadMsg2read", &ImBizService::sgl_setUnreadMsg2read);
        hook("sgl_getChatMsg", &ImBizService::sgl_getChatMsg);
        hook("sgl_getNotifyMsg", &ImBizService::sgl_getNotifyMsg);
        hook("sgl_createMeetingNotify", &ImBizService::sgl_createMeetingNotify);
        hook("sgl_deleteMeetingNotify", &ImBizService::sgl_deleteMeetingNotify);
        hook("sgl_modifyMeetingMember", &ImBizService::sgl_modifyMeetingMember);
    }

    int count(const std::string& signal) const {
        int n = 0;
        for (const Seen& s : seen) n += s.signal == signal;
        return n;
    }
    // Empties both lists together but leaves the connections in place, so one recorder can serve
    // many requests in turn.
    void clear() {
        seen.clear();
        timeouts.clear();
    }

    std::vector<Seen> seen;
    std::vector<std::pair<int, int>> timeouts;  // (packet id, answer command)

private:
    // Rest is deduced from the signal's own signature, so one template fits them all; the
    // arguments after the bool are ignored. The lambda keeps `name` as a bare pointer, so it must
    // be a string literal or live as long as the recorder.
    template <class... Rest>
    void hook(const char* name, void (ImBizService::*signal)(bool, Rest...)) {
        QObject::connect(ImBizService::instance(), signal, &context_,
                         [this, name](bool s, Rest...) { add(name, s, -1); });
    }
    void add(const char* name, int result, int extra) { seen.push_back({name, result, extra}); }

    // Declared last and so destroyed first: the connections are gone before the lists their
    // lambdas write to.
    QObject context_;
};

// One request operation: its command, the signal its result comes as, the flag that signal
// carries back (-1 for none) and how to send it.
struct Operation {
    // The request's number. The answer's is one higher, so a log-in sent as 256 times out with
    // command 257.
    int command;
    const char* signal;
    int extra;
    // Returns what the service call returns: false when the request was not sent.
    std::function<bool()> send;
};

std::vector<Operation> operations() {
    using namespace Im::Base;
    ImBizService* b = ImBizService::instance();
    // These are static because the lambdas run after this function has returned. They can also be
    // named without being captured; only the pointer `b` is copied in.
    static QList<QString> emails{"a@example.org"};
    static QString first = "Ada", last = "Lovelace", zone = "UTC+1", group = "team";
    static QVector<uint64_t> members{7, 8};
    static Im::ChatMsgData chat;
    chat.msgtype = 256;
    chat.content = "invite";
    chat.toid = 9;
    // The flag column holds what should come back: 0 for a log-in that is no reconnection, 1 for
    // an import marked as last, 2 for the relation state asked for.
    return {
        {256, "sgl_userLogin", 0, [b] { return b->userLogin("t", DEVICE_TYPE_3, false); }},
        {258, "sgl_userLoginOut", -1, [b] { return b->userLoginOut(DEVICE_TYPE_3, 1); }},
        {262, "sgl_queryUserIdByEmail", -1, [b] { return b->queryUserIdByEmail(emails); }},
        {264, "sgl_queryUserInfo", -1, [b] { return b->queryUserInfo(); }},
        {266, "sgl_modifyUserInfo", -1, [b] { return b->modifyUserInfo(first, last, zone); }},
        {268, "sgl_userSetState", -1, [b] { return b->setUserState(Im::IM_USER_ONLINE); }},
        {270, "sgl_getUserState", -1,
         [b] {
             return b->getUserState({1, 2});
         }},
        {512, "sgl_friendImport", 1,
         [b] {
             Im::FriendImportInfo info;
             info.email = "b@example.org";
             return b->friendImport({info}, true, true);
         }},
        {514, "sgl_queryFriendRelation", -1, [b] { return b->queryFriendRelation(); }},
        {516, "sgl_modifyFriendRelation", 2,
         [b] { return b->modifyFriendRelation({7}, FRIEND_STATE_TYPE_2); }},
        {518, "sgl_queryFriendInfo", -1, [b] { return b->queryFriendInfo({7}); }},
        {520, "sgl_modifyFriendInfo", -1, [b] { return b->modifyFriendInfo(42, "remark"); }},
        {522, "sgl_getFriendList", -1, [b] { return b->getFriendList(5, 1, 100, 0); }},
        {768, "sgl_createGroup", -1, [b] { return b->createGroup(group, GROUP_TYPE_1, {7}); }},
        {770, "sgl_deleteGroup", -1, [b] { return b->deleteGroup(3); }},
        {772, "sgl_modifyGroupMember", -1, [b] { return b->modifyGroupMember(3, GROUP_STATE_TYPE_1, {7}); }},
        {774, "sgl_modifyGroupInfo", -1, [b] { return b->modifyGroupInfo(3, group, 11); }},
        {776, "sgl_getGroupInfo", -1, [b] { return b->getGroupInfo(3); }},
        {778, "sgl_getGroupMember", -1, [b] { return b->getGroupMember(3, 0); }},
        {780, "sgl_getGroupList", -1, [b] { return b->getGroupList(0); }},
        {1024, "sgl_sendChatMsg", -1, [b] { return b->sendChatMessage(chat); }},
        {1032, "sgl_getUnreadMsg", -1, [b] { return b->getUnreadMessage(); }},
        {1034, "sgl_setUnreadMsg2read", -1, [b] { return b->setUnreadMsg2read(Im::IM_MSG_SOURCE_1, 7); }},
        {1036, "sgl_getChatMsg", -1, [b] { return b->getChatMessage(Im::IM_MSG_SOURCE_1, 7, 0, 20); }},
        {1038, "sgl_getNotifyMsg", -1, [b] { return b->getNotifyMessage(Im::IM_MSG_SOURCE_2, 0, 0, 20); }},
        {1536, "sgl_createMeetingNotify", -1, [b] { return b->createMeetingNotify(77, members, 0); }},
        {1538, "sgl_deleteMeetingNotify", -1, [b] { return b->deleteMeetingNotify(77); }},
        {1540, "sgl_modifyMeetingMember", -1, [b] { return b->modifyMeetingMember(77, members, 1); }},
    };
}

// The facade's own signals: the store's handlers are taken off, so that a successful log-in
// does not start a synchronisation whose results would mix with the ones under test.
void unhookStore() {
    // The null signal and null slot are wildcards: every connection from the service to the store
    // goes. Call it before signIn(), as the log-in's answer is what sets the store to work. A
    // second call finds nothing left and changes nothing.
    QObject::disconnect(ImBizService::instance(), nullptr, ImTblDevice::instance(), nullptr);
}

TEST_F(ImServiceSignals, EveryResultCarriesSuccessAsStatusZero) {
    unhookStore();
    ASSERT_TRUE(signIn(serverLogin()));
    // Lets earlier answers arrive before the recorder exists, so that none of them is taken for
    // the result of an operation.
    ASSERT_TRUE(barrier());
    Recorder recorder;
    const std::vector<Operation> ops = operations();
    // Fails when a row is added or lost, so the table and the expected number of requests have to
    // be changed together.
    ASSERT_EQ(ops.size(), 28u);
    for (int status : {0, 1, 2}) {
        for (const Operation& op : ops) {
            SCOPED_TRACE(std::string(op.signal) + " status " + std::to_string(status));
            ASSERT_TRUE(order(R"({"op": "rule", "command": )" + std::to_string(op.command) +
                              R"(, "status": )" + std::to_string(status) + "}"));
            // Has to come before the send: a log-in may emit its result before the call returns,
            // and clearing afterwards would lose it.
            recorder.clear();
            // Compared as a difference because the count does not start at zero for each command:
            // signIn() has already sent a 256 and barrier() a 264, and each status round adds one
            // more.
            const size_t before = requests(op.command).size();
            ASSERT_TRUE(op.send());
            ASSERT_TRUE(spinUntil([&] { return !recorder.seen.empty(); })) << peer().transcript();
            ASSERT_EQ(recorder.seen.size(), 1u);
            EXPECT_EQ(recorder.seen[0].signal, op.signal);
            // sgl_friendImport hands on the status itself; every other signal status == 0.
            const int expected = op.command == 512 ? status : int(status == 0);
            // With status 2, for example, 512 must report 2 while 514 must report 0.
            EXPECT_EQ(recorder.seen[0].result, expected);
            EXPECT_EQ(recorder.seen[0].extra, op.extra);
            // Exactly one more request: a refused one must not be sent again by itself.
            ASSERT_EQ(requests(op.command).size(), before + 1);
            EXPECT_EQ(jsonField(requests(op.command).back(), "check"), "ok") << requests(op.command).back();
        }
    }
    EXPECT_EQ(recorder.count("sgl_sendMeetingMessage"), 0);
}

// The server records each request but answers none. All 28 go out before the main loop runs, so
// their time-outs fall close together and are matched by packet id, not by position.
TEST_F(ImServiceSignals, ATimedOutRequestGivesItsResultThenTheTimeOut) {
    unhookStore();
    ASSERT_TRUE(signIn(serverLogin()));
    ASSERT_TRUE(barrier());
    const std::vector<Operation> ops = operations();
    for (const Operation& op : ops)
        ASSERT_TRUE(
            order(R"({"op": "rule", "action": "none", "command": )" + std::to_string(op.command) + "}"));
    // Shortened only now, so that the sign-in and the barrier keep the normal limit. SetUp() sets
    // it back for the next test.
    biz()->microservice()->setTimeoutTime(300);
    Recorder recorder;
    for (const Operation& op : ops) ASSERT_TRUE(op.send()) << op.signal;
    ASSERT_TRUE(spinUntil([&] { return recorder.timeouts.size() == ops.size(); }, 5s));
    // Gives surplus signals time to show up, so that the exact count below, 56 for 28 requests,
    // also rules out extra ones.
    spinFor(50ms);
    ASSERT_EQ(recorder.seen.size(), 2 * ops.size());
    for (const Operation& op : ops) {
        SCOPED_TRACE(op.signal);
        ASSERT_FALSE(requests(op.command).empty());
        const int packetId = int(jsonNumber(requests(op.command).back(), "packet_id", -1));
        // The request's result (false, or status 3), then at once its time-out with the
        // packet id the server saw and the answer command.
        size_t at = 0;
        // If the time-out is not found, `at` ends at the size of the list and the first assertion
        // below stops the test. The second one makes sure there is an entry before it, so that at
        // - 1 can be read.
        while (at < recorder.seen.size() &&
               !(recorder.seen[at].signal == "sgl_requestTimeout" && recorder.seen[at].extra == packetId))
            ++at;
        ASSERT_LT(at, recorder.seen.size());
        ASSERT_GT(at, 0u);
        EXPECT_EQ(recorder.seen[at].result, op.command + 1);
        const Seen& result = recorder.seen[at - 1];
        EXPECT_EQ(result.signal, op.signal);
        EXPECT_EQ(result.result, op.command == 512 ? 3 : 0);
        EXPECT_EQ(result.extra, op.extra);
    }
    EXPECT_EQ(recorder.count("sgl_sendMeetingMessage"), 0);
}

// The store is unhooked because its own handler answers a failed log-in with a message box and a
// sign-out, which are not the subject here.
TEST_F(ImServiceSignals, ALogInThatCannotBeSentFailsBeforeItReturns) {
    unhookStore();
    ASSERT_TRUE(signIn(serverLogin()));
    ImMicroservice* client = biz()->microservice();
    ASSERT_TRUE(order(R"({"op": "close"})"));
    ASSERT_TRUE(
        spinUntil([&] { return client->getTcpSock()->state() == QAbstractSocket::UnconnectedState; }));
    // Created after the successful sign-in, so that the one entry expected below can only come
    // from the failed log-in.
    Logins logins;
    EXPECT_FALSE(biz()->userLogin("t", Im::Base::DEVICE_TYPE_3, false));
    // Checked without running the main loop in between: the failure must have been emitted inside
    // userLogin().
    ASSERT_EQ(logins.seen.size(), 1u);
    EXPECT_EQ(logins.seen[0], std::make_tuple(false, 1, false));
    // Any other request is refused without a signal.
    Recorder recorder;
    EXPECT_FALSE(biz()->getGroupList(0));
    // Runs the main loop so that a signal delivered late would be caught as well.
    spinFor(50ms);
    EXPECT_TRUE(recorder.seen.empty());
}

}  // namespace
