// The component and its module: registration, creation, Initialize, Login with its UDP
// listens and control session, the login outcome through the notify, Logout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "av/multiavmp/ComponentRig.h"
#include "av/multiavmp/MultiAVMPModule.h"
#include "av/multiavmp/MultiAVMPSettings.h"

namespace {

using mavtest::ComponentRig;

// The table's size field decides whether it is filled: 41 is refused with E_FAIL and leaves the
// zeroed entries null, while 40 is accepted and yields the four module functions.
TEST(MultiAVMPModuleTest, RegistrationTableAndEntries) {
    EXPECT_EQ(PMDll_WMultiAVMP(nullptr), E_POINTER);
    ComponentDll table{};
    table.size = 41;
    EXPECT_EQ(PMDll_WMultiAVMP(&table), E_FAIL);
    EXPECT_EQ(table.GetInfo, nullptr);
    table.size = 40;
    ASSERT_EQ(PMDll_WMultiAVMP(&table), S_OK);
    EXPECT_EQ(table.GetInfo, &WDllGetInfo_WMultiAVMP);
    EXPECT_EQ(table.GetComponentObject, &WDllGetComponentObject_WMultiAVMP);
    EXPECT_EQ(table.CanUnloadNow, &WDllCanUnloadNow_WMultiAVMP);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_WMultiAVMP);

    uint32_t version = 0, count = 0, flags = 9;
    EXPECT_EQ(WDllGetInfo_WMultiAVMP(&version, &count, &flags), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(flags, 0u);
    // Each output of the info call is optional, so a caller may pass null for what it does not
    // want.
    EXPECT_EQ(WDllGetInfo_WMultiAVMP(nullptr, nullptr, nullptr), S_OK);

    const ComponentTemplate* rows = nullptr;
    int32_t rowCount = 0;
    EXPECT_EQ(WDllGetComponentObject_WMultiAVMP(&rows, &rowCount), S_OK);
    ASSERT_EQ(rowCount, 1);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "MultiAVMP");
    EXPECT_EQ(*rows[0].clsid, CLSID_MultiAVMP);
    EXPECT_EQ(rows[0].category, nullptr);
}

