// The relay connection against the scripted relay: the start and the first bytes, no attempt
// without a usable address, framing (packets together and in pieces, the body limit, a body
// that stops, a megabyte trickling in while the loop stays free), time-outs, server calls,
// heartbeat, reconnection and re-login, and every request's command, device and body.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>

#include <memory>

#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"

namespace {

using t5test::levelPush;
using t5test::pump;
using t5test::pumpFor;

QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> fields) {
    QJsonObject o;
    for (const auto& f : fields) o.insert(f.first, f.second);
    return o;
}

class T5Relay : public ::testing::Test {
protected:
    void SetUp() override {
        MeetingStator::instance()->clear();
        ASSERT_TRUE(peer.start(port()));
        shell.serviceAddr = peer.address();
    }
    void TearDown() override { MeetingStator::instance()->clear(); }
    virtual int port() { return 0; }

    // A device service connected to the relay and logged in.
    void startService(const T5::T5MicroServiceSettings& settings = t5test::fastSettings()) {
        service = std::make_unique<T5::T5BizService>();
        service->setShell(&shell);
        service->setConnectionSettings(settings);
        QObject::connect(service.get(), &T5::T5BizService::signal_getT5DeviceInfoList,
                         [this](T5::T5DeviceInfoList l) { lists.push_back(l); });
        service->init();
        ASSERT_TRUE(peer.waitPackets(256, 1));
        ASSERT_TRUE(pump([&] { return service->isT5Connected(); }));
    }

    t5test::RelayPeer peer;
    t5test::FakeShell shell;
    std::unique_ptr<T5::T5BizService> service;
    std::vector<T5::T5DeviceInfoList> lists;
};

// Layout: version i16, command u16, packetid u32, length u32, t5id u64, sessionid u32,
// serverid u32, status i16 (little-endian), then the body.
TEST_F(T5Relay, FirstBytesAreTheHeaderAndTheLogin) {
    startService();
    const auto packets = peer.packets();
    ASSERT_GE(packets.size(), 1u);
    EXPECT_EQ(packets[0].value("hex").toString().toStdString(),
              t5test::hex("01 00"                     // version 1
                          " 00 01"                    // command 256
                          " 01 00 00 00"              // packet id 1, the first of this client
                          " 02 00 00 00"              // length 2
                          " 00 00 00 00 00 00 00 00"  // no device addressed yet
                          " 00 00 00 00 00 00 00 00"  // sessionid, serverid
                          " 00 00"                    // status
                          " 08 04")                   // UserLoginReq{devicetype (1, varint) = 4}
                  .toHex()
                  .toStdString());
    EXPECT_EQ(packets[0].value("body").toObject(), obj({{"devicetype", 4}}));
}

