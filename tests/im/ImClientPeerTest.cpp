// The contact protocol client against service/servers/im_server.py, a scripted server that reads
// and writes the header with Python's struct and the bodies with python3-protobuf classes that
// protoc generates from the same schema files. The peer judges every request it receives
// (header, body, and the fields the test expects); the test judges what reaches the callbacks
// and the signals of ImBizService.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "im/FakeImShell.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImMicroservice.h"
#include "im/ImPeer.h"
#include "im/ImPkgHeader.h"
#include "im/ImQtSupport.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using imtest::LogCapture;
using imtest::spinFor;
using imtest::spinUntil;
using kvtest::jsonField;
using kvtest::jsonNumber;

namespace {

// The address of the simulated eth0 interface. Log-in requests are expected to carry it as their
// identifier, so the literal in the expected JSON bodies must stay equal to it.
constexpr const char* kIdentifier = "02:11:22:33:44:55";

// Lower-case hex without separators, the form in which the peer's answer_body field is compared
// with the client's message.
std::string plainHex(const std::string& b) {
    return QByteArray::fromStdString(b).toHex().toStdString();
}

// What one request's callback received.
struct Result {
    int calls = 0;
    // No case expects -100, so a status that was never delivered is recognisable.
    int status = -100;
    std::string body;  // the reply message written again, as hex
    bool unknownFields = false;

    // Writes the received message out again so that it can be compared byte for byte with what the
    // peer sent. The partial form is needed because failed answers may lack a required field,
    // which the ordinary serializer does not accept. Unknown fields are noted separately: being
    // written back too, they would not show up in the hex.
    template <class Message>
    void take(const Message& m) {
        std::string b;
        m.SerializePartialToString(&b);
        body = plainHex(b);
        unknownFields = !m.unknown_fields().empty();
    }
};

// A callback of any kind, status-only or typed, that fills `r`.
auto recorder(Result& r) {
    // The parameter pack is empty for status-only callbacks, and the fold below then does nothing;
    // for typed ones it holds the message. The Result is captured by reference, so it has to
    // outlive any call that can still come, time-outs included.
    return [&r](Im::ImResponseStatus status, auto... message) {
        ++r.calls;
        r.status = int(status);
        (r.take(message), ...);
    };
}

// Counts the ticks of a 10 ms timer: a read that waited on the socket would stop them.
class Beat {
public:
    // Ticks are counted only while this thread's event loop runs. The lambda holds a pointer to
    // this object, and the connection ends together with the timer that it owns.
    Beat() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks; });
        timer_.start(10);
    }
    int ticks = 0;

private:
    QTimer timer_;
};

// Each test gets its own peer process, shell, log capture and client. The client is created but
// not connected, so a test can shorten the time limits first and then call connectClient.
class ImClientPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to hold before makeClient runs, since the client is given the port that the
        // peer listens on.
        ASSERT_TRUE(peer.started()) << peer.why();
        shell.setAccountUserId(12);
        // The header helper is one shared object whose to-user id stays from packet to packet, and
        // so from test to test. Without this reset a test could start with an id left by the one
        // before.
        Im::ImPkgHeaderHelper::instance()->setToUserId(0);
        // Replaces the host's real interfaces, so that the identifier in a log-in is the same on
        // any machine. The loopback entry comes first and must be passed over. TearDown removes
        // the replacement, which would otherwise stay for later tests.
        Im::setNetworkInterfaceLister([] {
            return QList<Im::ImNetworkInterface>{{"lo", "00:00:00:00:00:00", "lo", true},
                                                 {"eth0", kIdentifier, "eth0", false}};
        });
        client = makeClient();
    }

    void TearDown() override { Im::setNetworkInterfaceLister(nullptr); }

    std::unique_ptr<ImMicroservice> makeClient() {
        auto c = std::make_unique<ImMicroservice>();
        // A heartbeat after 60 seconds stays out of the way of tests that count requests or wait
        // for silence; the heartbeat tests set a shorter time themselves.
        c->setHeartbeatTime(60000);
        c->setTimeoutTime(5000);
        // This token is also the one the client sends when it logs in by itself after a
        // reconnection, as the heartbeat test checks.
        c->setImServerInfo("token-1", "127.0.0.1", peer.dataPort());
        return c;
    }

    // Connects and waits until the peer has the connection too.
    ::testing::AssertionResult connectClient() {
        // The peer's counts only grow, so a second connection in the same test is recognised by an
        // increase over this value, not by a fixed number.
        const int before = peer.count("connected");
        client->init(Im::Base::DEVICE_TYPE_3);
        // Both ends are checked because the client's socket can report a connection before the
        // peer has accepted it, and an order to send or close needs the peer to have it.
        if (!spinUntil([&] {
                return client->getTcpSock()->state() == QAbstractSocket::ConnectedState &&
                       peer.count("connected") > before;
            }))
            return ::testing::AssertionFailure() << "no connection\n" << peer.transcript();
        return ::testing::AssertionSuccess();
    }

    // Hands the peer an instruction in JSON. It uses EXPECT because the ASSERT macros cannot be
    // used in a function that returns a value; a refused order is reported and the test goes on.
    bool order(const std::string& json) {
        const bool ok = peer.order(json);
        EXPECT_TRUE(ok) << json;
        return ok;
    }

    // The number is the total received for this command since the peer started, not the number of
    // new ones. A test that repeats a command has to add the earlier count, as the test of all
    // requests does.
    bool waitRequests(int command, size_t n, std::chrono::milliseconds limit = 5s) {
        return spinUntil([&] { return peer.requests(command).size() >= n; }, limit);
    }

    // Looks at the client's own socket, so that a request made right afterwards surely meets a
    // closed connection. The peer's "disconnected" count would not prove that.
    bool waitDisconnected() {
        return spinUntil([&] { return client->getTcpSock()->state() == QAbstractSocket::UnconnectedState; });
    }

    // Members are destroyed in reverse order, so the client goes first, while the log capture, the
    // shell it asks for the account and the peer still exist. Keep the client last.
    imtest::ImPeer peer;
    imtest::FakeImShell shell;
    LogCapture log;
    std::unique_ptr<ImMicroservice> client;
};

// ---- Framing --------------------------------------------------------------------------------

