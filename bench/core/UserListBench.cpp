// GetUserList with sorting, as the meeting window calls it on every refresh, for 1000 and
// 5000 participants. The baseline, measured in the same run, copies the same records into a
// vector without filtering or sorting: the ratio is the cost of the order on top of the copy.
#include "core/records/UserManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr uint32_t kLocal = 17;

void Fill(CUserManager& users, int count) {
    std::mt19937 rng(7);
    users.SetLocalUserID(kLocal);
    for (int i = 1; i <= count; ++i) {
        RoomUserInfo u;
        u.UserID = static_cast<uint32_t>(i);
        u.Offline = rng() % 10 == 0;
        u.SeatList = rng() % 4 == 0 ? rng() % 200 : 0;
        u.UserLevel = static_cast<uint8_t>(rng() % 3);
        u.Right = static_cast<uint8_t>(rng() % 8 == 0 ? 3 : 0);
        u.DisplayName = L"Participant " + std::to_wstring(rng() % 100000);
        u.Name = L"user" + std::to_wstring(i);
        u.EMail = u.Name + L"@example.org";
        VideoChannel c;
        c.ID = 0;
        c.Name = L"camera";
        u.VideoChannels.AddChannel(c);
        users.AddUser(u);
    }
}

void BM_GetUserListSorted(benchmark::State& state) {
    CUserManager users;
    Fill(users, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<RoomUserInfo> out;
        users.GetUserList(out, IUserManager::kWithLocal);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("ms per call");
}

// Sorted list and the plain copy of the same records in each iteration, reported as a ratio.
void BM_SortedToCopyRatio(benchmark::State& state) {
    CUserManager users;
    Fill(users, static_cast<int>(state.range(0)));
    const uint32_t count = users.GetUserCount();
    double sortedNs = 0, copyNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<RoomUserInfo> sorted;
        users.GetUserList(sorted, IUserManager::kWithLocal);
        benchmark::DoNotOptimize(sorted.data());
        auto t1 = std::chrono::steady_clock::now();
        std::vector<RoomUserInfo> copied;
        copied.reserve(count);
        RoomUserInfo u;
        for (uint32_t id = 1; id <= count; ++id) {
            users.GetUser(id, u);
            copied.push_back(u);
        }
        benchmark::DoNotOptimize(copied.data());
        auto t2 = std::chrono::steady_clock::now();
        sortedNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["sorted_ms"] = sortedNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copyNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = copyNs > 0 ? sortedNs / copyNs : 0;
}

}  // namespace

BENCHMARK(BM_GetUserListSorted)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedToCopyRatio)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
