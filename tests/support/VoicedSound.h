// A voiced sound for the audio tests: 19 harmonics of 140 Hz at 16 kHz, which voice detectors
// take for speech. Header-only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

// `n` samples from sample `offset` on, peaks near `amplitude` times the harmonics' sum.
inline std::vector<int16_t> voiced(size_t n, size_t offset = 0, double amplitude = 6000) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(offset + i) / 16000.0;
        double x = 0;
        for (int h = 1; h < 20; ++h) x += std::sin(2 * M_PI * 140 * h * t) / h;
        s[i] = int16_t(amplitude * x);
    }
    return s;
}

}  // namespace kvtest
