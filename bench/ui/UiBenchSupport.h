// What the widget-kit benchmarks share: milliseconds between two times, and the counters of a
// filter timed against a plain contains loop over the same texts in the same iterations.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "../support/BenchSupport.h"

namespace uibench {

using kvbench::Clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Sets "filter_ms" and "contains_ms", the averages per iteration of the two totals, and
// "ratio", the filter's time over the loop's.
inline void reportFilterAgainstContains(benchmark::State& state, double filterMs, double containsMs) {
    const double n = double(state.iterations());
    state.counters["filter_ms"] = filterMs / n;
    state.counters["contains_ms"] = containsMs / n;
    state.counters["ratio"] = kvbench::ratioOrZero(filterMs, containsMs);
}

}  // namespace uibench
