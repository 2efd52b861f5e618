// Main-thread time of the running meeting for the two bursts a large meeting brings:
//   enter: 500 participants entering (half of them speaking, so half start receiving audio),
//          as the handler gets them and as five 6602 notices of 100 users each through the
//          event sink and message processor (a list of 500 does not fit one message);
//   state: a burst of 10000 audio-state changes over those 500 participants, as handler calls
//          and as 6609 notices through the sink and processor.
// Baselines, measured in the same iterations: the same records put straight into a
// CUserManager (AddUser; GetUser and ModifyUser for a state change) and a plain std::map
// update of the same values. "ratio" is the action's handler over the user-manager baseline,
// "path_ratio" the whole main-thread path over it, "map_ratio" the handler over the std::map.
// The meeting window is left out (no notify target): its cost is the window's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/NullConfDataContainer.h"
#include "core/actions/ConfMainAction.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "core/records/UserManager.h"

#include "../support/AllocationCounter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLocal = 1;
constexpr uint16_t kSession = 2;
constexpr int kUsers = 500;
constexpr int kUsersPerNotice = 100;
constexpr int kStateChanges = 10000;

double Ns(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// The container the action needs: the real participant list, configuration and message
// processor; receive requests are only counted.
class BenchContainer : public kvtest::NullConfDataContainer {
public:
    explicit BenchContainer(ISessionManager2* sessions) : sessions_(sessions) { writer.Init(sessions); }
    CConfConfig config;
    CConfMsgProcessor writer;
    CUserManager users;
    RoomInfo room;
    kvtest::CallLog log;
    kvtest::FakeMultiAVMP media{log, "AVMP"};
    uint64_t starts = 0, stops = 0;

    ISessionManager2* GetSessionManager() override { return sessions_; }
    IConfConfig* GetConfConfig() override { return &config; }
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    IUserManager* GetUserManager() override { return &users; }
    RoomInfo& GetCurrentRoom() override { return room; }
    IMultiAVMP* GetMultiAVMP() override { return &media; }
    void StartRecvUserAudio(uint32_t) override { ++starts; }
    void StopRecvUserAudio(uint32_t) override { ++stops; }

private:
    ISessionManager2* sessions_;
};

RoomUserInfo LocalUser() {
    RoomUserInfo local;
    local.UserID = kLocal;
    local.DisplayName = L"Me";
    return local;
}

void ResetList(CUserManager& users) {
    users.Clear();
    users.SetLocalUserID(kLocal);
    RoomUserInfo local = LocalUser();
    users.AddUser(local);
}

// The records of the enter notices, as the reader makes them, and the notices' text.
std::vector<RoomUserInfo> Participants() {
    std::vector<RoomUserInfo> out;
    for (int i = 0; i < kUsers; ++i) {
        RoomUserInfo u;
        u.UserID = uint32_t(100 + i);
        u.Right = 1;
        u.Name = L"user" + std::to_wstring(i);
        u.DisplayName = L"First" + std::to_wstring(i) + L"/Last";
        u.EMail = u.Name + L"@example.org";
        u.TerminalType = 1;
        u.EnableChat = 1;
        u.Audio.ID = 1;
        u.Audio.Name = L"Mic";
        u.Audio.Present = 1;
        u.Audio.State = i % 2 ? 2 : 0;
        out.push_back(u);
    }
    return out;
}

std::string EnterNotice(int first, int count) {
    std::string xml = "<cmd id=\"6602\">";
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        xml += "<User><UserID val=\"" + std::to_string(100 + i) +
               "\" /><Right val=\"1\" /><UserLevel val=\"0\" /><Name val=\"user" + n +
               "\" /><DisplayName val=\"First" + n + "/Last\" /><EMail val=\"user" + n +
               "@example.org\" /><DataState val=\"0\" /><VNCState val=\"0\" /><Audio><ID val=\"1\" /><Name "
               "val=\"Mic\" /><State val=\"" +
               (i % 2 ? "2" : "0") + "\" /></Audio></User>";
    }
    return xml + "</cmd>";
}

struct Change {
    uint32_t user;
    uint8_t state;
};

std::vector<Change> Burst() {
    std::vector<Change> out;
    uint32_t x = 12345;
    for (int i = 0; i < kStateChanges; ++i) {
        x = x * 1103515245u + 12345u;
        out.push_back({uint32_t(100 + (x >> 8) % kUsers), uint8_t((x >> 20) % 2 ? 2 : 0)});
    }
    return out;
}

std::string StateNotice(const Change& c) {
    return "<cmd id=\"6609\"><UserID val=\"" + std::to_string(c.user) +
           "\" /><Audio><ID val=\"1\" /><State val=\"" + std::to_string(int(c.state)) + "\" /></Audio></cmd>";
}

struct Meeting {
    kvtest::CallLog log;
    kvtest::FakeSessionManager sessions{log};
    BenchContainer container{&sessions};
    CConfEventSink sink;
    CConfMainAction action;