// An address that names no relay: no connection is tried, at the start or on any reconnect
// tick after it, and one line says why; only the address without ':' is reported in a box.
TEST_F(T5Relay, AddressWithoutHostOrPortMakesNoConnection) {
    // Cut to 16 bits, this port would name the relay's own.
    const int above = peer.port() + 65536;
    const QString noAddress = "t5 not connecting: no relay address (host:port) is set";
    const struct {
        const char* name;
        QString addr;
        bool box;
        QString line;
    } cases[] = {
        {"no address", "", true, noAddress},
        {"no colon", "relayhost", true, noAddress},
        {"port above 65535", QString("127.0.0.1:%1").arg(above), false,
         QString("t5 not connecting: the relay address (host \"127.0.0.1\", port %1) needs a host and a "
                 "port from 1 to 65535")
             .arg(above)},
        {"port 0", "127.0.0.1:0", false,
         "t5 not connecting: the relay address (host \"127.0.0.1\", port 0) needs a host and a port from 1 "
         "to 65535"},
        {"no host", QString(":%1").arg(peer.port()), false,
         QString("t5 not connecting: the relay address (host \"\", port %1) needs a host and a port from 1 "
                 "to 65535")
             .arg(peer.port())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.serviceAddr = c.addr;
        shell.boxes.clear();
        t5test::DebugCapture capture;
        {
            T5::T5BizService lonely;
            lonely.setShell(&shell);
            lonely.setConnectionSettings(t5test::fastSettings());
            lonely.init();
            // Five reconnect intervals.
            pumpFor(5 * t5test::fastSettings().reconnectIntervalMs);
            EXPECT_FALSE(lonely.isT5Connected());
        }
        EXPECT_EQ(peer.count("connected"), 0);
        EXPECT_EQ(capture.lines().count(c.line), 1) << capture.lines().join("\n").toStdString();
        for (const char* attempt : {"t5 connecting...", "reconnect t5 server", "T5 serve state change"})
            EXPECT_FALSE(capture.has(attempt)) << attempt;
        ASSERT_EQ(shell.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(shell.boxes[0].level, 4);
            EXPECT_EQ(shell.boxes[0].title, "Korvani");
            EXPECT_EQ(shell.boxes[0].text, QString::fromUtf8("设置Varlo服务信息失败"));
        }
    }
}

class T5RelayFraming : public T5Relay {
protected:
    void SetUp() override {
        T5Relay::SetUp();
        if (HasFatalFailure()) return;
        startService();
        ticker.start(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (last >= 0) longestGap = std::max(longestGap, now - last);
            last = now;
        });
        clock.start();
        t5test::resetLongestHandler();
    }
    void TearDown() override {
        // The 10 ms timer kept firing: no wait ever held the loop for the body wait (1000 ms);
        // a loaded machine alone can delay a tick by a few hundred.
        EXPECT_LT(longestGap, 900) << "the event loop was held";
        T5Relay::TearDown();
    }

    QTimer ticker;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
};

TEST_F(T5RelayFraming, TwoPacketsInOneWrite) {
    ASSERT_TRUE(
        peer.run(obj({{"op", "raw"}, {"hex", QString((levelPush(5, 7) + levelPush(6, 9)).toHex())}})));
    ASSERT_TRUE(pump([&] { return shell.digitals.size() == 2; }));
    EXPECT_EQ(shell.digitals[0].t5id, 5u);
    EXPECT_EQ(shell.digitals[0].digital, 7u);
    EXPECT_EQ(shell.digitals[1].t5id, 6u);
    EXPECT_EQ(shell.digitals[1].digital, 9u);
}

// The answer to 342 (30 header bytes and a 12-byte body) written in pieces, 10 ms apart.
TEST_F(T5RelayFraming, PiecesAreJoinedAndDispatchedOnce) {
    auto settings = t5test::fastSettings();
    settings.requestTimeoutMs = 5000;  // longer than 42 pieces take
    service->setConnectionSettings(settings);
    const struct {
        const char* what;
        QJsonArray split;
    } cases[] = {{"body in two pieces", {36}}, {"header split 12 + 18", {12, 18}}, {"byte by byte", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonArray split = c.split;
        if (split.isEmpty())
            for (int i = 0; i < 42; ++i) split.append(1);
        ASSERT_TRUE(peer.rule(obj({{"command", 342}, {"times", 1}, {"split", split}, {"gap_ms", 10}})));
        lists.clear();
        ASSERT_TRUE(service->getT5DeviceInfoList());
        ASSERT_TRUE(pump([&] { return !lists.empty(); }));
        ASSERT_TRUE(peer.settle(shell));
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].sound, QVector<int>({0, 1}));
        EXPECT_EQ(lists[0].microphone, QVector<int>({0, 2}));
        EXPECT_EQ(lists[0].audioinput, 2);
    }
}

