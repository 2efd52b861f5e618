// Dispatch of received packets: every routed command reaches only the callable registered
// under its packet id in its own table, once; statuses, time-outs, bodies that do not
// parse, the three pushes to the shell, and callables that start requests while they run.
#include "t5/T5CallbackContainer.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <map>
#include <memory>
#include <string>

#include "support/RecordingFrameLog.h"
#include "t5/T5TestSupport.h"

namespace {

using T5::T5CallbackContainer;
using T5::T5PkgHeader;
using t5test::hex;

enum Table { kStatus, kControl, kState, kInfo, kName, kResolution, kSetDevice, kGetDeviceList, kTables };
const char* const kTableNames[] = {"status", "control",    "state",     "info",
                                   "name",   "resolution", "setDevice", "getDeviceList"};

// What reached a callable: the status and the body it was given, re-encoded.
struct Delivery {
    int table;
    int status;
    std::string body;
    uint32_t session = 0;
    uint32_t server = 0;
};

// One callable in each table, under the packet ids 1 to 8 in table order.
struct Rig {
    T5CallbackContainer container;
    std::vector<Delivery> deliveries;
    int64_t ids[kTables] = {};
    t5test::FakeShell shell;
    kvtest::RecordingLog frameLog;

    Rig() {
        container.setShell(&shell);
        ids[kStatus] = container.addStatusCallback([this](T5::T5ResponeStatus s) {
            deliveries.push_back({kStatus, s, ""});
        });
        ids[kControl] = container.addGetT5ControlCallback(
            [this](T5::T5ResponeStatus s, T5::User::GetT5ControlRsp m, uint32_t session, uint32_t server) {
                deliveries.push_back({kControl, s, m.SerializePartialAsString(), session, server});
            });
        ids[kState] = container.addGetT5StateCallback(typed<T5::User::GetT5StateRsp>(kState));
        ids[kInfo] = container.addGetT5InfoCallback(typed<T5::User::GetT5InfoRsp>(kInfo));
        ids[kName] = container.addGetT5NameCallback(typed<T5::User::GetT5NameRsp>(kName));
        ids[kResolution] =
            container.addSetT5ResolutionCallback(typed<T5::User::SetT5ResolutionRsp>(kResolution));
        ids[kSetDevice] =
            container.addSetT5DeviceInfoListCallback(typed<T5::User::T5DeviceInfoList>(kSetDevice));
        ids[kGetDeviceList] =
            container.addGetT5deviceInfoListCallback(typed<T5::User::T5DeviceInfoList>(kGetDeviceList));
    }

    template <class M>
    std::function<void(T5::T5ResponeStatus, M)> typed(int table) {
        return [this, table](T5::T5ResponeStatus s, M m) {
            deliveries.push_back({table, s, m.SerializePartialAsString()});
        };
    }

