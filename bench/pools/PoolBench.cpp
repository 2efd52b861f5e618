// Alloc and Release of the framework pool (which zero-fills the whole class on every Alloc)
// at 1 KiB and 1 MiB, against malloc, memset of the same size and free, measured in the same
// iteration: the ratio is pool time over baseline time.
#include "keystone/framework/MemoryAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "keystone/framework/FrameworkLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// Operations timed per chunk, so that clock reads stay small next to the work.
constexpr int kChunk = 64;

void quietLog(void*, int, const char*) {}

void BM_PoolAgainstMalloc(benchmark::State& state) {
    const uint32_t size = uint32_t(state.range(0));
    FRAMEWORKSDK::SetFrameworkLogSink(&quietLog, nullptr);
    auto* pool = new CMemoryAllocator(nullptr, nullptr);
    pool->NonDelegatingAddRef();
    pool->Init2(128, 0x800000, 10);
    // Warm the class so steady state is measured, as in a running session.
    IWBuffer* warm = nullptr;
    pool->Alloc(size, &warm);
    warm->Release();

    double poolNs = 0, mallocNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kChunk; ++i) {
            IWBuffer* b = nullptr;
            pool->Alloc(size, &b);
            uint8_t* p = nullptr;
            b->GetBuffer(&p);
            benchmark::DoNotOptimize(p);
            b->Release();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kChunk; ++i) {
            void* p = std::malloc(size);
            std::memset(p, 0, size);
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
        const auto t2 = Clock::now();
        poolNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mallocNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double ops = double(state.iterations()) * kChunk;
    state.counters["pool_ns_per_op"] = poolNs / ops;
    state.counters["malloc_memset_ns_per_op"] = mallocNs / ops;
    state.counters["ratio"] = mallocNs > 0 ? poolNs / mallocNs : 0;
    pool->NonDelegatingRelease();
    FRAMEWORKSDK::SetFrameworkLogSink(nullptr, nullptr);
}

}  // namespace

BENCHMARK(BM_PoolAgainstMalloc)->Arg(1024)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
