// Calls per second through CWebService against the spyne peer, synchronously and on the
// worker, each against a plain socket that posts the same request bytes to the same peer in
// the same run; and the delay of a request queued behind one that fails by time-out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "../support/BenchSupport.h"
#include "webservice/RunnerTestSupport.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/SpynePeer.h"

namespace {

constexpr int kCalls = 200;
constexpr int kPageSize = 10;

using Clock = kvbench::Clock;
using kvbench::secondsSince;

struct Fixture {
    Fixture() {
        setenv("KV_SOURCE_DIR", KV_SOURCE_DIR, 0);
        spyne = std::make_unique<kvtest::SpynePeer>();
        cmd.request.searchName = search;
        cmd.request.keyCode = key;
        cmd.request.pageNo = 1;
        cmd.request.pageSize = kPageSize;
    }

    // The bytes CWebService sends for `cmd`, as a raw socket server received them.
    std::string requestBytes() {
        kvtest::ScriptedHttpPeer capture;
        capture.script({kvtest::xmlAnswer(kvtest::envelope11(
            "<k:getRoominfoResponse><k:out><r:code>0</r:code></k:out></k:getRoominfoResponse>"))});
        CWebService service;
        if (!capture.ready() || !service.Init(capture.endpoint()) || service.SyncRequest(&cmd) != 0) {
            return "";
        }
        return capture.request(1);
    }

    std::unique_ptr<kvtest::SpynePeer> spyne;
    char search[8] = "bench";
    char key[8] = "KEY";
    CCMDGetRoomInfo cmd;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

int portOf(const std::string& url) {
    const size_t colon = url.find(':', url.find("//"));
    return std::atoi(url.c_str() + colon + 1);
}

// One HTTP POST of `request` on a fresh connection, reading the answer until the peer closes.
bool rawPost(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    for (size_t sent = 0; ok && sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        sent += ok ? size_t(n) : 0;
    }
    std::string answer;
    char buf[16384];
    for (ssize_t n; ok && (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
        answer.append(buf, size_t(n));
    }
    close(fd);
    return ok && answer.compare(0, 9, "HTTP/1.0 ") == 0 && answer.find(" 200 ") == 8 &&
           answer.find("getRoominfoResponse") != std::string::npos;
}

// kCalls raw posts of the same bytes: the baseline of both call benchmarks.
double rawSeconds(benchmark::State& state, const std::string& request, int port) {
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        if (!rawPost(port, request)) {
            state.SkipWithError("a raw post failed");
            return 0;
        }
    }
    return secondsSince(start);
}

void report(benchmark::State& state, double ours, double raw) {
    const double n = double(state.iterations()) * kCalls;
    state.counters["calls_per_s"] = n / ours;
    state.counters["raw_calls_per_s"] = n / raw;
    state.counters["ratio_vs_raw"] = raw / ours;
}

// kCalls calls through CWebService per iteration, against kCalls raw posts of the same bytes.
// `callBatch(service, cmd)` makes the calls and answers nullptr, or the reason they failed.
template <class CallBatch>
void compareCalls(benchmark::State& state, CallBatch callBatch) {
    Fixture& f = fixture();
    if (!f.spyne->ready()) {
        state.SkipWithError("the spyne peer did not start");
        return;
    }
    const std::string request = f.requestBytes();
    CWebService service;
    service.retryCount = 2;
    if (request.empty() || !service.Init(f.spyne->endpoint())) {
        state.SkipWithError("no request bytes");
        return;
    }
    const int port = portOf(f.spyne->endpoint());
    double ours = 0;
    double raw = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (const char* error = callBatch(service, f.cmd)) {
            state.SkipWithError(error);
            return;
        }
        ours += secondsSince(start);
        state.PauseTiming();
        raw += rawSeconds(state, request, port);
        state.ResumeTiming();
    }
    report(state, ours, raw);
}

void BM_SyncCalls(benchmark::State& state) {
    compareCalls(state, [](CWebService& service, CCMDGetRoomInfo& cmd) -> const char* {
        for (int i = 0; i < kCalls; ++i) {
            if (service.SyncRequest(&cmd) != 0 || cmd.response.out == nullptr) {
                return "a call failed";
            }
        }
        return nullptr;
    });
}
BENCHMARK(BM_SyncCalls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AsyncCalls(benchmark::State& state) {
    compareCalls(state, [](CWebService& service, CCMDGetRoomInfo& cmd) -> const char* {
        kvtest::RecordingCallback callback;
        for (int i = 0; i < kCalls; ++i) {
            service.AsyncRequest(&cmd, &callback);
        }
        if (!callback.waitForResults(kCalls, std::chrono::seconds(120)) ||
            callback.results().back().status != 0) {
            return "the calls did not finish";
        }
        return nullptr;
    });
}
BENCHMARK(BM_AsyncCalls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A request queued right behind one whose server never answers: it waits for every try of
// the first (retry count 2, each ended by the receive time-out), against the same request
// alone. The receive time-out is 200 ms here instead of the service's 7 s.
void BM_QueueDelayBehindAFailingRequest(benchmark::State& state) {
    constexpr uint32_t kTimeoutMs = 200;
    setenv("KV_SOURCE_DIR", KV_SOURCE_DIR, 0);
    kvtest::ScriptedHttpPeer peer;
    if (!peer.ready()) {
        state.SkipWithError("the scripted peer did not start");
        return;
    }
    kvtest::ScriptedAnswer silent;
    silent.mode = "silent";
    const kvtest::ScriptedAnswer good = kvtest::loginAnswer();
    kvws::WebServiceSettings settings;
    settings.recvTimeoutMs = kTimeoutMs;
    CWebService service(settings);
    service.retryCount = 2;
    service.Init(peer.endpoint());
    char sign[] = "0123456789ABCDEF0123456789ABCDEF";
    CCMDLoginUser cmd;
    cmd.request.venderSign = sign;

    double behind = 0;
    double alone = 0;
    for (auto _ : state) {
        kvtest::RecordingCallback callback;
        std::atomic<uint32_t> goodId{0};
        Clock::time_point queued;
        callback.onResult = [&](unsigned int id, int, CCMDBase*) {
            if (id == goodId.load()) {
                behind += secondsSince(queued);
            }
        };
        peer.script({silent, silent, silent, good});
        service.AsyncRequest(&cmd, &callback);
        queued = Clock::now();
        goodId = service.AsyncRequest(&cmd, &callback);
        if (!callback.waitForResults(2) || callback.results()[0].status != -1 ||
            callback.results()[1].status != 0) {
            state.SkipWithError("unexpected results");
            return;
        }

        state.PauseTiming();
        kvtest::RecordingCallback single;
        peer.script({good});
        const auto start = Clock::now();
        service.AsyncRequest(&cmd, &single);
        single.waitForResults(1);
        alone += secondsSince(start);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["delay_ms"] = behind / n * 1000;
    state.counters["alone_ms"] = alone / n * 1000;
    state.counters["expected_ms"] = 3.0 * kTimeoutMs;
    state.counters["ratio_vs_alone"] = behind / alone;
}
BENCHMARK(BM_QueueDelayBehindAFailingRequest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