// A body of exactly the limit (1 MiB by default) is read; one byte more drops the
// connection at once, without waiting for the body, and the client comes back and logs in.
TEST_F(T5RelayFraming, BodyLengthAtTheLimitAndAboveIt) {
    auto settings = t5test::fastSettings();
    settings.requestTimeoutMs = 5000;  // a megabyte through the peer takes longer on a loaded machine
    service->setConnectionSettings(settings);
    ASSERT_TRUE(peer.rule(obj({{"command", 342}, {"times", 1}, {"pad_to", 1 << 20}})));
    ASSERT_TRUE(service->getT5DeviceInfoList());
    ASSERT_TRUE(pump([&] { return lists.size() == 1; }));
    EXPECT_EQ(lists[0].audioinput, 2);
    EXPECT_EQ(peer.count("closed"), 0);
    // The refused answer's request is to end by its short time-out.
    service->setConnectionSettings(t5test::fastSettings());

    t5test::DebugCapture capture;
    ASSERT_TRUE(peer.rule(obj({{"command", 342}, {"times", 1}, {"pad_to", (1 << 20) + 1}})));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(service->getT5DeviceInfoList());
    ASSERT_TRUE(peer.waitEvents("closed", 1));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(capture.has("t5 packet refused, body of 1048577 bytes above the limit of 1048576"));
    ASSERT_TRUE(peer.waitEvents("connected", 2));
    ASSERT_TRUE(peer.waitPackets(256, 2));
    EXPECT_EQ(peer.packets(256).back().value("conn").toInt(), 2);
    // The refused answer's request ends with its time-out.
    ASSERT_TRUE(pump([&] { return lists.size() == 2; }));
    EXPECT_TRUE(lists[1].sound.isEmpty());
}

// 30 header bytes and 5 of the body, then nothing: 300 ms after the last byte the request
// fails (long before its 5000 ms time-out), the connection is dropped and comes back.
TEST_F(T5RelayFraming, PartialBodyThenSilence) {
    auto settings = t5test::fastSettings();
    settings.requestTimeoutMs = 5000;
    settings.bodyWaitMs = 300;
    service->setConnectionSettings(settings);
    t5test::DebugCapture capture;
    ASSERT_TRUE(peer.rule(obj({{"command", 342}, {"times", 1}, {"truncate", 35}})));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(service->getT5DeviceInfoList());
    ASSERT_TRUE(pump([&] { return lists.size() == 1; }));
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(lists[0].sound.isEmpty());
    EXPECT_TRUE(capture.has("ERROR: --- t5 packet incomplete after 300 ms"));
    ASSERT_TRUE(peer.waitEvents("closed", 1));
    ASSERT_TRUE(peer.waitPackets(256, 2));
    EXPECT_EQ(peer.packets(256).back().value("conn").toInt(), 2);
}

// A 1 MiB answer arriving in 64 pieces of 16 KiB, 2 ms apart: no handler waits for the rest.
// Reading a piece or parsing the whole body takes a few milliseconds of CPU; a handler that spun
// until the body was complete would take the 128 ms the pieces are spread over.
TEST_F(T5RelayFraming, TricklingMegabyteNeverHoldsTheLoop) {
    auto settings = t5test::fastSettings();
    settings.requestTimeoutMs = 5000;  // longer than 64 pieces take on a loaded machine
    service->setConnectionSettings(settings);
    QJsonArray split;
    for (int i = 0; i < 64; ++i) split.append(16384);
    ASSERT_TRUE(peer.rule(
        obj({{"command", 342}, {"times", 1}, {"pad_to", (1 << 20) - 30}, {"split", split}, {"gap_ms", 2}})));
    t5test::resetLongestHandler();
    ASSERT_TRUE(service->getT5DeviceInfoList());
    ASSERT_TRUE(pump([&] { return lists.size() == 1; }));
    EXPECT_EQ(lists[0].audioinput, 2);
    RecordProperty("longestHandlerUs", int(t5test::longestHandlerNs() / 1000));
    EXPECT_LT(t5test::longestHandlerNs(), t5test::handlerBudgetNs(40000000));
}

class T5RelayCalls : public T5Relay {};