    Meeting() {
        sink.SetContainer(&container);
        action.SetContainer(&container);
        action.SetConfEventSink(&sink);
        sink.SetEventCallback(&action);
        ResetList(container.users);
    }
    // One notice through the sink and the processor, as a session delivers it.
    void Deliver(const std::string& payload) {
        sessions.queue(kSession, SESSION_EVENT_DATA, payload);
        sink.OnMessage(CONF_MSG_SESSION, 0, kSession);
    }
};

// Milliseconds per iteration of the action's handlers, the whole path through the event sink
// and processor, the participant list alone and a plain map, with the ratios between them.
void ReportTimes(benchmark::State& state, double actionNs, double pathNs, double baseNs, double mapNs) {
    const double n = double(state.iterations());
    state.counters["action_ms"] = actionNs / n / 1e6;
    state.counters["path_ms"] = pathNs / n / 1e6;
    state.counters["baseline_ms"] = baseNs / n / 1e6;
    state.counters["map_ms"] = mapNs / n / 1e6;
    state.counters["ratio"] = baseNs > 0 ? actionNs / baseNs : 0;
    state.counters["path_ratio"] = baseNs > 0 ? pathNs / baseNs : 0;
    state.counters["map_ratio"] = mapNs > 0 ? actionNs / mapNs : 0;
}

void BM_UsersEnter(benchmark::State& state) {
    Meeting meeting;
    const std::vector<RoomUserInfo> participants = Participants();
    std::vector<std::string> notices;
    for (int first = 0; first < kUsers; first += kUsersPerNotice)
        notices.push_back(std::string(1, '\0') + EnterNotice(first, kUsersPerNotice));
    CUserManager baseline;
    std::map<uint32_t, RoomUserInfo> plain;
    double actionNs = 0, pathNs = 0, baseNs = 0, mapNs = 0;
    uint64_t actionAllocs = 0;
    for (auto _ : state) {
        ResetList(meeting.container.users);
        ResetList(baseline);
        plain.clear();
        std::vector<RoomUserInfo> entries = participants;

        const uint64_t a0 = kvbench::allocationCount();
        const auto t0 = Clock::now();
        meeting.action.OnUserEnter(entries);
        const auto t1 = Clock::now();
        actionAllocs += kvbench::allocationCount() - a0;

        ResetList(meeting.container.users);
        const auto t2 = Clock::now();
        for (const std::string& n : notices) meeting.Deliver(n);
        const auto t3 = Clock::now();

        for (const RoomUserInfo& u : participants) {
            RoomUserInfo copy = u;
            baseline.AddUser(copy);
        }
        const auto t4 = Clock::now();
        for (const RoomUserInfo& u : participants) plain[u.UserID] = u;
        const auto t5 = Clock::now();
        benchmark::DoNotOptimize(plain.size());

        actionNs += Ns(t0, t1);
        pathNs += Ns(t2, t3);
        baseNs += Ns(t3, t4);
        mapNs += Ns(t4, t5);
    }
    if (meeting.container.users.GetUserCount() != kUsers + 1) state.SkipWithError("not every user was added");
    ReportTimes(state, actionNs, pathNs, baseNs, mapNs);
    state.counters["allocs_per_user"] = double(actionAllocs) / double(state.iterations()) / kUsers;
}

void BM_StateBurst(benchmark::State& state) {
    Meeting meeting;
    std::vector<RoomUserInfo> entries = Participants();
    meeting.action.OnUserEnter(entries);
    CUserManager baseline;
    ResetList(baseline);
    std::map<uint32_t, uint8_t> plain;
    for (RoomUserInfo u : Participants()) {
        plain[u.UserID] = u.Audio.State;
        baseline.AddUser(u);
    }
    const std::vector<Change> burst = Burst();
    std::vector<std::string> notices;
    for (const Change& c : burst) notices.push_back(std::string(1, '\0') + StateNotice(c));
    double actionNs = 0, pathNs = 0, baseNs = 0, mapNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Change& c : burst) meeting.action.OnUserAudioState(c.user, 1, c.state);
        const auto t1 = Clock::now();
        for (const std::string& n : notices) meeting.Deliver(n);
        const auto t2 = Clock::now();
        RoomUserInfo u;
        for (const Change& c : burst) {
            if (!baseline.GetUser(c.user, u)) continue;
            u.Audio.State = c.state;
            baseline.ModifyUser(c.user, u);
        }
        const auto t3 = Clock::now();
        for (const Change& c : burst) plain[c.user] = c.state;
        const auto t4 = Clock::now();
        benchmark::DoNotOptimize(plain.size());

        actionNs += Ns(t0, t1);
        pathNs += Ns(t1, t2);
        baseNs += Ns(t2, t3);
        mapNs += Ns(t3, t4);
    }
    if (meeting.container.starts == 0 || meeting.container.stops == 0)
        state.SkipWithError("the burst never changed what is received");
    ReportTimes(state, actionNs, pathNs, baseNs, mapNs);
}

}  // namespace

BENCHMARK(BM_UsersEnter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateBurst)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
