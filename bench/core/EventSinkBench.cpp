// Reports from component threads to the Qt main thread through the event sink: latency from a
// producer's report to the main-thread callback (p50, p99; one report in flight at a time),
// throughput with 8 producers reporting at once, and the heap allocations each report costs
// once the node pool has grown (goal 0).
// The baseline, measured in the same iterations, is the plain hand-off: one heap node per
// report carried by MsgToUIThread and freed by the handler, as a sink without its pool and its
// shared wake-up would do.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/container/ConfEventSink.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "platform/qt/QtMainThreadPost.h"

#include "../support/AllocationCounter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPings = 2000;
constexpr int kProducers = 8;
constexpr int kFloodPerProducer = 20000;

uint64_t nowNs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Main thread: keeps the latency of each report (its wParam is the sending time).
struct Receiver {
    std::vector<double> latenciesUs;
    std::atomic<int> received{0};
    bool measure = false;
    void take(uint64_t sentNs) {
        if (measure) latenciesUs.push_back(double(nowNs() - sentNs) / 1000.0);
        received.fetch_add(1, std::memory_order_release);
    }
};

// How a producer reports; the receiver hears it on the main thread.
class Path {
public:
    virtual ~Path() = default;
    virtual void report(uint64_t sentNs) = 0;
};

class SinkPath : public Path, private IConfEventCallback {
public:
    explicit SinkPath(Receiver& r) : receiver_(r) {
        sink_.SetEventCallback(this);
        sink_.GetCMNotify(notify_);
    }
    void report(uint64_t sentNs) override { WBASELIB::DeliverNotify(notify_, sentNs, 0); }

private:
    void OnCMNotify(uint64_t wParam, int64_t) override { receiver_.take(wParam); }
    Receiver& receiver_;
    CConfEventSink sink_;
    WBASE_NOTIFY notify_{};
};

class PlainPath : public Path, private MsgHandler {
public:
    explicit PlainPath(Receiver& r) : receiver_(r), bridge_(this) {}
    void report(uint64_t sentNs) override {
        bridge_.sendMsgToMainThread(new HandlerMsg{210, sentNs, 0, 0, nullptr});
    }

private:
    void handleMsg(void* message) override {
        auto* node = static_cast<HandlerMsg*>(message);
        receiver_.take(node->wParam);
        delete node;
    }
    Receiver& receiver_;
    MsgToUIThread bridge_;
};

bool spinUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() >= end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct PingResult {
    std::vector<double> latenciesUs;
    double allocsPerReport = 0;
};

// One report in flight: the producer sends the next only after the main thread had the last.
PingResult ping(bool sink) {
    Receiver receiver;
    std::unique_ptr<Path> path =
        sink ? std::unique_ptr<Path>(new SinkPath(receiver)) : std::unique_ptr<Path>(new PlainPath(receiver));
    receiver.latenciesUs.reserve(kPings);
    std::atomic<bool> go{false};
    std::atomic<uint64_t> allocations{0};
    std::thread producer([&] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        // A first round grows the pool; the second is measured.
        for (int round = 0; round < 2; ++round) {
            const int base = round * kPings;
            const uint64_t a0 = kvbench::allocationCount();
            for (int i = 0; i < kPings; ++i) {
                path->report(nowNs());
                while (receiver.received.load(std::memory_order_acquire) <= base + i && Clock::now() < giveUp)
                    std::this_thread::yield();
            }
            if (round == 1) allocations = kvbench::allocationCount() - a0;
        }
    });
    receiver.measure = false;
    go = true;
    spinUntil([&] {
        receiver.measure = receiver.received.load(std::memory_order_acquire) >= kPings;
        return receiver.received.load(std::memory_order_acquire) >= 2 * kPings;
    });
    producer.join();
    return {receiver.latenciesUs, double(allocations.load()) / kPings};
}

struct FloodResult {
    double reportsPerSecond = 0;
    double allocsPerReport = 0;
};

// Eight producers at once, twice: the second flood runs on the grown pool and is measured.
FloodResult flood(bool sink) {
    Receiver receiver;
    std::unique_ptr<Path> path =
        sink ? std::unique_ptr<Path>(new SinkPath(receiver)) : std::unique_ptr<Path>(new PlainPath(receiver));
    FloodResult result;
    for (int round = 0; round < 2; ++round) {
        const int target = (round + 1) * kProducers * kFloodPerProducer;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&] {
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
                for (int i = 0; i < kFloodPerProducer; ++i) path->report(0);
            });
        }
        while (ready.load() < kProducers) std::this_thread::yield();
        const uint64_t a0 = kvbench::allocationCount();
        const auto t0 = Clock::now();
        go = true;
        spinUntil([&] { return receiver.received.load(std::memory_order_acquire) >= target; });
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const uint64_t allocations = kvbench::allocationCount() - a0;
        for (auto& t : producers) t.join();
        result.reportsPerSecond = double(kProducers * kFloodPerProducer) / seconds;
        result.allocsPerReport = double(allocations) / double(kProducers * kFloodPerProducer);
    }
    return result;
}

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_core_eventsink";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

void BM_EventSinkLatency(benchmark::State& state) {
    app();
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    std::vector<double> sink, plain;
    double sinkAllocs = 0, plainAllocs = 0;
    for (auto _ : state) {
        PingResult a = ping(true);
        PingResult b = ping(false);
        sink.insert(sink.end(), a.latenciesUs.begin(), a.latenciesUs.end());
        plain.insert(plain.end(), b.latenciesUs.begin(), b.latenciesUs.end());
        sinkAllocs = a.allocsPerReport;
        plainAllocs = b.allocsPerReport;
    }
    platform::setMainThreadPost(nullptr);
    const double sp50 = percentile(sink, 0.5), sp99 = percentile(sink, 0.99);
    const double pp50 = percentile(plain, 0.5), pp99 = percentile(plain, 0.99);
    state.counters["sink_p50_us"] = sp50;
    state.counters["sink_p99_us"] = sp99;
    state.counters["plain_p50_us"] = pp50;
    state.counters["plain_p99_us"] = pp99;
    state.counters["ratio_p50"] = pp50 > 0 ? sp50 / pp50 : 0;
    state.counters["ratio_p99"] = pp99 > 0 ? sp99 / pp99 : 0;
    state.counters["sink_allocs_per_report"] = sinkAllocs;
    state.counters["plain_allocs_per_report"] = plainAllocs;
}

void BM_EventSinkThroughput8(benchmark::State& state) {
    app();
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    FloodResult sink, plain;
    for (auto _ : state) {
        sink = flood(true);
        plain = flood(false);
    }
    platform::setMainThreadPost(nullptr);
    state.counters["sink_reports_per_s"] = sink.reportsPerSecond;
    state.counters["plain_reports_per_s"] = plain.reportsPerSecond;
    state.counters["ratio"] = plain.reportsPerSecond > 0 ? sink.reportsPerSecond / plain.reportsPerSecond : 0;
    state.counters["sink_allocs_per_report"] = sink.allocsPerReport;
    state.counters["plain_allocs_per_report"] = plain.allocsPerReport;
}

}  // namespace

BENCHMARK(BM_EventSinkLatency)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventSinkThroughput8)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