// Pushes of incoming chat messages, in the order the client takes them out of the stream.
struct ChatPushes {
    // The signals belong to a shared instance that outlives the test. The context object ends the
    // connections when it is destroyed; without it the lambdas would go on pointing at this struct
    // in later tests.
    explicit ChatPushes(QObject* context) {
        QObject::connect(ImBizService::instance(), &ImBizService::sgl_reciveChatMsg, context,
                         [this](bool, Im::User::IMMsgData& m, uint16_t) { msgIds.push_back(m.msgid()); });
        QObject::connect(ImBizService::instance(), &ImBizService::sgl_userSyncState, context,
                         [this](bool ok, Im::User::UserStateInfos& s) {
                             ++syncStates;
                             // A header with no body must arrive as a successful, empty list of
                             // states, not as a parse failure.
                             syncOk = ok && s.info_size() == 0;
                         });
    }
    std::vector<uint64_t> msgIds;
    int syncStates = 0;
    bool syncOk = false;
};

// TCP keeps no packet borders, so the reader has to find them itself. The cases put two packets
// into one write, cut a body, send a header alone and cut inside the header; each must give
// exactly the expected pushes in their order.
TEST_F(ImClientPeerTest, FramingGathersPacketsFromAnyCutOfTheStream) {
    ASSERT_TRUE(connectClient());
    QObject context;
    ChatPushes pushes(&context);
    // The content field travels as base64 in the orders: 400 letters A decode to 300 zero bytes.
    // With the other fields the body is a little over 300 bytes, so the cuts at 138 and 100 leave
    // a third piece.
    const std::string body300 = "\"content\": \"" + std::string(400, 'A') + "\"";
    struct Case {
        const char* name;
        std::string packets;
        std::string cut;            // "chunks" and "chunk_delay_ms" of the send order
        std::vector<uint64_t> ids;  // chat pushes expected, in order
        int syncStates;
        bool paced;  // the bytes arrive over ~300 ms
    };
    const std::vector<Case> cases = {
        {"two packets in one write",
         R"([{"command": 1026, "body": {"msgtype": 1, "msgid": 1}},
             {"command": 1026, "body": {"msgtype": 1, "msgid": 2}}])",
         "",
         {1, 2},
         0,
         false},
        // 38 header bytes and 100 body bytes, 100 more, then the rest, 150 ms apart.
        {"body in three delayed chunks",
         R"([{"command": 1026, "body": {"msgtype": 1, "msgid": 3, )" + body300 + "}}]",
         R"("chunks": [138, 100], "chunk_delay_ms": 150)",
         {3},
         0,
         true},
        {"body length 0", R"([{"command": 272, "body": {}}])", "", {}, 1, false},
        {"header split 10 + 28 bytes",
         R"([{"command": 1026, "body": {"msgtype": 1, "msgid": 4}}])",
         R"("chunks": [10, 28], "chunk_delay_ms": 150)",
         {4},
         0,
         true},
    };
    int tag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pushes.msgIds.clear();
        pushes.syncStates = 0;
        // Created anew for each case, so the ticks cover only the time in which this case's bytes
        // arrive.
        Beat beat;
        const std::string t = std::to_string(++tag);
        // The chunk settings are appended only when the case has them; otherwise the order holds
        // the packets alone and no stray comma.
        ASSERT_TRUE(order(R"({"op": "send", "tag": ")" + t + R"(", "packets": )" + c.packets +
                          (c.cut.empty() ? "" : ", " + c.cut) + "}"));
        ASSERT_TRUE(spinUntil([&] {
            // The wait also covers the peer's own report. Each order adds one "sent" and tag
            // counts the orders so far, so an earlier case cannot satisfy it.
            return pushes.msgIds.size() >= c.ids.size() && pushes.syncStates >= c.syncStates &&
                   peer.count("sent") >= tag;
        }));
        // A moment more for any packet the stream was wrongly cut into.
        spinFor(50ms);
        EXPECT_EQ(pushes.msgIds, c.ids);
        EXPECT_EQ(pushes.syncStates, c.syncStates);
        if (c.syncStates) {
            EXPECT_TRUE(pushes.syncOk);
        }
        // Two pauses of 150 ms: about 30 ticks when the main loop never waits on the socket,
        // and next to none when a read blocks from the first chunk to the last.
        if (c.paced) {
            EXPECT_GE(beat.ticks, 12);
        }
        // A wrong cut would make body bytes pass for a header with a nonsense command, which the
        // client logs as one it cannot resolve.
        EXPECT_EQ(log.count("cannot resolve"), 0) << log.all();
    }
}

TEST_F(ImClientPeerTest, BodyLengthIsBoundedAndAnOversizedOneEndsTheConnection) {
    // The client reconnects by itself only while the shell says that the user is signed in, and
    // the second half of this test needs that reconnection.
    shell.setLogin(true);
    client->setMaxBodyLength(1000);
    client->setTimeoutTime(1000);
    client->setReconnectTime(100);
    ASSERT_TRUE(connectClient());
    Beat beat;

    // A status-only answer whose body (not read) is exactly at the limit.
    order(R"({"op": "rule", "command": 770, "body_hex": ")" + std::string(2000, '0') + R"("})");
    Result atCap;
    ASSERT_TRUE(client->deleteGroupReq(1, recorder(atCap)));
    ASSERT_TRUE(spinUntil([&] { return atCap.calls == 1; }));
    EXPECT_EQ(atCap.status, 0);

    // Two hex digits make one byte, so 2002 digits are 1001 bytes, one more than the limit of
    // 1000; the 2000 digits above were exactly 1000 and passed.
    order(R"({"op": "rule", "command": 770, "body_hex": ")" + std::string(2002, '0') + R"("})");
    Result overCap;
    ASSERT_TRUE(client->deleteGroupReq(2, recorder(overCap)));
    ASSERT_TRUE(spinUntil([&] { return peer.count("disconnected") == 1; })) << peer.transcript();
    EXPECT_EQ(log.count("announces a body of 1001 bytes, over the limit of 1000"), 1) << log.all();
    // Handled as a lost connection: the client is back and logs in again.
    ASSERT_TRUE(spinUntil([&] { return peer.count("connected") == 2 && !peer.requests(256).empty(); }))
        << peer.transcript();
    // The log-in arrived on the second connection, which shows that the client dropped the first
    // one and did not go on reading it.
    EXPECT_EQ(jsonNumber(peer.requests(256)[0], "conn", 0), 2);
    // The request whose answer was refused still gets its time-out.
    ASSERT_TRUE(spinUntil([&] { return overCap.calls == 1; }, 3s));
    // The time-out of a written request runs on through the loss of its connection, so the caller
    // still hears status 3 about one second after sending.
    EXPECT_EQ(overCap.status, 3);
    // The second request alone takes about a second to time out, roughly 100 ticks at 10 ms. More
    // than 30 shows that the event loop kept running throughout.
    EXPECT_GT(beat.ticks, 30);
}

