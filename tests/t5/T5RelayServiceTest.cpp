// The device service against the scripted relay: lookups of the registered devices (with the
// table on a SQLite file), adding and renaming a device, and control, meeting and settings of
// the controlled device with its device filter.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSqlDatabase>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <set>

#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"
#include "t5/TblT5Device.h"

namespace {

using t5test::pump;
using t5test::pumpFor;

// Gives each test its own relay process, SQLite file and shell. The service is not created by
// SetUp: a test calls startService when it wants a connection, which leaves room for tests that
// change the settings or use a service that never connects.
class T5Service : public ::testing::Test {
protected:
    void SetUp() override {
        // The meeting state is a process-wide singleton, so a device controlled by an earlier test
        // would otherwise still filter the answers in this one.
        MeetingStator::instance()->clear();
        ASSERT_TRUE(peer.start());
        shell.serviceAddr = peer.address();
        shell.userName = "alice";
        {
            // This local handle hides the member of the same name and ends with the block; the
            // connection stays registered under its name, and the member picks it up from there.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "korvani.db");
            db.setDatabaseName(QString::fromStdString(dir.file("korvani.db")));
            ASSERT_TRUE(db.open());
        }
        db = QSqlDatabase::database("korvani.db");
        // The shell holds the address of the member, so the pointer has to be cleared in TearDown
        // before the handle is given up.
        shell.db = &db;
        // The table object outlives the test while the database file is new, so nothing it
        // remembers may carry over.
        T5::TblT5Device::instance()->resetCache();
    }
    void TearDown() override {
        // The service goes first, while the shell, the database and the relay it was working with
        // still exist.
        service.reset();
        MeetingStator::instance()->clear();
        T5::TblT5Device::instance()->resetCache();
        shell.db = nullptr;
        db.close();
        // Qt wants no QSqlDatabase handle left on a connection when it is removed, so the member
        // is replaced by an empty one before removeDatabase.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("korvani.db");
    }

    // Creates the service and connects the recorders before init, so that no early signal is
    // missed. A failed ASSERT in here returns only from this helper, not from the test that called
    // it.
    void startService(const T5::T5MicroServiceSettings& settings = t5test::fastSettings()) {
        service = std::make_unique<T5::T5BizService>();
        service->setShell(&shell);
        service->setConnectionSettings(settings);
        QObject::connect(service.get(), &T5::T5BizService::signal_localT5Device,
                         [this](QVector<T5::T5DeviceInfo> d) { all.push_back(d); });
        QObject::connect(service.get(), &T5::T5BizService::signal_localFreeT5Device,
                         [this](QVector<T5::T5DeviceInfo> d, bool start) {
                             freeLists.push_back(d);
                             freeForStart.push_back(start);
                         });
        service->init();
        // Waits until the first request 256 has reached the relay and the service calls itself
        // connected, so packet counts that a test takes afterwards start from an open connection.
        ASSERT_TRUE(peer.waitPackets(256, 1));
        ASSERT_TRUE(pump([&] { return service->isT5Connected(); }));
    }
    void registerDevices(std::initializer_list<int> ids) {
        for (int id : ids) T5::TblT5Device::instance()->insertDevice("alice", id);
    }
    // Sets the relay's answer to the information request 318 of one device. A delay below the
    // request time-out makes the answer late; one above it would make the device count as silent.
    bool replyState(int t5id, int state, int delayMs = 0) {
        QJsonObject rule{{"command", 318}, {"t5id", t5id}, {"reply", QJsonObject{{"state", state}}}};
        if (delayMs) rule.insert("delay_ms", delayMs);
        return peer.rule(rule);
    }
    // A set drops order and duplicates, so a test that cares about a device listed twice has to
    // check the list's size as well.
    static std::set<uint64_t> ids(const QVector<T5::T5DeviceInfo>& devices) {
        std::set<uint64_t> out;
        for (const auto& d : devices) out.insert(d.t5id);
        return out;
    }