TEST(MultiAVMPModuleTest, CreatesTheComponentByClassId) {
    mavtest::ManualTimers timers;
    mavtest::TestFactory factory(&timers);
    void* out = nullptr;
    ASSERT_EQ(WDllCreateComponent_WMultiAVMP(CLSID_MultiAVMP, IID_IMultiAVMP, nullptr, &factory, &out), S_OK);
    auto* av = static_cast<IMultiAVMP*>(out);
    // The component made above is still referenced here, and a live object must keep the module
    // from agreeing to unload. The check therefore has to stand before the Release below.
    EXPECT_NE(WDllCanUnloadNow_WMultiAVMP(), S_OK);
    MULTIAV_QOSSTATE state;
    // The non-zero fill proves that GetQosState writes the fields itself. The six losses are or-ed
    // together, so a single one left at 0x55 would make the sum differ from 0.
    std::memset(&state, 0x55, sizeof state);
    EXPECT_EQ(av->GetQosState(&state), S_OK);
    EXPECT_EQ(state.SendMaxLoss | state.SendMinLoss | state.SendAvgLoss | state.RecvMaxLoss | state.RecvMinLoss |
                  state.RecvAvgLoss,
              0);
    EXPECT_EQ(av->GetQosState(nullptr), E_POINTER);
    av->Release();

    const _GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(WDllCreateComponent_WMultiAVMP(other, IID_IMultiAVMP, nullptr, &factory, &out), E_FAIL);

    HRESULT hr = S_OK;
    // Without a place for the result the creation just returns null. With a missing factory it
    // also reports through hr, which starts as S_OK so that E_FAIL can only come from the call.
    EXPECT_EQ(WMultiAVMP::CMultiAVMP_Impl::CreateInstance(nullptr, &factory, nullptr), nullptr);
    EXPECT_EQ(WMultiAVMP::CMultiAVMP_Impl::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
}

TEST(MultiAVMPComponentTest, InitializeNeedsTheSessionManagerAndPassesQueryFailures) {
    ComponentRig rig;
    EXPECT_EQ(rig.av->Initialize(&rig.audio, &rig.renders, nullptr), E_POINTER);
    mavtest::PlainUnknown plain;
    // A device that is given must answer its interface query; the session manager is good here, so
    // the error comes from the audio argument.
    EXPECT_EQ(rig.av->Initialize(&plain, &rig.renders, &rig.sm), E_NOINTERFACE);
    EXPECT_EQ(rig.av->Initialize(nullptr, nullptr, &plain), E_NOINTERFACE);
    // From here on the factory answers the timer query with E_NOINTERFACE, and Initialize must
    // hand that code on unchanged although the session manager is fine.
    rig.factory.DropTimers();
    EXPECT_EQ(rig.av->Initialize(nullptr, nullptr, &rig.sm), E_NOINTERFACE);
    // The first rig's factory has lost its timers for good, so the good case needs a fresh rig. It
    // also shows that both devices may be null.
    mavtest::ComponentRig second;
    EXPECT_EQ(second.av->Initialize(nullptr, nullptr, &second.sm), S_OK);
}

TEST(MultiAVMPComponentTest, LoginWithoutNotifyOrLinkOpensNothing) {
    ComponentRig rig;
    ASSERT_EQ(rig.Initialize(), S_OK);
    EXPECT_EQ(rig.av->Login(mavtest::kMeeting, 1, 2, 3, ComponentRig::kLink, nullptr), E_POINTER);
    WBASE_NOTIFY n = rig.notify.Notify();
    EXPECT_EQ(rig.av->Login(mavtest::kMeeting, 1, 2, 3, nullptr, &n), E_POINTER);
    // The arguments are checked before any port is tried or session made, so a refused Login
    // leaves nothing to undo.
    EXPECT_TRUE(rig.sm.ListenCalls().empty());
    EXPECT_EQ(rig.sm.CreateCalls(), 0u);
}

// The audio listen takes the first free port from 10000 on, the video listen the first free
// one after it; the control session uses the whole link and no shared listen.
TEST(MultiAVMPComponentTest, LoginOpensTheListensAndTheControlSession) {
    // These settings are shared by the whole process: they are set before the login that reads
    // them and put back to their defaults right after it, so that later tests do not listen on
    // this address. The value is the loopback address with its first octet in the lowest byte.
    WMultiAVMP::MultiAVMPSettings settings;
    settings.udpListenIp = 0x0100007F;
    WMultiAVMP::SetMultiAVMPSettings(settings);
    ComponentRig rig;
    rig.sm.TakePort(10000);
    ASSERT_EQ(rig.Initialize(), S_OK);
    ASSERT_EQ(rig.Login(), S_OK);
    WMultiAVMP::SetMultiAVMPSettings(WMultiAVMP::MultiAVMPSettings{});
    const auto calls = rig.sm.ListenCalls();
    // Port 10000 is taken, so the audio search asks for 10000 and then 10001, and the video search
    // goes on at 10002: three calls for two open listens.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(0x0100007Fu, uint16_t(10000)));
    EXPECT_EQ(calls[1].second, 10001);
    EXPECT_EQ(calls[2].second, 10002);
    auto listens = rig.sm.Listens();
    // The map goes from listen id to port. An id the manager never gave out would read as port 0
    // here and fail the comparison.
    EXPECT_EQ(listens[rig.impl->GetAudioListenID()], 10001);
    EXPECT_EQ(listens[rig.impl->GetVideoListenID()], 10002);
    const auto control = rig.sm.Newest(SESSIONTYPE_CONTROL);
    EXPECT_EQ(control.link, ComponentRig::kLink);
    EXPECT_EQ(control.app, ComponentRig::kApp);
    EXPECT_EQ(control.listen, 0u);

    EXPECT_EQ(rig.av->Logout(), S_OK);
    // Logout has to give back both listens as well as the session, and the control session must be
    // closed exactly once.
    EXPECT_TRUE(rig.sm.Listens().empty());
    EXPECT_EQ(rig.sm.Closed(), std::vector<uint16_t>{control.id});
}

TEST(MultiAVMPComponentTest, NoControlSessionFailsTheLogin) {
    mavtest::ScopedAVNetLog log;
    ComponentRig rig;
    ASSERT_EQ(rig.Initialize(), S_OK);
    rig.sm.FailCreate(true);
    // With every port of the range refused, both searches run to their end. Both log lines are
    // expected, so one failed listen does not keep the other from being tried.
    for (uint16_t p = 10000; p <= 19999; ++p) rig.sm.TakePort(p);
    EXPECT_EQ(rig.Login(), E_FAIL);
    EXPECT_TRUE(log.log.has("Create Audio Udp Listen Port Failed.\n"));
    EXPECT_TRUE(log.log.has("Create Video Udp Listen Port Failed.\n"));
    // A login that fails at once reports through its return value alone; the notify is kept for
    // outcomes that arrive later.
    EXPECT_TRUE(rig.notify.Calls().empty());
}

// Created -> 8701; the reply's Result decides the notify value, delivered on the control
// session's thread with the core's message id.
TEST(MultiAVMPComponentTest, TheLoginOutcomeComesThroughTheNotify) {
    // Maps the Result of the server's reply to the value the notify must carry: 0 becomes 1 for
    // success, 3 becomes 0 for refusal.
    struct Case {
        const char* name;
        int result;
        uint64_t value;
    };
    for (const Case& c : {Case{"accepted", 0, 1}, Case{"refused", 3, 0}}) {
        ComponentRig rig;
        // LoggedIn returns only after the notify was recorded, so the checks below need no further
        // waiting.
        const uint16_t control = rig.LoggedIn(c.result);
        const auto texts = rig.sm.TextsOn(control);
        ASSERT_GE(texts.size(), 1u) << c.name;
        // The check code travels in decimal: the rig's 0x5EC2E7 is 6210279.
        EXPECT_EQ(texts[0], "<cmd id=\"8701\"><Guid val=\"" + std::string(mavtest::kMeetingText) +
                                "\" /><FrontUserID val=\"1001\" /><CheckCode val=\"6210279\" /></cmd>");
        const auto calls = rig.notify.Calls();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].msgId, mavtest::NotifyRecorder::kMsgId);
        EXPECT_EQ(calls[0].value, c.value) << c.name;
        // The notify must run on the thread the component owns for its control session, not on the
        // test's thread that raised the event.
        EXPECT_TRUE(pthread_equal(calls[0].thread, static_cast<WBASELIB::WThread*>(
                                                       static_cast<WMultiAVMP::CBaseSession*>(rig.impl))
                                                       ->GetThreadID()));
        // A refusal closes the control session, while an accepted login keeps it open.
        EXPECT_EQ(rig.impl->IsLoggedIn(), c.result == 0) << c.name;
        EXPECT_EQ(rig.sm.Session(control).closed, c.result != 0) << c.name;
        uint32_t mixer = 0;
        EXPECT_EQ(rig.av->GetMixerUserID(mixer), S_OK);
        // The mixer id 77 from the reply is kept in both cases, even when the login is refused.
        EXPECT_EQ(mixer, 77u);
    }
}