TEST_F(ImClientPeerTest, AStalledBodyIsAbandonedAndItsCallerTimesOut) {
    // The body wait (200 ms) must be shorter than the request's time-out (600 ms). That leaves a
    // gap in which the connection is already gone and the caller has not been told yet, which the
    // check for zero calls relies on.
    client->setBodyWaitTime(200);
    client->setTimeoutTime(600);
    ASSERT_TRUE(connectClient());
    // The answer's header and its first 5 body bytes, then nothing.
    order(R"({"op": "rule", "command": 522, "action": "truncate", "keep": 5,
              "body": {"index": 1, "info": [{"userid": 7, "email": "a@x.org"}]}})");
    Beat beat;
    Result page;
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(client->getFriendList(0, 0, 100, 0, recorder(page)));
    ASSERT_TRUE(spinUntil([&] { return peer.count("disconnected") == 1; }, 3s)) << peer.transcript();
    // Giving up the connection does not call anyone back. The request is ended by its own timer
    // alone, so the caller hears once and not twice.
    EXPECT_EQ(page.calls, 0);
    EXPECT_TRUE(log.contains("still incomplete 200 ms after its last byte")) << log.all();
    ASSERT_TRUE(spinUntil([&] { return page.calls == 1; }, 3s));
    EXPECT_EQ(page.status, 3);
    // The clock was started before the request was sent, and 550 leaves 50 ms of timer tolerance
    // below the limit of 600. An earlier callback would mean that the lost connection had ended
    // the request.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 550ms);
    EXPECT_GT(beat.ticks, 25);
}

// ---- Packet ids, statuses ------------------------------------------------------------------

TEST_F(ImClientPeerTest, OnlyWrittenRequestsTakePacketIdsTimersAndCallbacks) {
    // Short enough that the wait of 800 ms at the end goes past the time-out of each request made
    // here.
    client->setTimeoutTime(600);
    QSignalSpy timeouts(ImBizService::instance(), &ImBizService::sgl_requestTimeout);
    // Not connected yet: the write fails.
    Result unwritten;
    // A request on an unconnected socket returns false, and its callback is dropped. The logged -1
    // is the length the write reported.
    EXPECT_FALSE(client->deleteGroupReq(1, recorder(unwritten)));
    EXPECT_TRUE(log.contains("request data length == -1"));

    ASSERT_TRUE(connectClient());
    Result sent[3];
    for (Result& r : sent) ASSERT_TRUE(client->deleteGroupReq(2, recorder(r)));
    // All three must have reached the peer before it is told to close, or the close could overtake
    // them and the packet ids below would not line up.
    ASSERT_TRUE(waitRequests(770, 3));

    order(R"({"op": "close"})");
    ASSERT_TRUE(waitDisconnected());
    Result refused;
    // A refused write after a loss behaves like one before the first connection: false, no packet
    // id and no later time-out.
    EXPECT_FALSE(client->deleteGroupReq(3, recorder(refused)));

    ASSERT_TRUE(connectClient());
    Result afterwards;
    ASSERT_TRUE(client->deleteGroupReq(4, recorder(afterwards)));
    ASSERT_TRUE(waitRequests(770, 4));
    const std::vector<std::string> requests = peer.requests(770);
    // The ids run 0, 1, 2 and 3 across both connections. Had the two failed writes used ids as
    // well, the first request would carry 1 and the last 5.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(jsonNumber(requests[size_t(i)], "packet_id", -1), i);

    // Past every time-out: the unsent requests never hear anything, and none timed out.
    spinFor(800ms);
    for (const Result& r : sent) EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(afterwards.calls, 1);
    EXPECT_EQ(unwritten.calls, 0);
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(timeouts.count(), 0);
}

