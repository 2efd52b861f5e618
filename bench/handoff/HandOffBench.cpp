// Latency of one message from a worker thread to a handler on the Qt main thread, through
// MsgToUIThread, while the main loop sleeps waiting for events. Baseline, in the same run:
// the same ping-pong through a std::mutex + std::condition_variable queue that the main
// thread waits on. Reported as p50 and p99 in microseconds and as ratios to the baseline.
#include "keystone/baselib/MsgToUIThread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "platform/qt/QtMainThreadPost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 2000;

struct Sample {
    Clock::time_point sent;
};

// Receives on the main thread and records how long each message took.
struct LatencyHandler : MsgHandler {
    void handleMsg(void* m) override {
        const auto now = Clock::now();
        latenciesUs.push_back(
            std::chrono::duration<double, std::micro>(now - static_cast<Sample*>(m)->sent).count());
        received.fetch_add(1, std::memory_order_release);
    }
    std::vector<double> latenciesUs;
    std::atomic<int> received{0};
};

// Worker: sends one message, waits until the main thread has it, then sends the next.
std::vector<double> qtRun() {
    LatencyHandler handler;
    handler.latenciesUs.reserve(kMessages);
    MsgToUIThread bridge(&handler);
    std::vector<Sample> samples(kMessages);
    std::thread worker([&] {
        for (int i = 0; i < kMessages; ++i) {
            samples[size_t(i)].sent = Clock::now();
            bridge.sendMsgToMainThread(&samples[size_t(i)]);
            while (handler.received.load(std::memory_order_acquire) <= i) std::this_thread::yield();
        }
    });
    while (handler.received.load(std::memory_order_acquire) < kMessages)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    worker.join();
    return handler.latenciesUs;
}

std::vector<double> condvarRun() {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<Sample*> queue;
    std::atomic<int> received{0};
    std::vector<Sample> samples(kMessages);
    std::vector<double> latencies;
    latencies.reserve(kMessages);
    std::thread worker([&] {
        for (int i = 0; i < kMessages; ++i) {
            samples[size_t(i)].sent = Clock::now();
            {
                std::lock_guard<std::mutex> g(lock);
                queue.push_back(&samples[size_t(i)]);
            }
            cv.notify_one();
            while (received.load(std::memory_order_acquire) <= i) std::this_thread::yield();
        }
    });
    for (int n = 0; n < kMessages; ++n) {
        Sample* s;
        {
            std::unique_lock<std::mutex> g(lock);
            cv.wait(g, [&] { return !queue.empty(); });
            s = queue.front();
            queue.pop_front();
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s->sent).count());
        received.fetch_add(1, std::memory_order_release);
    }
    worker.join();
    return latencies;
}

void BM_HandOffLatency(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_handoff";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    std::vector<double> qt, base;
    for (auto _ : state) {
        auto a = qtRun();
        auto b = condvarRun();
        qt.insert(qt.end(), a.begin(), a.end());
        base.insert(base.end(), b.begin(), b.end());
    }
    platform::setMainThreadPost(nullptr);
    const auto q = kvbench::reportPercentiles(state, "qt", qt, "us");
    const auto b = kvbench::reportPercentiles(state, "condvar", base, "us");
    state.counters["ratio_p50"] = kvbench::ratioOrZero(q.p50, b.p50);
    state.counters["ratio_p99"] = kvbench::ratioOrZero(q.p99, b.p99);
}

}  // namespace

BENCHMARK(BM_HandOffLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