TEST(MultiAVMPComponentTest, FailedCreationNotifiesZeroAClosedSessionNothing) {
    ComponentRig rig;
    ASSERT_EQ(rig.Initialize(), S_OK);
    ASSERT_EQ(rig.Login(), S_OK);
    rig.sm.Raise(rig.Control(), SESSION_EVENT_CREATEFAILED);
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.notify.Calls().size() == 1; }));
    EXPECT_EQ(rig.notify.Calls()[0].value, 0u);
    // Read without another wait, so this relies on the session id being cleared before the notify
    // goes out.
    EXPECT_EQ(rig.impl->GetSessionID(), 0);

    ComponentRig closed;
    const uint16_t control = closed.LoggedIn(0);
    closed.sm.Raise(control, SESSION_EVENT_CLOSED);
    ASSERT_TRUE(kvtest::waitFor([&] { return closed.impl->GetSessionID() == 0; }));
    EXPECT_FALSE(closed.impl->IsLoggedIn());
    // The one call is the success recorded during LoggedIn. Losing an established session adds no
    // second outcome.
    EXPECT_EQ(closed.notify.Calls().size(), 1u);
}

TEST(MultiAVMPComponentTest, ByeClosesTheControlSession) {
    mavtest::ScopedAVNetLog log;
    ComponentRig rig;
    const uint16_t control = rig.LoggedIn(0);
    rig.sm.Data(control, "<cmd id=\"8709\"><Guid val=\"" + std::string(mavtest::kMeetingText) + "\"/></cmd>");
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.Session(control).closed; }));
    // Only the close is waited for, so this check and the next rely on the login flag being
    // dropped and the line being logged by the time the session is closed.
    EXPECT_FALSE(rig.impl->IsLoggedIn());
    EXPECT_TRUE(log.log.has("OnBye,sessionid = " + std::to_string(control) + ".\n"));
}