    kvtest::TempDir dir;
    t5test::RelayPeer peer;
    t5test::FakeShell shell;
    QSqlDatabase db;
    std::unique_ptr<T5::T5BizService> service;
    // One entry for each signal received; freeForStart[i] is the flag that came with freeLists[i].
    std::vector<QVector<T5::T5DeviceInfo>> all, freeLists;
    std::vector<bool> freeForStart;
};

TEST_F(T5Service, LookupWithoutRegisteredDevicesSendsNothing) {
    startService();
    // Connecting has already produced packets, so the test compares with this count instead of
    // with zero.
    const size_t before = peer.packets().size();
    EXPECT_FALSE(service->getLocalT5Devices());
    EXPECT_FALSE(service->getLocalFreeT5Device(true));
    // Turning the loop until the marker push is back gives a wrongly sent request or a late signal
    // the time to show before the checks.
    ASSERT_TRUE(peer.settle(shell));
    EXPECT_EQ(peer.packets().size(), before);
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(freeLists.empty());
}

// Three devices, one silent: the list of the two others comes after the time-out.
TEST_F(T5Service, LookupListsTheDevicesThatAnswered) {
    // The time-out is fixed here because the 150 ms wait further down must end well before it.
    auto settings = t5test::fastSettings();
    settings.requestTimeoutMs = 300;
    startService(settings);
    registerDevices({101, 102, 103});
    ASSERT_TRUE(peer.rule({{"command", 318}, {"t5id", 102}, {"silent", true}}));
    ASSERT_TRUE(service->getLocalT5Devices());
    ASSERT_TRUE(peer.waitPackets(318, 3));
    // Asked newest registration first.
    EXPECT_EQ(peer.packets(318)[0].value("t5id").toInt(), 103);
    // 101 was registered first and is asked last, so the order of the requests is 103, 102, 101.
    EXPECT_EQ(peer.packets(318)[2].value("t5id").toInt(), 101);
    pumpFor(150);  // half the time-out
    EXPECT_TRUE(all.empty()) << "listed before the silent device timed out";
    ASSERT_TRUE(pump([&] { return all.size() == 1; }));
    EXPECT_EQ(ids(all[0]), std::set<uint64_t>({101, 103}));
    // The list keeps the newest device in front, as the requests did; the set above could not show
    // this.
    EXPECT_EQ(all[0][0].name, "device-103");
}

// States 0 to 4: only 1 and 2 are free; the meeting state learns all five.
TEST_F(T5Service, FreeLookupKeepsTheFreeDevicesAndTheStateLearnsAll) {
    startService();
    registerDevices({200, 201, 202, 203, 204});
    // Device 200 + i answers with state i, so 201 and 202 are the ones in states 1 and 2.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(replyState(200 + i, i));
    ASSERT_TRUE(service->getLocalFreeT5Device(true));
    ASSERT_TRUE(pump([&] { return freeLists.size() == 1; }));
    EXPECT_EQ(ids(freeLists[0]), std::set<uint64_t>({201, 202}));
    EXPECT_TRUE(freeForStart[0]);
    MeetingStator* stator = MeetingStator::instance();
    for (int i = 0; i < 5; ++i) {
        // Makes each device the current one in turn, because t5Info reports on that one alone.
        // 200, 203 and 204 were left out of the list, yet their states must have been stored too.
        stator->t5Control(200 + i);
        stator->t5Meeting(200 + i);
        EXPECT_EQ(stator->t5Info().t5id, uint64_t(200 + i));
        EXPECT_EQ(stator->t5Info().state, i);
    }
}

// The first request cannot be sent (no connection was ever opened): true, the meeting-end
// notice once, no list, no second request.
TEST_F(T5Service, LookupWhoseFirstRequestCannotBeSent) {
    // The registrations go straight into the table; startService is not called, so there are two
    // devices to ask but no connection to ask them through.
    registerDevices({301, 302});
    T5::T5BizService unconnected;
    unconnected.setShell(&shell);
    int lists = 0;
    QObject::connect(&unconnected, &T5::T5BizService::signal_localT5Device, [&] { ++lists; });
    t5test::DebugCapture capture;
    EXPECT_TRUE(unconnected.getLocalT5Devices());
    EXPECT_EQ(shell.meetingEnds, 1);
    EXPECT_EQ(lists, 0);
    int attempts = 0;
    // Counts the log lines of request attempts. With two devices registered, a single line shows
    // that the lookup gave up after the first failure instead of going on to the second device.
    for (const QString& line : capture.lines()) attempts += line.startsWith("request data length ==");
    EXPECT_EQ(attempts, 1);
}

// Two lookups at once, one answer held back: each reports its own answers.
TEST_F(T5Service, OverlappingLookupsKeepTheirOwnAnswers) {
    startService();
    registerDevices({401, 402, 403});
    ASSERT_TRUE(replyState(401, 1));
    // 150 ms is under the 400 ms time-out, so 402 still answers, but late enough for both lookups
    // to be waiting at once. Its state 3 keeps it out of the free list, while it belongs in the
    // full one.
    ASSERT_TRUE(replyState(402, 3, 150));
    ASSERT_TRUE(replyState(403, 2));
    ASSERT_TRUE(service->getLocalT5Devices());
    ASSERT_TRUE(service->getLocalFreeT5Device(false));
    ASSERT_TRUE(pump([&] { return all.size() == 1 && freeLists.size() == 1; }));
    // The wait above ends at the first list of each kind; settling and checking the sizes again
    // catches a second list sent by mistake.
    ASSERT_TRUE(peer.settle(shell));
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(freeLists.size(), 1u);
    EXPECT_EQ(ids(all[0]), std::set<uint64_t>({401, 402, 403}));
    // The size shows that no device was listed twice, for instance with an answer meant for the
    // other lookup.
    EXPECT_EQ(all[0].size(), 3);
    EXPECT_EQ(ids(freeLists[0]), std::set<uint64_t>({401, 403}));
    EXPECT_EQ(freeLists[0].size(), 2);
    EXPECT_FALSE(freeForStart[0]);
}

// addT5Device waits until a receiver of signal_deviceAdded emits signal_deviceAddedCheck,
// then asks the device's information, whatever the state answer was.
TEST_F(T5Service, AddingWaitsForTheCheckThenAsksTheInformation) {
    startService();
    const struct {
        const char* what;
        int status;
        bool ok, valid;
    } cases[] = {{"valid", 0, true, true}, {"state request failed", 1, false, false}};
    // The second round has the relay refuse the state request, so both flags of signal_deviceAdded
    // must be false, and still the check is awaited and the information asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(peer.rule({{"command", 326},
                               {"times", 1},
                               {"status", c.status},
                               {"reply", QJsonObject{{"valid", c.valid}}}}));
        // Both connected handlers write to locals of this round through references, which is why
        // they are disconnected at its end; left connected, they would write to dead variables in
        // the next round.
        struct {
            int added = 0;
            bool ok = false, valid = false;
            size_t infoRequestsAtAdded = 0;
            bool checked = false;
        } seen;
        std::vector<T5::T5DeviceInfo> infos;
        const size_t infoRequests = peer.packets(318).size();
        auto a = QObject::connect(service.get(), &T5::T5BizService::signal_deviceAdded,
                                  [&](uint64_t id, bool ok, bool valid) {
                                      ++seen.added;
                                      seen.ok = ok;
                                      // Folds the id into the flag, so a valid answer for a device
                                      // other than 7 fails the check on `valid`.
                                      seen.valid = valid && id == 7;
                                      // Taken while the signal is being handled: if it equals the
                                      // count from before the call, no information request went
                                      // out ahead of the check.
                                      seen.infoRequestsAtAdded = peer.packets(318).size();
                                      // The page checks the answer, then lets the adding go on.
                                      QTimer::singleShot(100, service.get(), [&] {
                                          seen.checked = true;
                                          emit service->signal_deviceAddedCheck();
                                      });
                                  });
        auto i = QObject::connect(service.get(), &T5::T5BizService::signal_deviceInfo,
                                  [&](bool ok, T5::T5DeviceInfo info) {
                                      if (ok) infos.push_back(info);
                                  });
        // The check is emitted by a 100 ms timer on this same thread, so the call can only return
        // with `checked` set if it turns the event loop while it waits.
        EXPECT_TRUE(service->addT5Device(7));
        EXPECT_TRUE(seen.checked) << "returned before the check";
        EXPECT_EQ(seen.added, 1);
        EXPECT_EQ(seen.ok, c.ok);
        EXPECT_EQ(seen.valid, c.valid);
        EXPECT_EQ(seen.infoRequestsAtAdded, infoRequests);
        ASSERT_TRUE(pump([&] { return infos.size() == 1; }));
        EXPECT_EQ(infos[0].t5id, 7u);
        EXPECT_EQ(peer.packets(318).back().value("t5id").toInt(), 7);
        QObject::disconnect(a);
        QObject::disconnect(i);
    }
}