// The header's status reaches the callback through a mapping: 0, 1, 2 and negative values stay,
// while 7 becomes 1. With a typed answer the decoding has a say too, but only when the status was
// 0.
TEST_F(ImClientPeerTest, HeaderStatusesReachCallbacksMapped) {
    ASSERT_TRUE(connectClient());
    struct Case {
        int command;
        const char* rule;  // the answer: status and body
        int expected;
        int infos;  // typed: contacts decoded from the body
    };
    // Command 770 has a status-only answer, so its rows show the mapping alone. Command 522 has a
    // typed one: status 0 with an unreadable body becomes 1, but status 2 stays 2.
    const std::vector<Case> cases = {
        {770, R"("status": 0)", 0, 0},
        {770, R"("status": 1)", 1, 0},
        {770, R"("status": 2)", 2, 0},
        {770, R"("status": 7)", 1, 0},
        {770, R"("status": -3)", -3, 0},
        // A page without its required index does not decode: what was read, as a failure.
        {522, R"("status": 0, "body": {"info": [{"userid": 5}]})", 1, 1},
        {522, R"("status": 0, "body_hex": "ffff")", 1, 0},
        // A failure the server reported stays that failure when the body is unreadable too.
        {522, R"("status": 2, "body_hex": "")", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Several cases use the same command, so each relies on the new rule taking the place of
        // the last one.
        order(R"({"op": "rule", "command": )" + std::to_string(c.command) + ", " + c.rule + "}");
        Result r;
        int infos = -1;
        if (c.command == 770) {
            ASSERT_TRUE(client->deleteGroupReq(9, recorder(r)));
        } else {
            // The callback is written out here because the case also needs the number of contacts,
            // which the recorder does not keep; the status and the count of calls still go through
            // the recorder.
            ASSERT_TRUE(
                client->getFriendList(0, 0, 10, 0, [&](Im::ImResponseStatus s, Im::User::FriendGetListRsp m) {
                    recorder(r)(s, m);
                    infos = m.info_size();
                }));
        }
        ASSERT_TRUE(spinUntil([&] { return r.calls == 1; }));
        EXPECT_EQ(r.status, c.expected);
        if (c.command == 522) {
            EXPECT_EQ(infos, c.infos);
        }
    }
}

// ---- The 29 requests -------------------------------------------------------------------------

struct Operation {
    // One row of the table of requests: what the client is asked to do, what the peer must see on
    // the wire and what it answers. The command is the request's number, and the peer's records
    // are looked up by it.
    const char* name;
    int command;
    const char* expect;  // the fields the peer must find, as JSON; "null" for no body
    const char* answer;  // the answer's body fields; "" for a status-only answer
    uint64_t toUser;     // the header's to-user id
    std::function<bool(ImMicroservice&, Result&)> send;
};

// The order of the rows is part of the test. modifyFriendInfo sets the header's to-user id to 42,
// the four rows after it expect 42 as well, and sendChatMessage puts it back to 0. Moving a row
// across these points changes the id it must expect.
std::vector<Operation> operations() {
    using namespace Im::Base;
    // The value does not fit a signed 64-bit integer, and a double would round it to 2^63. It
    // therefore arrives unchanged only if the user id stays an unsigned 64-bit number all the way.
    const uint64_t big = 9223372036854775809ull;  // 2^63 + 1
    // All nine fields have different values, so two swapped fields would show. The second contact
    // has only an e-mail address, and its other fields are expected on the wire as empty strings,
    // not left out.
    Im::FriendImportInfo full{"c@x.org", "Cy", "m1", "w2", "h3", "n4", "Acme", "Chief", "1990-01-02"};
    Im::FriendImportInfo bare;
    bare.email = "d@x.org";
    Im::ChatMsgData chat;
    chat.msgtype = 256;
    chat.time = 123;  // not sent
    // The length is given because the content begins with a zero byte, at which a plain C string
    // would end. The same five bytes appear as AAFpbnY= in the expected request.
    chat.content = QByteArray("\x00\x01inv", 5);
    chat.msgid = 9;
    chat.fromid = 12;
    chat.toid = 0;
    chat.groupid = 5;
    chat.devicetype = 3;
    chat.source = 0;
    return {
        {"userLoginReq", 256,
         R"({"token": "tok-\u00e9", "devicetype": 3, "force": true, "identifier": "02:11:22:33:44:55"})",
         R"({"updatetime": 77, "code": 0})", 0,
         [](ImMicroservice& c, Result& r) {
             return c.userLoginReq(QString::fromUtf8("tok-\xc3\xa9"), DEVICE_TYPE_3, true, recorder(r));
         }},
        {"userLoginOutReq", 258, R"({"devicetype": 3, "logouttype": 1})", "", 0,
         [](ImMicroservice& c, Result& r) { return c.userLoginOutReq(DEVICE_TYPE_3, 1, recorder(r)); }},
        {"queryUserIdByEmail", 262, R"({"email": ["a@x.org", "b@x.org"]})",
         R"({"info": [{"email": "a@x.org", "userid": 5, "actived": true}]})", 0,
         [](ImMicroservice& c, Result& r) {
             return c.queryUserIdByEmail({"a@x.org", "b@x.org"}, recorder(r));
         }},
        {"queryUserInfo", 264, "null", R"({"firstname": "Ann", "lastname": "Lee", "timezone": "UTC"})", 0,
         [](ImMicroservice& c, Result& r) { return c.queryUserInfo(recorder(r)); }},
        {"modifyUserInfo", 266, R"({"firstname": "Ann", "lastname": "Lee", "timezone": "Europe/Paris"})", "",
         0,
         [](ImMicroservice& c, Result& r) {
             return c.modifyUserInfo("Ann", "Lee", "Europe/Paris", recorder(r));
         }},
        {"setUserState", 268, R"({"ustate": 2})", "", 0,
         [](ImMicroservice& c, Result& r) { return c.setUserState(Im::IM_USER_IN_MEETING, recorder(r)); }},
        {"getUserState", 270, R"({"userid": [7, 9223372036854775809]})",
         R"({"info": [{"userid": 7, "ustate": 1}]})", 0,
         [big](ImMicroservice& c, Result& r) {
             return c.getUserState({7, big}, recorder(r));
         }},
        {"friendImportReq", 512,
         R"({"info": [{"email": "c@x.org", "remarkname": "Cy", "mobilephone": "m1", "workphone": "w2",
                       "homephone": "h3", "mainphone": "n4", "company": "Acme", "duties": "Chief",
                       "birthday": "1990-01-02"},
                      {"email": "d@x.org", "remarkname": "", "mobilephone": "", "workphone": "",
                       "homephone": "", "mainphone": "", "company": "", "duties": "", "birthday": ""}],
             "force": false})",
         R"({"successed": 2, "failed": 0, "totalfriends": 10})", 0,
         [full, bare](ImMicroservice& c, Result& r) {
             return c.friendImportReq({full, bare}, false, recorder(r));
         }},
        {"queryFriendRelation", 514, "null", R"({"fstate": 1})", 0,
         [](ImMicroservice& c, Result& r) { return c.queryFriendRelation(recorder(r)); }},
        {"modifyFriendRelation", 516, R"({"userid": [7, 8], "fstate": 2})",
         R"({"userid": [7, 8], "result": [0, 0]})", 0,
         [](ImMicroservice& c, Result& r) {
             return c.modifyFriendRelation({7, 8}, FRIEND_STATE_TYPE_2, recorder(r));
         }},
        {"queryFriendInfo", 518, R"({"userid": [7]})", R"({"info": [{"userid": 7, "email": "a@x.org"}]})", 0,
         [](ImMicroservice& c, Result& r) { return c.queryFriendInfo({7}, recorder(r)); }},
        {"getFriendList", 522, R"({"timestamp": 5, "index": 0, "num": 100, "ftype": 1})",
         R"({"index": 100, "info": [{"userid": 7}]})", 0,
         [](ImMicroservice& c, Result& r) { return c.getFriendList(5, 0, 100, 1, recorder(r)); }},
        {"createGroupReq", 768, R"({"groupname": "Team", "grouptype": 1, "memberids": [7, 8]})",
         R"({"groupname": "Team", "groupid": 55})", 0,
         [](ImMicroservice& c, Result& r) {
             return c.createGroupReq("Team", GROUP_TYPE_1, {7, 8}, recorder(r));
         }},
        {"deleteGroupReq", 770, R"({"groupid": 55})", "", 0,
         [](ImMicroservice& c, Result& r) { return c.deleteGroupReq(55, recorder(r)); }},
        {"modifyGroupReq", 772, R"({"groupid": 55, "gstate": 1, "memberids": [9]})", "", 0,
         [](ImMicroservice& c, Result& r) {
             return c.modifyGroupReq(55, GROUP_STATE_TYPE_1, {9}, recorder(r));
         }},
        {"modifyGroupInfo", 774, R"({"groupid": 55, "groupname": "Team 2", "timestamp": 99})", "", 0,
         [](ImMicroservice& c, Result& r) { return c.modifyGroupInfo(55, "Team 2", 99, recorder(r)); }},
        {"getGroupInfo", 776, R"({"groupid": 55})", R"({"groupinfo": {"groupid": 55, "groupname": "Team"}})",
         0, [](ImMicroservice& c, Result& r) { return c.getGroupInfo(55, recorder(r)); }},
        {"getGroupMember", 778, R"({"groupid": 55, "timestamp": 99})",
         R"({"groupid": 55, "info": [{"memberid": 7}]})", 0,
         [](ImMicroservice& c, Result& r) { return c.getGroupMember(55, 99, recorder(r)); }},
        {"getGroupList", 780, R"({"timestamp": 99})", R"({"groupinfo": [{"groupid": 55}]})", 0,
         [](ImMicroservice& c, Result& r) { return c.getGroupList(99, recorder(r)); }},
        // The remark name goes to the contact the header names, and that to-user id stays for
        // every later packet until a chat message sets it again.
        {"modifyFriendInfo", 520, R"({"remarkname": "Bob"})", "", 42,
         [](ImMicroservice& c, Result& r) { return c.modifyFriendInfo(42, "Bob", recorder(r)); }},
        {"getUnreadMessage", 1032, "null", R"({"ureaddata": [{"num": 1, "msgdata": {"msgtype": 1}}]})", 42,
         [](ImMicroservice& c, Result& r) { return c.getUnreadMessage(recorder(r)); }},
        {"setUnreadMsg2read", 1034, R"({"source": 1, "fromid": 7})", "", 42,
         [](ImMicroservice& c, Result& r) {
             return c.setUnreadMsg2read(Im::IM_MSG_SOURCE_1, 7, recorder(r));
         }},
        {"getChatMessage", 1036, R"({"source": 0, "fromid": 7, "msgid": 100, "num": 20})",
         R"({"msgdata": [{"msgtype": 1, "msgid": 100}]})", 42,
         [](ImMicroservice& c, Result& r) {
             return c.getChatMessage(Im::IM_MSG_SOURCE_0, 7, 100, 20, recorder(r));
         }},
        {"getNotifyMessage", 1038, R"({"source": 2, "timestamp": 99, "index": 0, "num": 10})",
         R"({"msgdata": [{"msgtype": 256}]})", 42,
         [](ImMicroservice& c, Result& r) {
             return c.getNotifyMessage(Im::IM_MSG_SOURCE_2, 99, 0, 10, recorder(r));
         }},
        // toid 0 and groupid 5: no toid in the body, and the header's to-user id becomes 0.
        {"sendChatMessage", 1024,
         R"({"msgtype": 256, "content": "AAFpbnY=", "msgid": 9, "fromid": 12, "groupid": 5, "devicetype": 3,
             "source": 0})",
         R"({"msgtype": 256, "msgid": 9, "time": 1700})", 0,
         [chat](ImMicroservice& c, Result& r) { return c.sendChatMessage(chat, recorder(r)); }},
        {"createMeetingNotify", 1536, R"({"meetingid": 8001, "memberids": [7, 8], "meetingtype": 0})", "", 0,
         [](ImMicroservice& c, Result& r) {
             return c.createMeetingNotify(8001, {7, 8}, 0, recorder(r));
         }},
        {"deleteMeetingNotify", 1538, R"({"meetingid": 8001})", "", 0,
         [](ImMicroservice& c, Result& r) { return c.deleteMeetingNotify(8001, recorder(r)); }},
        {"modifyMeetingMember", 1540, R"({"meetingid": 8001, "mstate": 1, "memberids": [9]})", "", 0,
         [](ImMicroservice& c, Result& r) { return c.modifyMeetingMember(8001, {9}, 1, recorder(r)); }},
        // The heartbeat's answer goes to the client's own handler.
        {"heartbeat", 2, "null", "", 0,
         [](ImMicroservice& c, Result& r) {
             // Calls the timer's slot directly, as the heartbeat is set to 60 seconds here. There
             // is no caller's callback for this request, so the result is filled in by hand.
             c.slt_loseHeartbeat();
             r.calls = 1;
             r.status = 0;
             return true;
         }},
    };
}

