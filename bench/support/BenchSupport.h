// Small helpers the benchmark programs share: elapsed time, percentiles of recorded
// latencies, and the counters that report them. Header-only; include it by relative path.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kvbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The value at rank p * size (clamped to the last), p in [0, 1]; 0 for no values.
template <class T>
double percentile(std::vector<T> v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return double(v[k]);
}

// x / base, or 0 when the baseline measured nothing.
inline double ratioOrZero(double x, double base) {
    return base > 0 ? x / base : 0;
}

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

// Sets the counters "<name>_p50_<unit>" and "<name>_p99_<unit>"; each value is divided by
// `perUnit` (1000 turns nanoseconds into microseconds).
template <class T>
Percentiles reportPercentiles(benchmark::State& state, const std::string& name, const std::vector<T>& v,
                              const std::string& unit, double perUnit = 1) {
    Percentiles r;
    r.p50 = percentile(v, 0.5) / perUnit;
    r.p99 = percentile(v, 0.99) / perUnit;
    state.counters[name + "_p50_" + unit] = r.p50;
    state.counters[name + "_p99_" + unit] = r.p99;
    return r;
}

}  // namespace kvbench
