// The levelled log against spdlog configured the same way: asynchronous, one file, a queue
// of 10000 lines, every line flushed, the same header fields. Each benchmark measures both
// in the same run and reports the ratio (levelled log / spdlog; below 1 is faster, except for
// lines per second, where above 1 is faster).
#include "keystone/baselib/PNLogMgr.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../support/BenchSupport.h"

namespace {

using Clock = kvbench::Clock;
using kvbench::secondsSince;
constexpr size_t kQueueLines = 10000;
// Lines timed in one go: below the queue's capacity, so none is dropped.
constexpr int kBatch = 5000;

class TempFolder {
public:
    TempFolder() {
        std::string tmpl =
            (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/kvbench-XXXXXX");
        path_ = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One levelled logger writing one file.
class PlenovaSide {
public:
    PlenovaSide() {
        platform::setExecutableDirOverride(folder_.path());
        mgr_ = Plenova::InitPNLog();
        Plenova::LoggerParam p;
        snprintf(p.folder, sizeof p.folder, "%s/", folder_.path().c_str());
        snprintf(p.name, sizeof p.name, "bench");
        p.mode = Plenova::LOGGER_MODE_FILE;
        id_ = mgr_->RegisterLogger(p, Plenova::LEVEL_TRACE);
    }
    ~PlenovaSide() {
        Plenova::UninitPNLog();
        platform::setExecutableDirOverride("");
    }
    void below(int i) { PN_LOG(mgr_, id_, Plenova::LEVEL_INFO, "value %d of the run", i); }
    void trace(int i) { PN_LOG(mgr_, id_, Plenova::LEVEL_TRACE, "value %d of the run", i); }
    // A FATAL line returns once it, and so every line before it, is written.
    void drain() { PN_LOG(mgr_, id_, Plenova::LEVEL_FATAL, "fence"); }

private:
    TempFolder folder_;
    Plenova::ILogMgr* mgr_ = nullptr;
    int64_t id_ = 0;
};

// A file sink that counts the lines it wrote, so the caller can wait for the queue to drain.
class CountingFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CountingFileSink(const std::string& path)
        : file_(std::make_shared<spdlog::sinks::basic_file_sink_st>(path)) {}
    std::atomic<size_t> written{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        file_->log(msg);
        written.fetch_add(1, std::memory_order_release);
    }
    void flush_() override { file_->flush(); }
    void set_pattern_(const std::string& pattern) override {
        base_sink::set_pattern_(pattern);
        file_->set_pattern(pattern);
    }

private:
    std::shared_ptr<spdlog::sinks::basic_file_sink_st> file_;
};

class SpdlogSide {
public:
    SpdlogSide()
        : pool_(std::make_shared<spdlog::details::thread_pool>(kQueueLines, 1)),
          sink_(std::make_shared<CountingFileSink>(folder_.path() + "/bench.log")),
          logger_(std::make_shared<spdlog::async_logger>("bench", sink_, pool_,
                                                         spdlog::async_overflow_policy::overrun_oldest)) {
        logger_->set_pattern(" %H:%M:%S.%f %L %5t %s %#] %v");
        logger_->set_level(spdlog::level::debug);  // as the levelled logger at TRACE: one below passes
        logger_->flush_on(spdlog::level::trace);
    }
    void below(int i) {
        logger_->log(spdlog::source_loc{__FILE__, __LINE__, ""}, spdlog::level::trace, "value {} of the run",
                     i);
    }
    void trace(int i) {
        logger_->log(spdlog::source_loc{__FILE__, __LINE__, ""}, spdlog::level::debug, "value {} of the run",
                     i);
        ++offered_;
    }
    void drain() {
        while (sink_->written.load(std::memory_order_acquire) < offered_) std::this_thread::yield();
    }
    size_t dropped() { return pool_->overrun_counter(); }

private:
    TempFolder folder_;
    std::shared_ptr<spdlog::details::thread_pool> pool_;
    std::shared_ptr<CountingFileSink> sink_;
    std::shared_ptr<spdlog::async_logger> logger_;
    size_t offered_ = 0;
};

template <class Side>
double belowLevelNs(Side& side, int n) {
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) side.below(i);
    return secondsSince(start) * 1e9 / n;
}

template <class Side>
double acceptedLineNs(Side& side) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) side.trace(i);
    double ns = secondsSince(start) * 1e9 / kBatch;
    side.drain();
    return ns;
}

template <class Side>
double sustainedLinesPerSecond(Side& side) {
    auto start = Clock::now();
    for (size_t i = 0; i < kQueueLines; ++i) side.trace(int(i));
    side.drain();
    return double(kQueueLines) / secondsSince(start);
}

// Runs `measure` on both sides once per iteration and reports the means as
// "plenova_<unit>" and "spdlog_<unit>" with their ratio.
template <class Measure>
void compareSides(benchmark::State& state, PlenovaSide& plenova, SpdlogSide& spd, const std::string& unit,
                  Measure measure) {
    double p = 0, s = 0;
    for (auto _ : state) {
        p += measure(plenova);
        s += measure(spd);
    }
    const double n = double(state.iterations());
    state.counters["plenova_" + unit] = p / n;
    state.counters["spdlog_" + unit] = s / n;
    state.counters["ratio_vs_spdlog"] = kvbench::ratioOrZero(p, s);
}

void BM_StatementBelowLevel(benchmark::State& state) {
    PlenovaSide plenova;
    SpdlogSide spd;
    compareSides(state, plenova, spd, "ns", [](auto& side) { return belowLevelNs(side, 1000000); });
}
BENCHMARK(BM_StatementBelowLevel)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_AcceptedTraceLineOnTheCallingThread(benchmark::State& state) {
    PlenovaSide plenova;
    SpdlogSide spd;
    compareSides(state, plenova, spd, "ns", [](auto& side) { return acceptedLineNs(side); });
}
BENCHMARK(BM_AcceptedTraceLineOnTheCallingThread)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SustainedLinesPerSecond(benchmark::State& state) {
    PlenovaSide plenova;
    SpdlogSide spd;
    compareSides(state, plenova, spd, "lines_per_s",
                 [](auto& side) { return sustainedLinesPerSecond(side); });
    state.counters["spdlog_dropped"] = double(spd.dropped());
}
BENCHMARK(BM_SustainedLinesPerSecond)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