// Sends each kind of request once and checks both directions: the peer compares the fields it
// decoded, and the test compares the typed answer byte for byte. One expectation per command is
// enough because no command occurs twice in the table.
TEST_F(ImClientPeerTest, EveryRequestCarriesItsFieldsAndGetsItsTypedAnswer) {
    ASSERT_TRUE(connectClient());
    const std::vector<Operation> ops = operations();
    ASSERT_EQ(ops.size(), 29u);
    // All expectations and answers are in place before the first request goes out, so none can
    // arrive before its rule.
    for (const Operation& op : ops) {
        order(R"({"op": "expect", "command": )" + std::to_string(op.command) + R"(, "fields": )" + op.expect +
              "}");
        // An empty answer means a status-only reply; no rule is set, and the peer replies as it
        // does by default.
        if (*op.answer)
            order(R"({"op": "rule", "command": )" + std::to_string(op.command) + R"(, "body": )" + op.answer +
                  "}");
    }
    for (const Operation& op : ops) {
        SCOPED_TRACE(op.name);
        Result r;
        // Makes the wait below ask for one request more than there were, so that the last record
        // is surely the one just sent.
        const size_t before = peer.requests(op.command).size();
        ASSERT_TRUE(op.send(*client, r));
        ASSERT_TRUE(waitRequests(op.command, before + 1)) << peer.transcript();
        const std::string request = peer.requests(op.command).back();
        EXPECT_EQ(jsonField(request, "check"), "ok") << request;
        // If the field is absent, the default -1 becomes the largest unsigned value, which matches
        // no expected id.
        EXPECT_EQ(uint64_t(jsonNumber(request, "to_user", -1)), op.toUser);
        EXPECT_EQ(jsonNumber(request, "from_user", -1), 12);
        // The heartbeat's reply goes past the caller, so there is no status or body to compare.
        if (op.command == 2) continue;
        ASSERT_TRUE(spinUntil([&] { return r.calls == 1; })) << request;
        EXPECT_EQ(r.status, 0);
        // The typed answer holds the very message the peer wrote, nothing unread.
        EXPECT_EQ(r.body, jsonField(request, "answer_body"));
        EXPECT_FALSE(r.unknownFields);
    }
    ASSERT_TRUE(spinUntil([&] { return log.contains("socket read read"); }));
    // The heartbeat comes last and nobody waited for its reply, so a little more time passes
    // before the log is searched for lines that must not be there.
    spinFor(50ms);
    EXPECT_EQ(log.count("cannot find"), 0) << log.all();
    EXPECT_EQ(log.count("cannot resolve"), 0) << log.all();
}

