// Post-to-receive latency and throughput of a WThread queue, against a plain
// std::mutex + std::condition_variable queue of the same capacity measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "keystone/baselib/WThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Post and receive times come from the same steady clock, so a value taken on a producer thread
// can be subtracted on the consumer thread.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Messages of one throughput batch.
constexpr int kBatch = 20000;
// Round trips per producer in one latency sample.
constexpr int kPings = 2000;
// Sizes Sink::acked, which is indexed by producer number, so an Arg passed to the benchmarks below
// must not exceed it.
constexpr int kMaxProducers = 4;

// What a consumer does with each message: wParam carries the post time, lParam the producer.
struct Sink {
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> acked[kMaxProducers] = {};
    std::vector<int64_t> latencies;  // consumer thread only, read after a batch

    // Runs on the consumer thread. The latency is pushed before the release increments, so a
    // thread that reads the new count with acquire also sees the vector entry behind it.
    void Take(uint64_t postedNs, int64_t producer) {
        latencies.push_back(nowNs() - int64_t(postedNs));
        acked[producer].fetch_add(1, std::memory_order_release);
        received.fetch_add(1, std::memory_order_release);
    }
    // Needs an idle consumer, since clearing the vector while Take pushes to it would be a data
    // race. clear() keeps the capacity, so later batches of the same size need no reallocation.
    void Reset() {
        received = 0;
        for (auto& a : acked) a = 0;
        latencies.clear();
    }
};

class BenchThread : public WBASELIB::WThread {
public:
    explicit BenchThread(Sink* sink) : sink_(sink) {}
    uint32_t ThreadProcEx() override {
        WBASE_MSG msg{};
        // Any wait result other than a message also ends the loop and with it the thread.
        while (WaitForThreadMsg(WBASELIB::kWaitForever, &msg) == WBASELIB::kThreadWaitMessage) {
            if (msg.msgId == WBASELIB::kThreadMsgStop) break;
            sink_->Take(msg.wParam, msg.lParam);
        }
        return 0;
    }
    bool Post(uint64_t a, int64_t b) { return PostThreadMessage(this, 1, a, b); }

private:
    Sink* sink_;
};

// The baseline: bounded deque under one mutex, one condition variable for the consumer.
class MutexQueueThread {
public:
    explicit MutexQueueThread(Sink* sink) : sink_(sink), worker_([this] { Run(); }) {}
    // stop_ is set under the mutex so the worker cannot test its wait condition, miss the notify
    // and then sleep forever. The join keeps the members alive until Run has returned.
    ~MutexQueueThread() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        worker_.join();
    }
    bool Post(uint64_t a, int64_t b) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            // A full queue refuses the message instead of blocking, so the producers yield and
            // retry here just as they do when BenchThread::Post returns false.
            if (queue_.size() >= WBASELIB::kThreadQueueCapacity) return false;
            queue_.push_back({1, a, b});
        }
        cv_.notify_one();
        return true;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Stop wins over messages still queued, which are then dropped; the benchmarks wait
            // for their messages to arrive before this object is destroyed.
            if (stop_) return;
            WBASE_MSG m = queue_.front();
            queue_.pop_front();
            // The lock is released while the sink records, so producers can post in the meantime.
            lock.unlock();
            sink_->Take(m.wParam, m.lParam);
            lock.lock();
        }
    }

    Sink* sink_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<WBASE_MSG> queue_;
    bool stop_ = false;
    // Declared last so that the mutex, condition variable, queue and flag are constructed before
    // the thread starts using them.
    std::thread worker_;
};

template <class Queue>
double floodSeconds(Queue& q, Sink& sink, int producers) {
    // The time runs from before the producer threads are created until the consumer has taken the
    // last message, so thread start-up counts equally for both queues.
    sink.Reset();
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&q, p, producers] {
            for (int i = 0; i < kBatch / producers; ++i)
                while (!q.Post(uint64_t(nowNs()), p)) std::this_thread::yield();
        });
    for (auto& t : threads) t.join();
    // The division rounds down, so the total is rebuilt from the share: 4 producers post 5000
    // each, 20000 in all, while 3 would post 6666 each and the wait must end at 19998.
    const int64_t expected = (kBatch / producers) * producers;
    while (sink.received.load(std::memory_order_acquire) < expected) std::this_thread::yield();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each producer posts one message and waits until it has arrived before the next.
template <class Queue>
void pingPong(Queue& q, Sink& sink, int producers) {
    sink.Reset();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&q, &sink, p] {
            // The count starts at 0, so message i = 0 is waited for until acked[p] reaches 1. Each
            // producer thus has at most one message in flight, and the latency holds little
            // queueing delay.
            for (int i = 0; i < kPings; ++i) {
                while (!q.Post(uint64_t(nowNs()), p)) std::this_thread::yield();
                while (sink.acked[p].load(std::memory_order_acquire) <= i) std::this_thread::yield();
            }
        });
    for (auto& t : threads) t.join();
}

void BM_WThreadThroughput(benchmark::State& state) {
    const int producers = int(state.range(0));
    Sink wSink, mSink;
    BenchThread wthread(&wSink);
    wthread.StartThread();
    double wSec = 0, mSec = 0;
    int64_t batches = 0;
    {
        MutexQueueThread baseline(&mSink);
        for (auto _ : state) {
            wSec += floodSeconds(wthread, wSink, producers);
            mSec += floodSeconds(baseline, mSink, producers);
            ++batches;
        }
    }
    wthread.StopThread();
    const double msgs = double(batches) * double((kBatch / producers) * producers);
    state.counters["wthread_msgs_per_s"] = msgs / wSec;
    state.counters["mutex_cv_msgs_per_s"] = msgs / mSec;
    // Equals mSec / wSec, so a value above 1 means that the WThread queue is faster.
    state.counters["ratio_vs_mutex_cv"] = (msgs / wSec) / (msgs / mSec);
}

void BM_WThreadLatency(benchmark::State& state) {
    const int producers = int(state.range(0));
    Sink wSink, mSink;
    BenchThread wthread(&wSink);
    wthread.StartThread();
    // Samples of all iterations are pooled, because pingPong clears the sink at its start. Five
    // iterations with 4 producers give 5 x 4 x 2000 = 40000 latencies per queue.
    std::vector<int64_t> wAll, mAll;
    {
        MutexQueueThread baseline(&mSink);
        for (auto _ : state) {
            pingPong(wthread, wSink, producers);
            wAll.insert(wAll.end(), wSink.latencies.begin(), wSink.latencies.end());
            pingPong(baseline, mSink, producers);
            mAll.insert(mAll.end(), mSink.latencies.begin(), mSink.latencies.end());
        }
    }
    wthread.StopThread();
    // Latencies are recorded in nanoseconds and reported in microseconds.
    const auto w = kvbench::reportPercentiles(state, "wthread", wAll, "us", 1000.0);
    const auto m = kvbench::reportPercentiles(state, "mutex_cv", mAll, "us", 1000.0);
    // Here a value below 1 is in favour of WThread, the reverse of the throughput ratio.
    state.counters["p50_ratio_vs_mutex_cv"] = kvbench::ratioOrZero(w.p50, m.p50);
    state.counters["p99_ratio_vs_mutex_cv"] = kvbench::ratioOrZero(w.p99, m.p99);
}

BENCHMARK(BM_WThreadThroughput)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WThreadLatency)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
