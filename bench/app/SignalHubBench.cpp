// One hub signal, sig_meeting_joinResponse(MeetingResponse), delivered to five receivers
// connected through a KVSignalerGuard (signature texts), against the same signal of a plain
// QObject delivered to five receivers connected by member pointers, in the same run.
// Reported as nanoseconds per emission and their ratio (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <vector>

#include "../support/BenchSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"

namespace {

class Receiver : public QObject {
    Q_OBJECT

public:
    int64_t sum = 0;

public slots:
    void onJoinResponse(MeetingResponse response) { sum += response.errorCode; }
};

// The baseline's sender: the same signal on an ordinary object.
class PlainSender : public QObject {
    Q_OBJECT

signals:
    void sig_meeting_joinResponse(MeetingResponse response);
};

constexpr int kReceivers = 5;
constexpr int kEmissions = 20000;

double nsPerEmission(const std::function<void(const MeetingResponse&)>& emitOne) {
    MeetingResponse response;
    response.ok = true;
    response.message = QStringLiteral("已加入");
    response.errorCode = 1;
    const auto start = kvbench::Clock::now();
    for (int i = 0; i < kEmissions; ++i) emitOne(response);
    return kvbench::secondsSince(start) * 1e9 / kEmissions;
}

void BM_HubJoinResponseToFiveReceivers(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_signal_hub";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    std::vector<std::unique_ptr<Receiver>> hubReceivers, plainReceivers;
    KVSignalerGuard guard;
    PlainSender plain;
    for (int i = 0; i < kReceivers; ++i) {
        hubReceivers.push_back(std::make_unique<Receiver>());
        guard.append(KVSignaler::instance(), "2sig_meeting_joinResponse(MeetingResponse)",
                     hubReceivers.back().get(), "1onJoinResponse(MeetingResponse)");
        plainReceivers.push_back(std::make_unique<Receiver>());
        QObject::connect(&plain, &PlainSender::sig_meeting_joinResponse, plainReceivers.back().get(),
                         &Receiver::onJoinResponse);
    }
    std::vector<double> hub, base;
    for (auto _ : state) {
        hub.push_back(nsPerEmission(
            [](const MeetingResponse& r) { emit KVSignaler::instance()->sig_meeting_joinResponse(r); }));
        base.push_back(
            nsPerEmission([&](const MeetingResponse& r) { emit plain.sig_meeting_joinResponse(r); }));
    }
    const double h = kvbench::percentile(hub, 0.5);
    const double b = kvbench::percentile(base, 0.5);
    state.counters["hub_ns_per_emit"] = h;
    state.counters["plain_ns_per_emit"] = b;
    state.counters["ratio"] = kvbench::ratioOrZero(h, b);
    benchmark::DoNotOptimize(hubReceivers.front()->sum + plainReceivers.front()->sum);
}

}  // namespace

BENCHMARK(BM_HubJoinResponseToFiveReceivers)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

#include "SignalHubBench.moc"