// A cancel request is a flag that the next import with contacts uses up: that import returns false
// and the one after it is sent. An import with an empty list goes out all the same and does not
// clear the flag.
TEST_F(ImClientPeerTest, ACancelledImportIsNotSentAndAnEmptyOneIs) {
    ASSERT_TRUE(connectClient());
    QList<Im::FriendImportInfo> three;
    for (const char* email : {"a@x.org", "b@x.org", "c@x.org"}) {
        Im::FriendImportInfo info;
        info.email = email;
        three.append(info);
    }
    Result r;
    client->cancelFriendImportReq(true);
    // An empty list is sent, and leaves the flag set.
    order(R"({"op": "expect", "command": 512, "fields": {"force": true}})");
    ASSERT_TRUE(client->friendImportReq({}, true, recorder(r)));
    ASSERT_TRUE(waitRequests(512, 1));
    EXPECT_EQ(jsonField(peer.requests(512)[0], "check"), "ok");

    Result cancelled;
    // The flag was set before the empty import and is still set here, so this call sends nothing
    // and its callback is dropped.
    EXPECT_FALSE(client->friendImportReq(three, true, recorder(cancelled)));
    // The flag is cleared: the next import goes out.
    Result next;
    ASSERT_TRUE(client->friendImportReq(three, true, recorder(next)));
    ASSERT_TRUE(waitRequests(512, 2));
    ASSERT_TRUE(spinUntil([&] { return next.calls == 1; }));
    // Gives a wrongly sent import time to arrive. The total of two is made up of the empty import
    // and the last one.
    spinFor(50ms);
    EXPECT_EQ(peer.requests(512).size(), 2u);
    EXPECT_EQ(cancelled.calls, 0);
}

// ---- Answers -------------------------------------------------------------------------------

TEST_F(ImClientPeerTest, PacketsNoRequestWaitsForAreLoggedAndDropped) {
    ASSERT_TRUE(connectClient());
    // Commands 2 and 1538 are requests that the client itself sends, and it has no handler for
    // them as incoming packets. 523 and 771 are known answers, but under packet ids that were
    // never given out, so they fail later, in the callback table.
    order(R"({"op": "send", "tag": "x", "packets": [
        {"command": 2}, {"command": 1538},
        {"command": 523, "packet_id": 999, "body": {"index": 1}},
        {"command": 771, "packet_id": 998}]})");
    // The two unresolved commands and the two missing callbacks all log the word "cannot", so four
    // such lines mean that all four packets were handled.
    ASSERT_TRUE(spinUntil([&] { return log.count("cannot") >= 4; })) << log.all();
    EXPECT_TRUE(log.contains("cannot resolve the command: 2")) << log.all();
    EXPECT_TRUE(log.contains("cannot resolve the command: 1538")) << log.all();
    EXPECT_TRUE(log.contains("m_friendGetListCallback cannot find status by commandId:523 packetId:999"))
        << log.all();
    EXPECT_TRUE(log.contains("m_statusCallback cannot find status by commandId:771 packetId:998"))
        << log.all();
}

TEST_F(ImClientPeerTest, TwoRequestsOfOneKindEachGetTheirOwnAnswer) {
    ASSERT_TRUE(connectClient());
    // The peer keeps its answers back until it has two requests and then sends them last one
    // first. The first body belongs to the first request, so caller 1 must get 11 although its
    // answer arrives second.
    order(R"({"op": "rule", "command": 522, "action": "hold", "count": 2,
              "bodies": [{"index": 11}, {"index": 22}]})");
    std::vector<std::pair<int, uint32_t>> answers;  // (caller, index)
    ASSERT_TRUE(client->getFriendList(0, 0, 10, 0, [&](Im::ImResponseStatus, Im::User::FriendGetListRsp m) {
        answers.push_back({1, m.index()});
    }));
    ASSERT_TRUE(client->getFriendList(0, 10, 10, 0, [&](Im::ImResponseStatus, Im::User::FriendGetListRsp m) {
        answers.push_back({2, m.index()});
    }));
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 2; }));
    // Answered in reverse order, each reaches its own caller.
    const std::vector<std::pair<int, uint32_t>> expected = {{2, 22}, {1, 11}};
    EXPECT_EQ(answers, expected);
}

// Paging works this way: the callback for one page asks for the next, with the same command, while
// it is still running. The client must have finished with the first entry by then, or the new
// request would disturb it.
TEST_F(ImClientPeerTest, ACallbackMaySendTheNextRequestOfItsKind) {
    ASSERT_TRUE(connectClient());
    order(R"({"op": "rule", "command": 522, "body": {"index": 100}})");
    int first = 0;
    bool firstFinished = false;
    Result second;
    ASSERT_TRUE(
        client->getFriendList(0, 0, 100, 0, [&](Im::ImResponseStatus s, Im::User::FriendGetListRsp m) {
            ++first;
            EXPECT_EQ(s, Im::IM_RESPONSE_SUCCESS);
            // The index of the page received, 100, becomes the start of the next request.
            EXPECT_TRUE(client->getFriendList(0, m.index(), 100, 0, recorder(second)));
            // The page this callback was given is still intact after the next request went out.
            EXPECT_EQ(m.index(), 100u);
            // Set as the last step, so it stays false if the callback is cut short after sending.
            firstFinished = true;
        }));
    ASSERT_TRUE(spinUntil([&] { return second.calls == 1; }));
    // Leaves time for a wrong second call of the first callback, which the count below would show.
    spinFor(50ms);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(firstFinished);
    EXPECT_EQ(second.status, 0);
}

TEST_F(ImClientPeerTest, ATimedOutRequestHearsStatus3OnceAndItsLateAnswerIsDropped) {
    // The peer answers after 500 ms, well past the limit of 200, so the time-out comes first and
    // the answer finds its request already closed.
    client->setTimeoutTime(200);
    ASSERT_TRUE(connectClient());
    order(R"({"op": "rule", "command": 522, "delay_ms": 500, "body": {"index": 5}})");
    std::vector<std::string> sequence;
    int index = -1;
    bool hasIndex = true;
    QObject context;
    // The shared signal is recorded in the same list as the callback, so the list shows their
    // order as well. The signal names the answer's command, 523, and not the request's 522.
    QObject::connect(ImBizService::instance(), &ImBizService::sgl_requestTimeout, &context,
                     [&](uint32_t id, uint16_t command) {
                         sequence.push_back("timeout " + std::to_string(id) + " " + std::to_string(command));
                     });
    ASSERT_TRUE(
        client->getFriendList(0, 0, 100, 0, [&](Im::ImResponseStatus s, Im::User::FriendGetListRsp m) {
            sequence.push_back("callback " + std::to_string(int(s)));
            // Despite its name this variable holds the number of contacts. A time-out delivers an
            // empty message: no contacts and no index set.
            index = int(m.info_size());
            hasIndex = m.has_index();
        }));
    ASSERT_TRUE(spinUntil([&] { return sequence.size() == 2; }));
    const std::vector<std::string> expected = {"callback 3", "timeout 0 523"};
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(hasIndex);
    // The late answer is recognised by its log line, since nothing else happens. Only after that
    // does the final size check prove that it reached neither the callback nor the signal.
    ASSERT_TRUE(spinUntil([&] {
        return log.contains("m_friendGetListCallback cannot find status by commandId:523 packetId:0");
    })) << log.all();
    EXPECT_EQ(sequence.size(), 2u);
}

