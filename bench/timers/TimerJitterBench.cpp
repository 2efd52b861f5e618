// Jitter of the framework timers on the real clock: for 100 ms timers (level 0, ticks of
// 100 ms) each firing is compared with its due time (the previous firing plus the interval);
// a 1000 ms timer shows level 1. The histogram counts firings per bucket of lateness.
// Baseline, in the same run: a thread that sleeps until each 100 ms deadline with
// std::this_thread::sleep_until; the ratios compare the p50 and p99 lateness.
#include "keystone/framework/TimerAllocator.h"

#include <benchmark/benchmark.h>

#include "../support/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimers = 8;
constexpr uint32_t kIntervalMs = 100;
constexpr auto kRun = std::chrono::seconds(3);

struct Track {
    std::mutex lock;
    uint32_t interval = kIntervalMs;
    bool fired = false;
    Clock::time_point last;
    std::vector<double> latenessMs;  // fired minus due; negative when early within tolerance
};

int onTimer(uint32_t, uint64_t user) {
    auto* t = reinterpret_cast<Track*>(user);
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(t->lock);
    if (t->fired)
        t->latenessMs.push_back(std::chrono::duration<double, std::milli>(now - t->last).count() -
                                t->interval);
    t->fired = true;
    t->last = now;
    return 0;
}

void histogram(benchmark::State& state, const std::string& prefix, const std::vector<double>& v) {
    // Buckets in ms: <-10, -10..0, 0..1, 1..2, 2..5, 5..10, 10..20, >=20.
    const double edges[] = {-10, 0, 1, 2, 5, 10, 20};
    const char* names[] = {"lt-10", "-10_0", "0_1", "1_2", "2_5", "5_10", "10_20", "ge20"};
    int counts[8] = {};
    for (double x : v) counts[std::upper_bound(std::begin(edges), std::end(edges), x) - std::begin(edges)]++;
    for (int i = 0; i < 8; ++i) state.counters[prefix + names[i]] = counts[i];
}

void BM_TimerJitter(benchmark::State& state) {
    std::vector<double> timerLate, level1Late, baseLate;
    for (auto _ : state) {
        CTimerAllocator timers(nullptr);
        timers.StartTimer(0);
        std::vector<Track> tracks(kTimers + 1);
        tracks[kTimers].interval = 1000;
        for (auto& t : tracks) {
            WBASE_NOTIFY n{};
            n.mode = WBASELIB::kNotifyFunction;
            n.target = reinterpret_cast<uint64_t>(&onTimer);
            n.user = reinterpret_cast<uint64_t>(&t);
            timers.AddTimer(t.interval, &n);
        }
        // The baseline runs at the same time, as a second periodic thread would.
        std::vector<double> base;
        std::thread sleeper([&] {
            auto due = Clock::now() + std::chrono::milliseconds(kIntervalMs);
            const auto end = Clock::now() + kRun;
            while (due < end) {
                std::this_thread::sleep_until(due);
                base.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
                due += std::chrono::milliseconds(kIntervalMs);
            }
        });
        sleeper.join();
        timers.StopTimer();
        for (int i = 0; i < kTimers; ++i)
            timerLate.insert(timerLate.end(), tracks[size_t(i)].latenessMs.begin(),
                             tracks[size_t(i)].latenessMs.end());
        level1Late.insert(level1Late.end(), tracks[kTimers].latenessMs.begin(),
                          tracks[kTimers].latenessMs.end());
        baseLate.insert(baseLate.end(), base.begin(), base.end());
    }
    histogram(state, "timer_ms_", timerLate);
    histogram(state, "sleep_ms_", baseLate);
    const auto t = kvbench::reportPercentiles(state, "timer", timerLate, "ms");
    state.counters["level1_p50_ms"] = kvbench::percentile(level1Late, 0.5);
    const auto b = kvbench::reportPercentiles(state, "sleep", baseLate, "ms");
    state.counters["ratio_p50"] = kvbench::ratioOrZero(t.p50, b.p50);
    state.counters["ratio_p99"] = kvbench::ratioOrZero(t.p99, b.p99);
}

}  // namespace

BENCHMARK(BM_TimerJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