// No answer in time: status 1 and an empty message, once; the late answer is logged and
// dropped.
TEST_F(T5RelayCalls, TimeOutFailsTheRequestAndTheLateAnswerIsDropped) {
    auto settings = t5test::fastSettings();
    settings.requestTimeoutMs = 200;
    startService(settings);
    std::vector<bool> renamed;
    QObject::connect(service.get(), &T5::T5BizService::signal_deviceNameSeted,
                     [&](uint64_t, bool ok) { renamed.push_back(ok); });
    ASSERT_TRUE(peer.rule(obj({{"command", 342}, {"delay_ms", 600}})));
    ASSERT_TRUE(peer.rule(obj({{"command", 328}, {"delay_ms", 600}})));
    t5test::DebugCapture capture;
    ASSERT_TRUE(service->getT5DeviceInfoList());
    ASSERT_TRUE(service->setT5DeviceName(42, "room"));
    ASSERT_TRUE(pump([&] { return lists.size() == 1 && renamed.size() == 1; }));
    EXPECT_TRUE(lists[0].sound.isEmpty());
    EXPECT_TRUE(lists[0].microphone.isEmpty());
    EXPECT_FALSE(renamed[0]);
    ASSERT_TRUE(
        pump([&] { return capture.lines().filter("call response callback fail, header is ").size() == 2; }));
    ASSERT_TRUE(peer.settle(shell));
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(renamed.size(), 1u);
}