    bool call(uint16_t command, int64_t packetid, int16_t status = 0, const QByteArray& body = QByteArray(),
              uint64_t t5id = 0) {
        T5PkgHeader h;
        T5::T5PkgHeaderHelper::init(&h, body, t5id);
        h.command = command;
        h.packetid = uint32_t(packetid);
        h.status = status;
        return container.call(h, body);
    }
};

// Ids count from 1 across tables; a response is taken once, a second copy is logged and
// dropped.
TEST(T5CallbackContainer, PacketIdsCountFromOneAndAnswerOnce) {
    T5CallbackContainer c;
    std::vector<std::string> got;
    EXPECT_EQ(c.addStatusCallback([](T5::T5ResponeStatus) {}), 1);
    EXPECT_EQ(c.addGetT5StateCallback([&](T5::T5ResponeStatus s, T5::User::GetT5StateRsp m) {
        EXPECT_EQ(s, 0);
        got.push_back(m.SerializeAsString());
    }),
              2);
    EXPECT_EQ(c.addStatusCallback([](T5::T5ResponeStatus) {}), 3);

    t5test::DebugCapture capture;
    const QByteArray body = hex("08 05 10 01 18 03");  // t5id 5, valid true, state 3
    T5PkgHeader h;
    T5::T5PkgHeaderHelper::init(&h, body, 5);
    h.command = 327;
    h.packetid = 2;
    EXPECT_TRUE(c.call(h, body));
    ASSERT_EQ(got.size(), 1u);
    T5::User::GetT5StateRsp m;
    ASSERT_TRUE(m.ParseFromString(got[0]));
    EXPECT_EQ(m.t5id(), 5u);
    EXPECT_TRUE(m.valid());
    EXPECT_EQ(m.state(), T5::Base::T5_STATE_BUSY);
    EXPECT_TRUE(capture.has("t5 call t5 state callback of "));
    EXPECT_FALSE(c.call(h, body));
    EXPECT_TRUE(capture.has("t5 could not find get t5 state callback by "));
    EXPECT_EQ(got.size(), 1u);
}

// Every routed response reaches exactly its table's callable, once; the same packet id in
// another table's command finds nothing there. A push reaches the shell whatever its packet
// id and leaves every entry in place.
TEST(T5CallbackContainer, EachRoutedCommandReachesOnlyItsTarget) {
    constexpr int kPush = -1;
    std::map<int, int> routes;
    for (int c : {3,   257, 261, 263, 275, 277, 289, 291, 305, 307, 309,
                  311, 313, 315, 317, 321, 323, 325, 329, 335, 337, 339})
        routes[c] = kStatus;
    routes[273] = kControl;
    routes[319] = kInfo;
    routes[327] = kState;
    routes[331] = kName;
    routes[333] = kResolution;
    routes[341] = kSetDevice;
    routes[343] = kGetDeviceList;
    routes[320] = kPush;
    routes[344] = kPush;
    routes[346] = kPush;
    // Per table a body that parses there: 08 05 t5id 5; 10 01 / 18 03 valid, state 3;
    // 12 01 41 name "A"; 0A 01 41 resolution "A"; 08 02 10 01 sound [2], microphone [1].
    const QByteArray bodies[kTables] = {
        QByteArray(),          hex("08 05"),    hex("08 05 10 01 18 03"), hex("08 05 12 01 41"),
        hex("08 05 12 01 41"), hex("0A 01 41"), hex("08 02 10 01"),       hex("08 02 10 01")};
    // 08 03: state 3, sound [3] or level 3, depending on the push.
    const QByteArray pushBody = hex("08 03");
    for (const auto& [command, table] : routes) {
        SCOPED_TRACE(command);
        Rig rig;
        if (table == kPush) {
            for (int64_t id : rig.ids) EXPECT_TRUE(rig.call(uint16_t(command), id, 0, pushBody, 77));
            EXPECT_TRUE(rig.call(uint16_t(command), 0, 0, pushBody, 77));
            EXPECT_EQ(rig.shell.pushes(), size_t(kTables) + 1);
            EXPECT_TRUE(rig.deliveries.empty());
            EXPECT_TRUE(rig.call(3, rig.ids[kStatus]));  // entries untouched
            continue;
        }
        for (int other = 0; other < kTables; ++other) {
            if (other == table) continue;
            EXPECT_FALSE(rig.call(uint16_t(command), rig.ids[other], 0, bodies[table])) << kTableNames[other];
        }
        EXPECT_TRUE(rig.deliveries.empty());
        EXPECT_TRUE(rig.call(uint16_t(command), rig.ids[table], 0, bodies[table]));
        ASSERT_EQ(rig.deliveries.size(), 1u);
        EXPECT_EQ(rig.deliveries[0].table, table);
        EXPECT_EQ(rig.deliveries[0].status, 0);
        if (table != kStatus) {
            EXPECT_EQ(QByteArray::fromStdString(rig.deliveries[0].body), bodies[table]);
        }
        EXPECT_FALSE(rig.call(uint16_t(command), rig.ids[table], 0, bodies[table]));  // a second copy
        EXPECT_EQ(rig.deliveries.size(), 1u);
        EXPECT_EQ(rig.shell.pushes(), 0u);
    }
}

TEST(T5CallbackContainer, StatusesAboveKickedArriveAsFailure) {
    struct Case {
        int16_t header;
        int delivered;
        std::vector<std::string> frameLines;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 1, {"T5CallbackContainer::call pkgHeader.command=309 and pkgHeader.status = 1.\n"}},
        {2, 2, {"T5CallbackContainer::call pkgHeader.command=309 and pkgHeader.status = 2.\n"}},
        {5,
         1,
         {"T5CallbackContainer::call t5 response's header package's status error:5\n",
          "T5CallbackContainer::call pkgHeader.command=309 and pkgHeader.status = 5.\n"}},
        {-1, -1, {"T5CallbackContainer::call pkgHeader.command=309 and pkgHeader.status = -1.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Rig rig;
        EXPECT_TRUE(rig.call(309, rig.ids[kStatus], c.header));
        ASSERT_EQ(rig.deliveries.size(), 1u);
        EXPECT_EQ(rig.deliveries[0].status, c.delivered);
        EXPECT_EQ(rig.frameLog.lines(), c.frameLines);
    }
}

TEST(T5CallbackContainer, NoFrameLogNoTrouble) {
    T5CallbackContainer c;
    int got = 0;
    c.addStatusCallback([&](T5::T5ResponeStatus s) { got = s; });
    T5PkgHeader h;
    h.command = 309;
    h.packetid = 1;
    h.status = 9;
    ASSERT_EQ(g_pFrameLog.load(), nullptr);
    EXPECT_TRUE(c.call(h, QByteArray()));
    EXPECT_EQ(got, 1);
}

// The connection's time-out: a made-up header of status 1, the expected response command,
// the packet id, every other field 0, and an empty body.
TEST(T5CallbackContainer, TimeOutGivesFailureAndAnEmptyMessage) {
    Rig rig;
    EXPECT_TRUE(rig.call(273, rig.ids[kControl], 1));
    ASSERT_EQ(rig.deliveries.size(), 1u);
    EXPECT_EQ(rig.deliveries[0].status, 1);
    EXPECT_EQ(rig.deliveries[0].body, "");
    EXPECT_EQ(rig.deliveries[0].session, 0u);
    EXPECT_EQ(rig.deliveries[0].server, 0u);
}

TEST(T5CallbackContainer, GetControlCarriesTheHeadersSessionAndServer) {
    Rig rig;
    T5PkgHeader h;
    const QByteArray body = hex("08 09 10 01");  // t5id 9, state 1
    T5::T5PkgHeaderHelper::init(&h, body, 9);
    h.command = 273;
    h.packetid = uint32_t(rig.ids[kControl]);
    h.sessionid = 0xAABBCCDD;
    h.serverid = 12;
    EXPECT_TRUE(rig.container.call(h, body));
    ASSERT_EQ(rig.deliveries.size(), 1u);
    EXPECT_EQ(rig.deliveries[0].status, 0);
    EXPECT_EQ(rig.deliveries[0].session, 0xAABBCCDDu);
    EXPECT_EQ(rig.deliveries[0].server, 12u);
}

// A body that does not parse still reaches its callable with what was read before the fault,
// but never as a success: status 0 becomes 1; a failure status is passed on as it came.
TEST(T5CallbackContainer, BodyThatDoesNotParseIsNoSuccess) {
    struct Case {
        const char* what;
        uint16_t command;
        int table;
        int16_t status;
        const char* body;
        int delivered;
        const char* readSoFar;
        const char* line;
    };
    const Case cases[] = {
        // 08 00 08 02: sound [0, 2]; 10: a tag for microphone whose value is cut off
        {"343 cut inside a field", 343, kGetDeviceList, 0, "08 00 08 02 10", 1, "08 00 08 02",
         "parse T5DeviceInfoList failed"},
        {"341 cut inside a field", 341, kSetDevice, 0, "08 00 08 02 10", 1, "08 00 08 02",
         "parse T5DeviceInfoList failed"},
        // 08 05 18 03: t5id and state, valid missing
        {"327 without valid", 327, kState, 0, "08 05 18 03", 1, "08 05 18 03",
         "t5 parse get t5 state callback body data error: "},
        {"327 kicked, without valid", 327, kState, 2, "08 05 18 03", 2, "08 05 18 03",
         "t5 parse get t5 state callback body data error: "},
        // 12 05 41: name of five bytes with one present
        {"331 length past the end", 331, kName, 0, "08 01 12 05 41", 1, "08 01",
         "t5 parse get t5 name callback body data error: "},
        {"333 empty", 333, kResolution, 0, "", 1, "",
         "t5 parse get t5 resolution callback body data error: "},
        {"319 cut inside a tag", 319, kInfo, 0, "08 05 70 0A 80", 1, "08 05 70 0A",
         "t5 parse get t5 info callback body data error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        t5test::DebugCapture capture;
        EXPECT_TRUE(rig.call(c.command, rig.ids[c.table], c.status, hex(c.body)));
        ASSERT_EQ(rig.deliveries.size(), 1u);
        EXPECT_EQ(rig.deliveries[0].table, c.table);
        EXPECT_EQ(rig.deliveries[0].status, c.delivered);
        // The runtime may leave the cut field itself present with a zero value; what came
        // before the cut is there.
        EXPECT_TRUE(QByteArray::fromStdString(rig.deliveries[0].body).startsWith(hex(c.readSoFar)))
            << QByteArray::fromStdString(rig.deliveries[0].body).toHex().toStdString();
        EXPECT_TRUE(capture.has(c.line));
    }
}

TEST(T5CallbackContainer, PushesReachTheShell) {
    Rig rig;
    EXPECT_TRUE(rig.call(320, 0, 0, hex("08 03"), 77));  // SyncT5StateReq{state 3}
    ASSERT_EQ(rig.shell.states.size(), 1u);
    EXPECT_EQ(rig.shell.states[0].t5id, 77u);
    EXPECT_EQ(rig.shell.states[0].state, 3);

    // T5DeviceInfoList{sound [0, 2], microphone [1], audioinput 1, audiooutput 2}, any packet id
    EXPECT_TRUE(rig.call(344, 12345, 0, hex("08 00 08 02 10 01 18 01 20 02"), 78));
    ASSERT_EQ(rig.shell.lists.size(), 1u);
    EXPECT_EQ(rig.shell.lists[0].t5id, 78u);
    EXPECT_EQ(rig.shell.lists[0].list.sound, (QVector<int>{0, 2}));
    EXPECT_EQ(rig.shell.lists[0].list.microphone, (QVector<int>{1}));
    EXPECT_EQ(rig.shell.lists[0].list.audioinput, 1);
    EXPECT_EQ(rig.shell.lists[0].list.audiooutput, 2);

    EXPECT_TRUE(rig.call(346, rig.ids[kStatus], 0, hex("08 2D"), 79));  // T5SoundDigitalReq{digital 45}
    ASSERT_EQ(rig.shell.digitals.size(), 1u);
    EXPECT_EQ(rig.shell.digitals[0].t5id, 79u);
    EXPECT_EQ(rig.shell.digitals[0].digital, 45u);

    EXPECT_TRUE(rig.deliveries.empty());  // no callback entry is touched
    EXPECT_TRUE(rig.call(309, rig.ids[kStatus]));
}

TEST(T5CallbackContainer, PushesThatFailAreNotPassedOn) {
    struct Case {
        const char* what;
        uint16_t command;
        int16_t status;
        const char* body;
        const char* line;
    };
    const Case cases[] = {
        {"state with status 1", 320, 1, "08 03", "synchronise T5 state fail!"},
        {"state without state", 320, 0, "", "parse t5 state body data error: "},
        {"state 9 is no state", 320, 0, "08 09", "parse t5 state body data error: "},
        {"list with status 2", 344, 2, "08 00", "syncT5DeviceList failed"},
        {"list cut", 344, 0, "08", "parse T5DeviceInfoList failed:"},
        {"level with status -1", 346, -1, "08 01", "T5SoundDigitalReq failed"},
        {"level cut", 346, 0, "08 80", "parse T5SoundDigitalReq failed:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        t5test::DebugCapture capture;
        EXPECT_FALSE(rig.call(c.command, 0, c.status, hex(c.body), 77));
        EXPECT_EQ(rig.shell.pushes(), 0u);
        EXPECT_TRUE(capture.has(c.line));
    }
}

TEST(T5CallbackContainer, PushWithoutShellIsDropped) {
    T5CallbackContainer c;
    T5PkgHeader h;
    h.command = 346;
    EXPECT_FALSE(c.call(h, hex("08 01")));
}

TEST(T5CallbackContainer, OtherCommandsAreSkipped) {
    for (uint16_t command : {330, 345, 0, 2, 256, 258, 259, 276, 347, 32768, 65535}) {
        SCOPED_TRACE(command);
        Rig rig;
        t5test::DebugCapture capture;
        for (int64_t id : rig.ids) EXPECT_FALSE(rig.call(command, id));
        EXPECT_TRUE(rig.deliveries.empty());
        EXPECT_EQ(rig.shell.pushes(), 0u);
        EXPECT_TRUE(capture.has("t5 reponse is skip!! :  --------------\npkg header:"));
    }
}

// A callable may start a new request while it runs: the new request gets a new id and keeps
// its entry; dispatching its own id again from inside finds nothing.
TEST(T5CallbackContainer, CallableMayRegisterWhileItRuns) {
    T5CallbackContainer c;
    int64_t inner = 0;
    bool nestedTaken = true;
    int innerCalls = 0;
    const int64_t outer = c.addGetT5InfoCallback([&](T5::T5ResponeStatus, T5::User::GetT5InfoRsp) {
        inner = c.addGetT5InfoCallback([&](T5::T5ResponeStatus, T5::User::GetT5InfoRsp) { ++innerCalls; });
        T5PkgHeader again;
        again.command = 319;
        again.packetid = 1;
        nestedTaken = c.call(again, QByteArray());
    });
    T5PkgHeader h;
    h.command = 319;
    h.packetid = uint32_t(outer);
    EXPECT_TRUE(c.call(h, QByteArray()));
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 2);
    EXPECT_FALSE(nestedTaken);
    h.packetid = uint32_t(inner);
    EXPECT_TRUE(c.call(h, QByteArray()));
    EXPECT_EQ(innerCalls, 1);
}

TEST(T5CallbackContainer, CallableMayDropTheContainer) {
    auto c = std::make_unique<T5CallbackContainer>();
    int calls = 0;
    c->addStatusCallback([&](T5::T5ResponeStatus) {
        ++calls;
        c.reset();
    });
    T5PkgHeader h;
    h.command = 3;
    h.packetid = 1;
    EXPECT_TRUE(c->call(h, QByteArray()));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(c, nullptr);
}

// A request that could not be written takes its callable back: whatever table it waits in,
// it is gone, and a later answer under its id finds nothing.
TEST(T5CallbackContainer, RemovedCallablesAreNeverCalled) {
    Rig rig;
    const uint16_t answers[kTables] = {3, 273, 327, 319, 331, 333, 341, 343};
    for (int t = 0; t < kTables; ++t) {
        SCOPED_TRACE(kTableNames[t]);
        EXPECT_TRUE(rig.container.remove(rig.ids[t]));
        EXPECT_FALSE(rig.container.remove(rig.ids[t]));
        EXPECT_FALSE(rig.call(answers[t], rig.ids[t]));
    }
    EXPECT_TRUE(rig.deliveries.empty());
    EXPECT_FALSE(rig.container.remove(99));
}

TEST(T5CallbackContainer, WaitingCallablesAreDroppedUncalled) {
    auto token = std::make_shared<int>(0);
    int calls = 0;
    {
        T5CallbackContainer c;
        T5CallbackContainer copy = c;  // copies share the tables
        copy.addStatusCallback([token, &calls](T5::T5ResponeStatus) { ++calls; });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(calls, 0);
}

}  // namespace