// ---- Pushes --------------------------------------------------------------------------------

TEST_F(ImClientPeerTest, PushesBecomeSignalsWhenTheirBodiesParse) {
    ASSERT_TRUE(connectClient());
    ImBizService* biz = ImBizService::instance();
    // The spies supply the number of signals and the success flag. The messages are passed by
    // reference, so the lambdas below read them while the signal is being delivered.
    QSignalSpy kicked(biz, &ImBizService::sgl_userKicked);
    QSignalSpy synced(biz, &ImBizService::sgl_userSyncState);
    QSignalSpy chats(biz, &ImBizService::sgl_reciveChatMsg);
    std::vector<std::string> seen;
    QObject context;
    QObject::connect(biz, &ImBizService::sgl_userKicked, &context, [&](bool, Im::User::UserKickReq& m) {
        seen.push_back("kick " + std::to_string(m.code()));
    });
    QObject::connect(biz, &ImBizService::sgl_userSyncState, &context, [&](bool, Im::User::UserStateInfos& m) {
        seen.push_back("state " + std::to_string(m.info(0).userid()) + " " +
                       std::to_string(m.info(0).ustate()));
    });
    QObject::connect(biz, &ImBizService::sgl_reciveChatMsg, &context,
                     [&](bool, Im::User::IMMsgData& m, uint16_t c) {
                         seen.push_back("chat " + m.content() + " " + std::to_string(c));
                     });
    struct Case {
        int command;
        int status;
        const char* body;
        QSignalSpy* spy;
        const char* seen;
    };
    // A status other than 0 does not suppress a push: the signal comes with its message and with
    // the flag false. The chat contents are base64, so aGk= arrives as "hi" and eW8= as "yo".
    const std::vector<Case> cases = {
        {260, 0, R"({"code": 0, "devicetype": 3})", &kicked, "kick 0"},
        {260, 1, R"({"code": 1})", &kicked, "kick 1"},
        {272, 0, R"({"info": [{"userid": 7, "ustate": 2}]})", &synced, "state 7 2"},
        {272, 2, R"({"info": [{"userid": 8, "ustate": 0}]})", &synced, "state 8 0"},
        {1026, 0, R"({"msgtype": 1, "content": "aGk="})", &chats, "chat hi 1026"},
        {1026, 7, R"({"msgtype": 1, "content": "eW8="})", &chats, "chat yo 1026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        // The spies live through all cases, so one new signal is measured against the count before
        // the order.
        const int before = c.spy->count();
        seen.clear();
        order(R"({"op": "send", "packets": [{"command": )" + std::to_string(c.command) + R"(, "status": )" +
              std::to_string(c.status) + R"(, "body": )" + c.body + "}]}");
        ASSERT_TRUE(spinUntil([&] { return c.spy->count() == before + 1; }));
        EXPECT_EQ(c.spy->last().at(0).toBool(), c.status == 0);
        // Exactly one of the three lambdas may have run, so a push that raised a second signal
        // would be noticed here.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.seen);
    }

    // Bodies that do not parse: a line each, and no signal.
    order(
        R"({"op": "send", "packets": [{"command": 1026, "body_hex": "ffff"}, {"command": 272, "body_hex": "ffff"},
              {"command": 260, "body_hex": "ffff"}, {"command": 1026, "body": {"content": "eA=="}}]})");
    // Three bodies are not protobuf at all. The fourth has content but no msgtype, a required
    // field, so IMMsgData fails twice and the other two types once each.
    ASSERT_TRUE(spinUntil([&] { return log.count("parse User::") >= 4; })) << log.all();
    EXPECT_EQ(log.count("parse User::IMMsgData failed"), 2);
    EXPECT_EQ(log.count("parse User::UserStateInfos failed"), 1);
    EXPECT_EQ(log.count("parse User::UserKickReq failed"), 1);
    spinFor(50ms);
    // The counts are still the two good pushes of each kind from the cases above, so the broken
    // bodies raised no signal.
    EXPECT_EQ(kicked.count(), 2);
    EXPECT_EQ(synced.count(), 2);
    EXPECT_EQ(chats.count(), 2);
}

// ---- Heartbeat and reconnection -------------------------------------------------------------

TEST_F(ImClientPeerTest, SilenceSendsAHeartbeatAndItsAnswerChangesNothing) {
    client->setHeartbeatTime(200);
    ASSERT_TRUE(connectClient());
    // Waiting for a second heartbeat shows that the timer goes on after the first one has been
    // answered.
    ASSERT_TRUE(waitRequests(2, 2, 3s));
    EXPECT_EQ(jsonField(peer.requests(2)[0], "check"), "ok");
    EXPECT_FALSE(log.contains("Im lost heart beat"));
    // The client handles the reply to a heartbeat itself; if it went to the table of waiting
    // callbacks, this line would appear.
    EXPECT_EQ(log.count("m_statusCallback cannot find"), 0) << log.all();
}

// The chain under test: silence brings a heartbeat after 200 ms, no reply within 400 ms counts as
// a lost connection, and the reconnect timer of 100 ms brings the client back, where it logs in
// with the stored token and device type.
TEST_F(ImClientPeerTest, AMissingHeartbeatAnswerWhileSignedInLogsInAgain) {
    shell.setLogin(true);
    client->setHeartbeatTime(200);
    client->setTimeoutTime(400);
    client->setReconnectTime(100);
    QSignalSpy logins(ImBizService::instance(), &ImBizService::sgl_userLogin);
    ASSERT_TRUE(connectClient());
    // The peer takes the heartbeats and never replies to them. The connection itself stays open at
    // the peer, so only the missing reply can reveal the loss.
    order(R"({"op": "rule", "command": 2, "action": "none"})");
    order(R"({"op": "rule", "command": 256, "body": {"code": 0}})");
    order(R"({"op": "expect", "command": 256, "fields": {"token": "token-1", "devicetype": 3, "force": false,
              "identifier": "02:11:22:33:44:55"}})");
    ASSERT_TRUE(spinUntil([&] { return logins.count() >= 1; }, 5s)) << peer.transcript();
    EXPECT_TRUE(log.contains("Im lost heart beat ..."));
    EXPECT_EQ(jsonField(peer.requests(256)[0], "check"), "ok") << peer.requests(256)[0];
    EXPECT_TRUE(logins.at(0).at(0).toBool());
    EXPECT_TRUE(logins.at(0).at(2).toBool());  // after a reconnection
    // The token goes over the wire but must not be written to the log.
    EXPECT_FALSE(log.contains("token-1")) << log.all();
}