// The meeting's check codes go out on the wire but never into the log, whatever the log line.
TEST(MultiAVMPComponentTest, CheckCodesNeverReachTheLog) {
    mavtest::ScopedAVNetLog log;
    // Declared before the rig and so destroyed after it, since the component is given this
    // source's address.
    mavtest::FakeAudioSource audio;
    ComponentRig rig;
    ASSERT_EQ(rig.av->AddSource(1, 0, &audio), S_OK);
    const uint16_t control = rig.LoggedIn(0);
    ASSERT_EQ(rig.av->StartRecvMedia(2002, 1, 0, 5), S_OK);
    // Each of the two commands brings a channel with its own check code, 17 for sending and 18 for
    // receiving, and each makes the component open one media session.
    rig.sm.Data(control, "<cmd id=\"8705\"><MediaType val=\"1\"/><MediaID val=\"0\"/><Send val=\"1\"/>"
                         "<ChannelID val=\"17\"/><ChannelCheckCode val=\"987654321\"/></cmd>");
    rig.sm.Data(control, "<cmd id=\"8704\"><MediaType val=\"1\"/><MediaID val=\"0\"/><Recv val=\"1\"/>"
                         "<SrcUserID val=\"2002\"/><ChannelID val=\"18\"/><ChannelCheckCode val=\"123454321\"/></cmd>");
    ASSERT_TRUE(kvtest::waitFor([&] { return rig.sm.SessionCount(SESSIONTYPE_MEDIA) == 2; }));
    // Sessions returns a copy, so raising events inside the loop does not happen under the
    // manager's lock.
    for (const auto& s : rig.sm.Sessions())
        if (s.type == SESSIONTYPE_MEDIA) rig.sm.Created(s.id);
    ASSERT_TRUE(kvtest::waitFor([&] {
        size_t logins = 0;
        // Media logins are told by a first byte of 1 or 2; control commands start with '<' and are
        // not counted. Waiting for both makes sure the codes were really used before the log is
        // searched.
        for (const auto& s : rig.sm.SentAll()) logins += !s.bytes.empty() && (s.bytes[0] == 1 || s.bytes[0] == 2);
        return logins == 2;
    }));
    rig.av->Logout();
    // An empty log would let the search below pass without testing anything.
    ASSERT_FALSE(log.log.lines().empty());
    // Every code is looked for in decimal and in hexadecimal, for example 987654321 and 3ade68b1,
    // so a line that prints it in either base is caught.
    for (const char* secret : {"6210279", "5ec2e7", "5EC2E7", "987654321", "3ade68b1", "123454321", "75bc371"})
        for (const std::string& line : log.log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
