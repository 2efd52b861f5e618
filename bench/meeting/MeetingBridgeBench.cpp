// Messages per second from 4 threads to a handler on the main thread through the meeting
// window's hand-off (IMeetingUI::withCurrent + postMsgToUIThread, a queued signal), against a
// plain queued QMetaObject::invokeMethod to a main-thread object in the same run. The debug
// lines go to a message handler that drops them, as the log's cost is not the hand-off's.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingUI.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 20000;

struct Counter : MsgHandler {
    void handleMsg(void*) override { ++count; }
    int count = 0;
};

template <class Post>
double messagesPerSecond(Counter& counter, Post post) {
    counter.count = 0;
    const auto start = kvbench::Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) post();
        });
    while (counter.count < kThreads * kPerThread) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (std::thread& t : threads) t.join();
    return kThreads * kPerThread / kvbench::secondsSince(start);
}

void BM_MeetingBridge(benchmark::State& state) {
    CMeetingManager manager;
    manager.createMeetingUi();
    QObject target;
    Counter counter;
    double bridge = 0;
    double plain = 0;
    for (auto _ : state) {
        bridge = messagesPerSecond(counter, [&] {
            IMeetingUI::withCurrent([&](IMeetingUI* window) {
                if (window) window->postMsgToUIThread(&counter, nullptr);
            });
        });
        plain = messagesPerSecond(counter, [&] {
            QMetaObject::invokeMethod(&target, [&] { counter.handleMsg(nullptr); }, Qt::QueuedConnection);
        });
    }
    manager.releaseMeetingUi();
    state.counters["bridge_msgs_per_s"] = bridge;
    state.counters["invoke_msgs_per_s"] = plain;
    state.counters["ratio"] = kvbench::ratioOrZero(bridge, plain);
}
BENCHMARK(BM_MeetingBridge)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