// An id that the table's 32-bit form would change is refused before anything is sent.
TEST_F(T5Service, IdsBeyondThirtyTwoBitsAreRefused) {
    startService();
    const size_t before = peer.packets().size();
    // Cut to 32 bits, 2^32 + 5 would become 5, so adding or deleting it would act on the
    // registration of another device.
    EXPECT_FALSE(service->addT5Device((1ull << 32) + 5));
    EXPECT_FALSE(service->deleteDevice((1ull << 32) + 5));
    ASSERT_TRUE(peer.settle(shell));
    EXPECT_EQ(peer.packets().size(), before);
}

// Deleting touches only the table, for the signed-in user.
TEST_F(T5Service, DeletingRemovesTheUsersRegistration) {
    startService();
    registerDevices({501, 502});
    // Another user holds the same device, so a delete that looked only at the device id would take
    // this row as well.
    T5::TblT5Device::instance()->insertDevice("bob", 501);
    EXPECT_TRUE(service->deleteDevice(501));
    EXPECT_EQ(service->getLocalT5DevicesInDB(), QVector<int>({502}));
    EXPECT_TRUE(T5::TblT5Device::instance()->isExist("bob", 501));
}

// A rename's answer is dropped only while another device is controlled.
TEST_F(T5Service, RenameAnswerFollowsTheDeviceFilter) {
    startService();
    std::vector<std::pair<uint64_t, bool>> renamed;
    QObject::connect(service.get(), &T5::T5BizService::signal_deviceNameSeted, [&](uint64_t id, bool ok) {
        renamed.push_back({id, ok});
    });
    const struct {
        const char* what;
        uint64_t controlled;
        bool reported;
    } cases[] = {
        {"none controlled", 0, true}, {"this one controlled", 42, true}, {"another controlled", 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        renamed.clear();
        // Each round starts with no controlled device and then sets its own, so the filter of one
        // round does not leak into the next.
        MeetingStator::instance()->clear();
        if (c.controlled) MeetingStator::instance()->t5Control(c.controlled);
        const size_t renames = peer.packets(328).size();
        ASSERT_TRUE(service->setT5DeviceName(42, QString::fromUtf8("大厅")));
        ASSERT_TRUE(peer.waitPackets(328, renames + 1));
        // In the round that expects no signal, an empty list proves something only once the
        // relay's answer has been handled.
        ASSERT_TRUE(peer.settle(shell));
        EXPECT_EQ(peer.packets(328).back().value("body").toObject().value("t5id").toInt(), 42);
        ASSERT_EQ(renamed.size(), c.reported ? 1u : 0u);
        for (const auto& r : renamed) EXPECT_EQ(r, std::make_pair(uint64_t(42), true));
    }
}

// Starts the service for every test and records each control answer, in the order in which the
// signals arrive.
class T5Control : public T5Service {
protected:
    void SetUp() override {
        T5Service::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the service would be started on a half-built fixture.
        if (HasFatalFailure()) return;
        startService();
        QObject::connect(service.get(), &T5::T5BizService::signal_getT5Control,
                         [this](uint64_t id, bool ok, T5::Base::T5StateType state) {
                             controls.push_back({id, ok, int(state)});
                         });
    }
    struct Control {
        uint64_t id;
        bool ok;
        int state;
    };
    std::vector<Control> controls;
};

// Control of B while A is held: the request names A's ids as the previous control; after
// the answer B's ids are held and the meeting state controls B, not in a meeting.
TEST_F(T5Control, ControlOfAnotherDeviceNamesThePreviousControl) {
    // Each device gets its own session and server numbers, so the next request shows whose control
    // it names as the previous one.
    ASSERT_TRUE(peer.rule({{"command", 272}, {"t5id", 11}, {"session", 111}, {"server", 112}}));
    ASSERT_TRUE(peer.rule({{"command", 272}, {"t5id", 22}, {"session", 221}, {"server", 222}}));
    ASSERT_TRUE(service->getT5Control(11, false));
    ASSERT_TRUE(pump([&] { return controls.size() == 1; }));
    // Puts device 11 in a meeting first; otherwise the later check that 22 is not in a meeting
    // would hold even if the old meeting state were kept.
    ASSERT_TRUE(service->t5joinMeeting(11, 1, 100));
    ASSERT_TRUE(pump([] { return MeetingStator::instance()->isT5Meeting(); }));

    ASSERT_TRUE(service->getT5Control(22, false));
    ASSERT_TRUE(pump([&] { return controls.size() == 2; }));
    EXPECT_EQ(peer.packets(272)[1].value("body").toObject(),
              QJsonObject({{"t5id", 22}, {"pre_session", 111}, {"pre_server", 112}}));
    EXPECT_EQ(controls[1].id, 22u);
    EXPECT_TRUE(controls[1].ok);
    EXPECT_EQ(controls[1].state, 1);
    EXPECT_EQ(MeetingStator::instance()->t5id(), 22);
    EXPECT_TRUE(MeetingStator::instance()->isT5Control());
    EXPECT_FALSE(MeetingStator::instance()->isT5Meeting());

    // Dropping 22 does not forget its ids: the request for 33 still names 221 and 222 as the
    // previous control. The relay has no rule for 33, and only the request is looked at.
    ASSERT_TRUE(service->dropT5Control(22));
    ASSERT_TRUE(peer.waitPackets(274, 1));
    EXPECT_EQ(peer.packets(274)[0].value("body").toObject(), QJsonObject({{"t5id", 22}}));
    ASSERT_TRUE(service->getT5Control(33, false));
    ASSERT_TRUE(peer.waitPackets(272, 3));
    EXPECT_EQ(peer.packets(272)[2].value("body").toObject(),
              QJsonObject({{"t5id", 33}, {"pre_session", 221}, {"pre_server", 222}}));
}

// A refused control changes nothing and says so with the device's state.
TEST_F(T5Control, RefusedControlChangesNothing) {
    // A refusal still carries a reply body, and the state 3 in it must reach the signal although
    // the request failed.
    ASSERT_TRUE(peer.rule({{"command", 272}, {"status", 1}, {"reply", QJsonObject{{"state", 3}}}}));
    ASSERT_TRUE(service->getT5Control(11, false));
    ASSERT_TRUE(pump([&] { return controls.size() == 1; }));
    EXPECT_FALSE(controls[0].ok);
    EXPECT_EQ(controls[0].state, 3);
    EXPECT_EQ(MeetingStator::instance()->t5id(), 0);
}

// Control taken back only to make the device leave: a leave with meeting 0, a drop, and no
// control signal.
TEST_F(T5Control, ControlTakenBackToLeave) {
    ASSERT_TRUE(service->getT5Control(11, true));
    ASSERT_TRUE(peer.waitPackets(274, 1));
    // Requests from connecting come first in the log, so only the last three are compared, and in
    // order: control 272, leave 290, drop 274.
    const auto packets = peer.packets();
    std::vector<int> commands;
    for (const auto& p : packets) commands.push_back(p.value("command").toInt());
    EXPECT_EQ(std::vector<int>(commands.end() - 3, commands.end()), std::vector<int>({272, 290, 274}));
    EXPECT_EQ(peer.packets(290)[0].value("body").toObject(), QJsonObject({{"meetingid", 0}}));
    // The absence of a control signal is checked only after the answers have been handled.
    ASSERT_TRUE(peer.settle(shell));
    EXPECT_TRUE(controls.empty());
    EXPECT_EQ(MeetingStator::instance()->t5id(), 0);
}

// Device 11 is first controlled with success, then its join is refused. The signal must report the
// failure with the device's id, and the control gained before must be gone from the meeting state
// as well.
TEST_F(T5Control, FailedJoinClearsTheDevice) {
    std::vector<std::pair<bool, uint64_t>> joins;
    QObject::connect(service.get(), &T5::T5BizService::signal_t5joinMeeting, [&](bool ok, uint64_t id) {
        joins.push_back({ok, id});
    });
    ASSERT_TRUE(service->getT5Control(11, false));
    ASSERT_TRUE(pump([&] { return controls.size() == 1; }));
    // Set after control was obtained; the rule touches only the join request 288.
    ASSERT_TRUE(peer.rule({{"command", 288}, {"status", 1}}));
    ASSERT_TRUE(service->t5joinMeeting(11, 1234, 100));
    ASSERT_TRUE(pump([&] { return joins.size() == 1; }));
    EXPECT_EQ(joins[0], std::make_pair(false, uint64_t(11)));
    // The second argument of t5joinMeeting travels as userid and the third as meetingid.
    EXPECT_EQ(peer.packets(288)[0].value("body").toObject(),
              QJsonObject({{"userid", 1234}, {"meetingid", 100}}));
    EXPECT_EQ(MeetingStator::instance()->t5id(), 0);
    EXPECT_FALSE(MeetingStator::instance()->isT5Control());
}

// Leaving sends the leave and at once the drop; the answer clears the device. A leave that
// cannot be sent sends no drop either.
TEST_F(T5Control, ExitMeetingLeavesThenDrops) {
    std::vector<bool> exits;
    QObject::connect(service.get(), &T5::T5BizService::signal_t5exitMeeting,
                     [&](bool ok) { exits.push_back(ok); });
    ASSERT_TRUE(service->getT5Control(11, false));
    ASSERT_TRUE(pump([&] { return controls.size() == 1; }));
    ASSERT_TRUE(service->t5exitMeeting(11, 9));
    ASSERT_TRUE(peer.waitPackets(274, 1));
    EXPECT_EQ(peer.packets(290)[0].value("body").toObject(), QJsonObject({{"meetingid", 9}}));
    ASSERT_TRUE(pump([&] { return exits.size() == 1; }));
    EXPECT_TRUE(exits[0]);
    EXPECT_EQ(MeetingStator::instance()->t5id(), 0);

    t5test::DebugCapture capture;
    // The log is used here because nothing reaches the relay: the first line shows that the leave
    // was entered, and the missing setT5Id line that no drop was tried after it failed.
    EXPECT_FALSE(service->t5exitMeeting(T5::T5MicroService::kNoDevice, 9));
    EXPECT_TRUE(capture.has("call t5exitMeeting"));
    EXPECT_FALSE(capture.has("d->microservice.setT5Id:")) << "a drop was attempted";
    ASSERT_TRUE(peer.settle(shell));
    // Still the one leave and the one drop of the first half, so the failed call added no packet.
    EXPECT_EQ(peer.packets(290).size(), 1u);
    EXPECT_EQ(peer.packets(274).size(), 1u);
}

// Every filtered result, for the device that was asked, while that device, another one or
// none is controlled: dropped only for another one.
TEST_F(T5Control, SettingsResultsFollowTheDeviceFilter) {
    T5::T5BizService* s = service.get();
    int hits = 0;
    std::vector<int> volumes, audioTypes;
    std::vector<T5::T5DeviceInfoList> audioLists;
    // Takes any arguments, so one counter serves signals of different signatures where only the
    // number of deliveries matters.
    const auto count = [&](auto&&...) { ++hits; };
    QObject::connect(s, &T5::T5BizService::signal_openT5Camera, count);
    QObject::connect(s, &T5::T5BizService::signal_openT5Microphone, count);
    QObject::connect(s, &T5::T5BizService::signal_t5SyncMessage, count);
    QObject::connect(s, &T5::T5BizService::signal_t5SyncWindow, count);
    QObject::connect(s, &T5::T5BizService::signal_t5SwitchVideoLayout, count);
    QObject::connect(s, &T5::T5BizService::signal_t5SyncTimeZoon, count);
    QObject::connect(s, &T5::T5BizService::signal_setT5Resolution, count);
    QObject::connect(s, &T5::T5BizService::signal_setT5ZoomCamera, count);
    QObject::connect(s, &T5::T5BizService::signal_t5exitMeeting, count);
    QObject::connect(s, &T5::T5BizService::signal_testT5deviceAudio, [&](bool ok, T5::T5MediaType type) {
        ++hits;
        // Values are kept only from successful answers, so a failed request shows up below as a
        // missing entry.
        if (ok) audioTypes.push_back(int(type));
    });
    QObject::connect(s, &T5::T5BizService::signal_setT5audioDevice, [&](bool ok, T5::T5DeviceInfoList list) {
        ++hits;
        if (ok) audioLists.push_back(list);
    });
    QObject::connect(s, &T5::T5BizService::signal_setVolumn, [&](bool ok, int vol) {
        ++hits;
        if (ok) volumes.push_back(vol);
    });
    const uint64_t id = 11;
    // Pairs each call with the command number its request must carry. Some share one, such as
    // camera and microphone with 324, so requests are counted relative to the number already sent.
    const struct {
        const char* what;
        std::function<bool()> send;
        int command;
    } ops[] = {
        {"camera", [&] { return s->openT5Camera(id, true); }, 324},
        {"microphone", [&] { return s->openT5Microphone(id, false); }, 324},
        {"chat line", [&] { return s->t5SyncChatMesssage(id, 5, "hi", "Ann", "Bo"); }, 312},
        {"chat view", [&] { return s->t5SyncChatWindow(id, 5); }, 314},
        {"normal layout", [&] { return s->t5SwitchVideoNormalLayout(id); }, 308},
        {"tiled layout", [&] { return s->t5SwitchVideoTileLayout(id); }, 308},
        {"time zone", [&] { return s->t5SyncTimeZone("GMT+08:00", id); }, 334},
        {"resolution", [&] { return s->setT5Resolution(id, "1280,720"); }, 332},
        {"zoom", [&] { return s->setT5ZoomCamera(id, 150, 1, 2, 0, 0); }, 336},
        {"audio test", [&] { return s->testT5deviceAudio(id, T5::T5_MEDIA_TYPE_USB); }, 338},
        {"audio devices",
         [&] { return s->setT5audioDevice(id, T5::T5_MEDIA_TYPE_USB, T5::T5_MEDIA_TYPE_HDMI); }, 340},
        {"volume", [&] { return s->setVolumn(id, 35); }, 306},
        {"leave", [&] { return s->t5exitMeeting(id, 9); }, 290},
    };
    const struct {
        const char* what;
        uint64_t controlled;
        bool reported;
    } filters[] = {{"the same device", id, true}, {"another device", 5, false}, {"none", 0, true}};
    // Runs all 13 operations under each of the three filters. The request must name device 11
    // every time; only the reporting of its answer depends on the device being controlled.
    for (const auto& f : filters) {
        for (const auto& op : ops) {
            SCOPED_TRACE(std::string(f.what) + ", " + op.what);
            // Needed before each operation and not just each filter, since the leave at the end of
            // the list clears the controlled device when its answer is accepted.
            MeetingStator::instance()->clear();
            if (f.controlled) MeetingStator::instance()->t5Control(f.controlled);
            hits = 0;
            const size_t sent = peer.packets(op.command).size();
            ASSERT_TRUE(op.send());
            ASSERT_TRUE(peer.waitPackets(op.command, sent + 1));
            EXPECT_EQ(peer.packets(op.command).back().value("t5id").toInt(), int(id));
            // Without this, a count of 0 under the "another device" filter could just mean that
            // the answer had not arrived yet.
            ASSERT_TRUE(peer.settle(shell));
            EXPECT_EQ(hits, f.reported ? 1 : 0);
        }
    }
    // Two of the three filters let the answer through, hence two equal entries in each list.
    EXPECT_EQ(volumes, std::vector<int>({35, 35}));
    EXPECT_EQ(audioTypes, std::vector<int>({2, 2}));
    ASSERT_EQ(audioLists.size(), 2u);
    // The USB type asked for as input comes back as 2, the same number as in the audio test, and
    // the HDMI output as 1.
    EXPECT_EQ(audioLists[0].audioinput, 2);
    EXPECT_EQ(audioLists[0].audiooutput, 1);
    EXPECT_EQ(audioLists[0].sound, QVector<int>({0, 1}));
    // Camera and microphone share command 324 and differ in `type`, 1 and 0; these are the first
    // two requests, from the first filter round.
    EXPECT_EQ(peer.packets(324)[0].value("body").toObject(), QJsonObject({{"on", true}, {"type", 1}}));
    EXPECT_EQ(peer.packets(324)[1].value("body").toObject(), QJsonObject({{"on", false}, {"type", 0}}));
}

// The device-list answer is not filtered, and after a time-out it is empty.
TEST_F(T5Control, DeviceListAfterATimeOutIsEmpty) {
    std::vector<T5::T5DeviceInfoList> got;
    QObject::connect(service.get(), &T5::T5BizService::signal_getT5DeviceInfoList,
                     [&](T5::T5DeviceInfoList l) { got.push_back(l); });
    // Another device is under control, which would drop a filtered result; this one must arrive
    // all the same.
    MeetingStator::instance()->t5Control(5);
    ASSERT_TRUE(peer.rule({{"command", 342}, {"silent", true}}));
    ASSERT_TRUE(service->getT5DeviceInfoList());
    // No answer comes, so the signal is sent by the 400 ms time-out, well within pump's 5 s. The
    // receiver gets a list with nothing filled in instead of no signal at all.
    ASSERT_TRUE(pump([&] { return got.size() == 1; }));
    EXPECT_TRUE(got[0].sound.isEmpty());
    EXPECT_TRUE(got[0].microphone.isEmpty());
    EXPECT_EQ(got[0].audioinput, 0);
}

}  // namespace