// Server calls (packet id 0) reach the service's handler only: 276 always, 273 only with a
// failure status for the controlled device.
TEST_F(T5RelayCalls, ServerCallsReachTheHandlerOnly) {
    startService();
    std::vector<uint64_t> invited, lost;
    QObject::connect(service.get(), &T5::T5BizService::signal_server_inviteT5Control,
                     [&](uint64_t id) { invited.push_back(id); });
    QObject::connect(service.get(), &T5::T5BizService::signal_server_lostT5Control,
                     [&](uint64_t id) { lost.push_back(id); });
    const struct {
        const char* what;
        int command;
        int status;
        uint64_t t5id;
        uint64_t controlled;
        size_t invited, lost;
    } cases[] = {
        {"invitation", 276, 0, 9, 0, 1, 0},
        {"invitation while controlling another", 276, 0, 9, 5, 1, 0},
        {"control lost", 273, 1, 5, 5, 0, 1},
        {"273 with status 0", 273, 0, 5, 5, 0, 0},
        {"273 for another device", 273, 1, 6, 5, 0, 0},
        {"273 while none is controlled", 273, 1, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        invited.clear();
        lost.clear();
        MeetingStator::instance()->clear();
        if (c.controlled) MeetingStator::instance()->t5Control(c.controlled);
        t5test::DebugCapture capture;
        ASSERT_TRUE(peer.run(obj({{"op", "send"},
                                  {"command", c.command},
                                  {"packetid", 0},
                                  {"status", c.status},
                                  {"t5id", double(c.t5id)}})));
        ASSERT_TRUE(peer.settle(shell));
        EXPECT_EQ(invited.size(), c.invited);
        EXPECT_EQ(lost.size(), c.lost);
        for (uint64_t id : invited) EXPECT_EQ(id, c.t5id);
        for (uint64_t id : lost) EXPECT_EQ(id, c.t5id);
        EXPECT_TRUE(capture.has("filterIfServerCall "));
        EXPECT_FALSE(capture.has("t5 reponse is skip"));
        EXPECT_FALSE(capture.has("call response callback fail"));
    }
}

class T5RelayLink : public T5Relay {
protected:
    // Reopened after stop_listening on the same port: one below the range of outgoing ports,
    // which no outgoing connection takes meanwhile.
    int port() override { return kvtest::freeLoopbackPortOutsideEphemeral(); }
};

// Heartbeats follow 300 ms of silence; pushes every 100 ms keep them back.
TEST_F(T5RelayLink, HeartbeatFollowsSilenceAndArrivalsPostponeIt) {
    auto settings = t5test::fastSettings();
    settings.heartBeatIntervalMs = 300;
    startService(settings);
    QByteArray pushes;
    QJsonArray split;
    for (int i = 1; i <= 8; ++i) {
        pushes += levelPush(1, i);
        split.append(32);
    }
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(
        peer.run(obj({{"op", "raw"}, {"hex", QString(pushes.toHex())}, {"split", split}, {"gap_ms", 100}})));
    ASSERT_TRUE(pump([&] { return shell.digitals.size() == 8; }));
    const qint64 lastPush = t.elapsed();
    EXPECT_TRUE(peer.packets(2).empty()) << "a heartbeat while data arrived";
    ASSERT_TRUE(peer.waitPackets(2, 1));
    EXPECT_GE(t.elapsed() - lastPush, 200);
    EXPECT_EQ(peer.packets(2)[0].value("length").toInt(), 0);
}

// A heartbeat answered with a failure: a login follows at once on the same connection.
TEST_F(T5RelayLink, FailedHeartbeatLogsInAtOnce) {
    auto settings = t5test::fastSettings();
    settings.heartBeatIntervalMs = 200;
    startService(settings);
    ASSERT_TRUE(peer.rule(obj({{"command", 2}, {"times", 1}, {"status", 1}})));
    ASSERT_TRUE(peer.waitPackets(256, 2));
    const auto all = peer.packets();
    auto heartbeat =
        std::find_if(all.begin(), all.end(), [](const QJsonObject& p) { return p.value("command") == 2; });
    ASSERT_NE(heartbeat, all.end());
    ASSERT_NE(heartbeat + 1, all.end());
    EXPECT_EQ((heartbeat + 1)->value("command").toInt(), 256);
    EXPECT_EQ((heartbeat + 1)->value("conn").toInt(), 1);
    EXPECT_EQ(peer.count("connected"), 1);
}

// A lost link is announced (after the reconnect interval) only when it stays down.
TEST_F(T5RelayLink, LostLinkIsAnnouncedOnlyWhileItStaysDown) {
    startService();
    // The relay closes but still listens: the first reconnect tick brings the link back.
    ASSERT_TRUE(peer.run(obj({{"op", "close"}})));
    ASSERT_TRUE(pump([&] { return !service->isT5Connected(); }));
    ASSERT_TRUE(peer.waitPackets(256, 2));
    EXPECT_EQ(peer.packets(256).back().value("conn").toInt(), 2);
    EXPECT_TRUE(service->isT5Connected());
    pumpFor(300);  // three reconnect intervals: a notice would have come by then
    EXPECT_EQ(shell.lostConnects, 0);

    // The relay goes away: the notice comes once, then the link returns when it listens.
    ASSERT_TRUE(peer.run(obj({{"op", "stop_listening"}})));
    ASSERT_TRUE(peer.run(obj({{"op", "close"}})));
    ASSERT_TRUE(pump([&] { return shell.lostConnects == 1; }));
    pumpFor(300);  // failed reconnect attempts meanwhile give no second notice
    EXPECT_EQ(shell.lostConnects, 1);
    ASSERT_TRUE(peer.run(obj({{"op", "listen"}})));
    ASSERT_TRUE(peer.waitPackets(256, 3));
    EXPECT_EQ(peer.packets(256).back().value("conn").toInt(), 3);
    EXPECT_EQ(shell.lostConnects, 1);
}

// Logged in again during a device meeting: control is asked again with the ids of the
// control held (as pre_session and pre_server).
TEST_F(T5RelayLink, ReloginInADeviceMeetingTakesControlAgain) {
    startService();
    std::vector<bool> controls;
    QObject::connect(service.get(), &T5::T5BizService::signal_getT5Control,
                     [&](uint64_t, bool ok, T5::Base::T5StateType) { controls.push_back(ok); });
    ASSERT_TRUE(peer.rule(obj({{"command", 272}, {"session", 77}, {"server", 88}})));
    ASSERT_TRUE(service->getT5Control(5, false));
    ASSERT_TRUE(pump([&] { return controls.size() == 1; }));
    bool joined = false;
    QObject::connect(service.get(), &T5::T5BizService::signal_t5joinMeeting,
                     [&](bool ok, uint64_t) { joined = ok; });
    ASSERT_TRUE(service->t5joinMeeting(5, 1, 100));
    ASSERT_TRUE(pump([&] { return joined; }));
    ASSERT_TRUE(MeetingStator::instance()->isT5Meeting());

    ASSERT_TRUE(peer.run(obj({{"op", "close"}})));
    ASSERT_TRUE(peer.waitPackets(272, 2));
    const QJsonObject again = peer.packets(272).back();
    EXPECT_EQ(again.value("conn").toInt(), 2);
    EXPECT_EQ(again.value("t5id").toInt(), 5);
    EXPECT_EQ(again.value("body").toObject(), obj({{"t5id", 5}, {"pre_session", 77}, {"pre_server", 88}}));
    ASSERT_TRUE(pump([&] { return controls.size() == 2; }));
    EXPECT_TRUE(controls[1]);
}

// A refused re-login is reported through the connection's error signal.
TEST_F(T5RelayLink, RefusedReloginIsReported) {
    const struct {
        int status;
        const char* text;
    } cases[] = {{2, "Varlo用户被踢"}, {1, "Varlo登录失败"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        T5::T5MicroService connection;
        connection.setSettings(t5test::fastSettings());
        connection.setT5ServerInfo("127.0.0.1", peer.port());
        QStringList errors;
        QObject::connect(&connection, &T5::T5MicroService::error, [&](QString text) { errors << text; });
        const size_t logins = peer.packets(256).size();
        connection.init(T5::Base::DEVICE_TYPE_PC);
        ASSERT_TRUE(connection.userLoginReq([](T5::T5ResponeStatus) {}));
        ASSERT_TRUE(peer.waitPackets(256, logins + 1));
        ASSERT_TRUE(peer.rule(obj({{"command", 256}, {"times", 1}, {"status", c.status}})));
        ASSERT_TRUE(peer.run(obj({{"op", "close"}})));
        ASSERT_TRUE(pump([&] { return errors.contains(QString::fromUtf8(c.text)); }));
    }
}

// One table over the 29 requests: the relay reads each command, the header's device and the
// body; each callback gets the relay's answer.
TEST_F(T5Relay, EveryRequestCarriesItsCommandDeviceAndBody) {
    T5::T5MicroService c;
    c.setSettings(t5test::fastSettings());
    c.setT5ServerInfo("127.0.0.1", peer.port());
    c.init(T5::Base::DEVICE_TYPE_PC);
    c.setT5Id(9);
    c.setT5Session(3);
    c.setT5Server(4);
    int answered = 0;
    const auto status = [&](T5::T5ResponeStatus s) { answered += s == 0; };
    const auto typed = [&](T5::T5ResponeStatus s, auto&&...) { answered += s == 0; };
    const QString room = QString::fromUtf8("三楼会议室");
    const struct {
        const char* what;
        std::function<bool()> send;
        int command;
        QJsonObject body;
    } cases[] = {
        {"login", [&] { return c.userLoginReq(status); }, 256, obj({{"devicetype", 4}})},
        {"heartbeat", [&] { return QMetaObject::invokeMethod(&c, "slot_heartBeat"); }, 2, {}},
        {"set notify", [&] { return c.setT5NotifyReq(status); }, 260, {}},
        {"get notify", [&] { return c.getT5NotifyReq(status); }, 262, {}},
        {"get control", [&] { return c.getT5ControlReq(typed); }, 272,
         obj({{"t5id", 9}, {"pre_session", 3}, {"pre_server", 4}})},
        {"drop control", [&] { return c.dropT5ControlReq(status); }, 274, obj({{"t5id", 9}})},
        {"invite", [&] { return c.inviteT5ControlReq(status); }, 276,
         obj({{"t5id", 9}, {"session", 0}, {"server", 0}})},
        {"join", [&] { return c.joinMeetingReq(123, 456, status); }, 288,
         obj({{"userid", 123}, {"meetingid", 456}})},
        {"leave", [&] { return c.leaveMeetingReq(456, status); }, 290, obj({{"meetingid", 456}})},
        {"reset", [&] { return c.resetSystemReq(status); }, 304, {}},
        {"volume", [&] { return c.setVolumnReq(35, status); }, 306, obj({{"volume", 35}})},
        {"layout", [&] { return c.setLayoutReq(T5::Base::LAYOUT_TYPE_TILE, status); }, 308,
         obj({{"layouttype", 4}})},
        {"window", [&] { return c.switchWindowReq(T5::Base::WINDOW_TYPE_2, status); }, 310,
         obj({{"windowtype", 2}})},
        {"chat line", [&] { return c.syncChatMessageReq(1700000000123, room, "Ann", "Bo", status); }, 312,
         obj({{"time", 1700000000123.0}, {"content", room}, {"fromuser", "Ann"}, {"touser", "Bo"}})},
        {"chat view", [&] { return c.syncChatWindownReq(77, status); }, 314, obj({{"time", 77}})},
        {"whiteboard", [&] { return c.syncWhiteBoardDisplayReq(2, -3, 4, status); }, 316,
         obj({{"zoom", 2}, {"x", -3}, {"y", 4}})},
        {"info", [&] { return c.getT5InfoReq(typed); }, 318, {}},
        {"state report", [&] { return c.syncT5StateReq(T5::Base::T5_STATE_BUSY, status); }, 320,
         obj({{"state", 3}})},
        {"tip", [&] { return c.toT5TipsReq(1, 2, room, status); }, 322,
         obj({{"type", 1}, {"status", 2}, {"content", room}})},
        {"camera", [&] { return c.controlT5SoundVideoReq(true, T5::Base::T5_MEDIA_VIDEO, status); }, 324,
         obj({{"on", true}, {"type", 1}})},
        {"state", [&] { return c.getT5StateReq(typed); }, 326, {}},
        {"rename", [&] { return c.setT5NameReq(42, room, status); }, 328,
         obj({{"t5id", 42}, {"name", room}})},
        {"name", [&] { return c.getT5NameReq(typed); }, 330, {}},
        {"resolution", [&] { return c.setT5ResolutionReq("1280,720", typed); }, 332,
         obj({{"resolution", "1280,720"}})},
        {"time zone", [&] { return c.syncTimezone("GMT+08:00", status); }, 334,
         obj({{"timezone", "GMT+08:00"}})},
        {"zoom", [&] { return c.setT5ZoomCamera(150, 10, 20, 0, 0, status); }, 336,
         obj({{"scaling", 150}, {"x", 10}, {"y", 20}, {"width", 0}, {"height", 0}})},
        {"audio test", [&] { return c.testT5deviceAudio(2, status); }, 338, obj({{"device", 2}})},
        {"audio devices", [&] { return c.setT5audioDevice(3, 1, typed); }, 340,
         obj({{"audioinput", 3}, {"audiooutput", 1}})},
        {"device lists", [&] { return c.getT5DeviceInfoList(typed); }, 342, {}},
    };
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), 29u);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const size_t before = peer.packets().size();
        ASSERT_TRUE(row.send());
        ASSERT_TRUE(pump([&] { return peer.packets().size() > before; }));
        const QJsonObject p = peer.packets().back();
        EXPECT_EQ(p.value("command").toInt(), row.command);
        EXPECT_EQ(p.value("t5id").toInt(), 9);
        EXPECT_EQ(p.value("version").toInt(), 1);
        EXPECT_EQ(p.value("status").toInt(), 0);
        EXPECT_EQ(p.value("session").toInt(), 0);
        EXPECT_EQ(p.value("server").toInt(), 0);
        EXPECT_EQ(p.value("parse").toString(), "ok");
        EXPECT_EQ(p.value("body").toObject(), row.body);
    }
    // The heartbeat's answer goes to the connection's own callback.
    ASSERT_TRUE(pump([&] { return answered == 28; }));

    // No device addressed: device requests are refused unsent, the login still goes out.
    c.setT5Id(T5::T5MicroService::kNoDevice);
    const size_t before = peer.packets().size();
    EXPECT_FALSE(c.getT5StateReq(typed));
    EXPECT_FALSE(c.setT5NameReq(42, "x", status));
    EXPECT_TRUE(c.userLoginReq(status));
    ASSERT_TRUE(pump([&] { return peer.packets().size() > before; }));
    ASSERT_TRUE(pump([&] { return answered == 29; }));
    ASSERT_EQ(peer.packets().size(), before + 1);
    EXPECT_EQ(peer.packets().back().value("command").toInt(), 256);
}

}  // namespace
