// What the audio filter tests share: the synthetic clock every tick comes from (installed by
// the test main before the first tick), the format of the engine, packet and PCM builders. The
// test main hands the library's lines to the framework log, where a kvtest::RecordingLog
// collects them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/WaveFormat.h"
#include "platform/Clock.h"
#include "support/VoicedSound.h"

namespace audiotest {

platform::SyntheticClock& clock();
inline void advanceMs(uint32_t ms) {
    clock().advanceUs(uint64_t(ms) * 1000);
}

inline tWAVEFORMATEX pcmFormat(uint32_t rate = 16000) {
    return tWAVEFORMATEX{1, 1, rate, rate * 2, 2, 16, 0};
}

// An encoded audio packet: codec byte, duration byte, little-endian stamp, then the payload.
inline std::vector<uint8_t> packet(uint8_t codec, uint8_t duration, uint32_t stamp,
                                   const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(6 + payload.size());
    p[0] = codec;
    p[1] = duration;
    for (int i = 0; i < 4; ++i) p[2 + size_t(i)] = uint8_t(stamp >> (8 * i));
    if (!payload.empty()) std::memcpy(p.data() + 6, payload.data(), payload.size());
    return p;
}

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}
inline std::vector<int16_t> samples(const uint8_t* data, size_t length) {
    std::vector<int16_t> s(length / 2);
    std::memcpy(s.data(), data, s.size() * 2);
    return s;
}

using kvtest::voiced;

// Lines of `lines` containing `text`.
inline int countLines(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace audiotest