// A status of 0 or 1 is a final answer to the log-in, so the reconnect timer stops, even though 1
// means that the log-in was refused. Status 2 and a time-out leave the timer running, and the
// client keeps trying.
TEST_F(ImClientPeerTest, ReconnectionStopsOnlyOnALoginAnswerOf0Or1) {
    shell.setLogin(true);
    struct Case {
        const char* rule;  // the answer to the log-in
        bool stops;
        bool sucess;
    };
    const std::vector<Case> cases = {
        {R"("status": 0, "body": {"code": 0})", true, true},
        {R"("status": 1, "body": {"code": 1})", true, false},
        {R"("status": 2, "body": {"code": 1})", false, false},
        {R"("action": "none")", false, false},  // times out: status 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new client for each case: replacing the old one destroys it together with its timers,
        // so a case that keeps logging in cannot add requests to the next one.
        client = makeClient();
        client->setReconnectTime(100);
        client->setTimeoutTime(500);
        QSignalSpy logins(ImBizService::instance(), &ImBizService::sgl_userLogin);
        ASSERT_TRUE(connectClient());
        order(R"({"op": "rule", "command": 256, )" + std::string(c.rule) + "}");
        // The peer's record runs through all the cases, so the earlier log-ins are counted before
        // the connection is closed.
        const size_t before = peer.requests(256).size();
        // The client starts logging in by itself only after a loss, so closing the connection is
        // what sets the case going.
        order(R"({"op": "close"})");
        ASSERT_TRUE(spinUntil([&] { return logins.count() >= 1; }, 5s)) << peer.transcript();
        EXPECT_EQ(logins.at(0).at(0).toBool(), c.sucess);
        EXPECT_TRUE(logins.at(0).at(2).toBool());
        // A log-in of the next tick may already be on its way when the first answer comes.
        spinFor(150ms);
        const size_t atFirstAnswer = peer.requests(256).size();
        // About four ticks of the 100 ms timer. A client that has stopped sends nothing more in
        // this time; one that keeps trying must send at least two more log-ins, which leaves room
        // for a slow machine.
        spinFor(400ms);
        const size_t later = peer.requests(256).size() - atFirstAnswer;
        if (c.stops)
            EXPECT_EQ(later, 0u);
        else
            EXPECT_GE(later, 2u);
        EXPECT_GE(atFirstAnswer, before + 1);
    }
}

// Guards against a reconnect timer or connection handler that is set up again at each loss. After
// three losses that would make several log-ins per tick instead of one.
TEST_F(ImClientPeerTest, AfterThreeLossesEachTickConnectsAndLogsInOnce) {
    shell.setLogin(true);
    client->setReconnectTime(100);
    // Status 2 keeps the reconnect timer running: every tick of a connected client logs in.
    order(R"({"op": "rule", "command": 256, "status": 2, "body": {"code": 1}})");
    ASSERT_TRUE(connectClient());
    // Each round waits for the connection with its own number before closing it, and then for the
    // peer to see it end, so that three separate losses take place.
    for (int loss = 1; loss <= 3; ++loss) {
        ASSERT_TRUE(spinUntil([&] { return peer.count("connected") == loss; }, 5s)) << peer.transcript();
        order(R"({"op": "close"})");
        ASSERT_TRUE(spinUntil([&] { return peer.count("disconnected") == loss; }, 5s));
    }
    ASSERT_TRUE(spinUntil([&] { return peer.count("connected") == 4; }, 5s)) << peer.transcript();
    // Counts the log-ins that came over the fourth connection only; the comparison adds 1 or 0 for
    // each request, so those of earlier connections do not matter.
    auto onFourth = [&] {
        int n = 0;
        for (const std::string& r : peer.requests(256)) n += jsonNumber(r, "conn", 0) == 4;
        return n;
    };
    ASSERT_TRUE(spinUntil([&] { return onFourth() >= 1; }, 5s));
    const int start = onFourth();
    const auto from = std::chrono::steady_clock::now();
    spinFor(1000ms);
    // The number of ticks comes from the time really spent, as the wait can overrun on a busy
    // machine. After 1000 ms it is 10, so up to 12 log-ins pass, while three per tick would be
    // about 30.
    const auto ticks = (std::chrono::steady_clock::now() - from) / 100ms;
    const int logins = onFourth() - start;
    // One log-in per tick (a tick may fall on either edge of the window), not one per loss.
    EXPECT_LE(logins, ticks + 2);
    EXPECT_GE(logins, 3);
    EXPECT_EQ(peer.count("connected"), 4);
    // Qt prints this warning when connectToHost is called on a socket that is already connecting
    // or connected, so none may appear while the timer runs on.
    EXPECT_EQ(log.count("called when already"), 0) << log.all();
}

// The shell reports no signed-in user by default. Five periods of the reconnect timer go by after
// the loss, and the client must neither connect nor log that it is trying.
TEST_F(ImClientPeerTest, NoReconnectionWhileNotSignedIn) {
    client->setReconnectTime(100);
    ASSERT_TRUE(connectClient());
    order(R"({"op": "close"})");
    ASSERT_TRUE(waitDisconnected());
    spinFor(500ms);
    EXPECT_EQ(peer.count("connected"), 1);
    EXPECT_FALSE(log.contains("Reconnect to Im server..."));
}

TEST_F(ImClientPeerTest, InitAfterALossWritesTheLoginOnceConnected) {
    ASSERT_TRUE(connectClient());
    order(R"({"op": "close"})");
    ASSERT_TRUE(waitDisconnected());
    order(R"({"op": "rule", "command": 256, "body": {"code": 0, "updatetime": 3}})");
    // No wait follows: the log-in below is asked for while the new connection is still being made.
    // It is accepted, unlike a request on a socket for which no connection has been started.
    client->init(Im::Base::DEVICE_TYPE_3);
    Result login;
    EXPECT_TRUE(client->userLoginReq("token-1", Im::Base::DEVICE_TYPE_3, false, recorder(login)));
    ASSERT_TRUE(spinUntil([&] { return login.calls == 1; })) << peer.transcript();
    EXPECT_EQ(login.status, 0);
    // Exactly one log-in, on the second connection: the bytes were kept until the connection
    // stood, neither lost nor sent twice.
    ASSERT_EQ(peer.requests(256).size(), 1u);
    EXPECT_EQ(jsonNumber(peer.requests(256)[0], "conn", 0), 2);
}

}  // namespace
