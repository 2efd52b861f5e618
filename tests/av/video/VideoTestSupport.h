// What the video tests share: the synthetic clock every tick comes from (installed by the test
// main before the first tick), formats, moving test pictures, PSNR, and readers of H.264
// Annex B streams written from the standard's layouts (ITU-T H.264 7.3.1 and B.1). The test
// main binds both codec plug-ins and hands the library's lines to the framework log, where a
// kvtest::RecordingLog collects them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/VideoEncoderParam.h"
#include "platform/Clock.h"

namespace videotest {

platform::SyntheticClock& clock();
inline void advanceMs(uint32_t ms) {
    clock().advanceUs(uint64_t(ms) * 1000);
}

inline tagBITMAPINFOHEADER format(uint32_t compression, int bits, int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = uint16_t(bits);
    f.biCompression = compression;
    f.biSizeImage = uint32_t(int64_t(w) * h * bits / 8);
    return f;
}
inline tagBITMAPINFOHEADER i420(int w, int h) {
    tagBITMAPINFOHEADER f = format(MakeFourCC("I420"), 12, w, h);
    f.biPlanes = 3;
    return f;
}

inline Video_Encoder_Param encoderParam(int mode, int frameRate, int quality, int bitrate,
                                        int keyInterval = 300) {
    return Video_Encoder_Param{3, mode, frameRate, quality, 100, bitrate, keyInterval, 0};
}

// Frame `t` of a moving I420 picture: a drifting wave pattern with a box that crosses it and
// slowly turning colours, the kind of motion a camera picture has.
inline std::vector<uint8_t> movingI420(int w, int h, int t) {
    std::vector<uint8_t> f(size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 128 + 55 * std::sin((x + 3.0 * t) / 17.0) * std::cos((y - 2.0 * t) / 23.0) +
                       20 * std::sin((x * 0.31 + y * 0.17));
            const int bx = (t * 7) % (w + 64) - 64, by = h / 3 + int(20 * std::sin(t / 9.0));
            if (x >= bx && x < bx + 64 && y >= by && y < by + 48) v = 235 - (x - bx);
            f[size_t(y) * w + size_t(x)] = uint8_t(std::lround(std::fmin(235, std::fmax(16, v))));
        }
    uint8_t* u = f.data() + size_t(w) * h;
    uint8_t* v = u + size_t(w) * h / 4;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            u[size_t(y) * (w / 2) + size_t(x)] = uint8_t(128 + 40 * std::sin((x + t) / 31.0));
            v[size_t(y) * (w / 2) + size_t(x)] = uint8_t(128 + 40 * std::cos((y - t) / 29.0));
        }
    return f;
}

// A picture of noise: the hardest thing to code, for frames far above any target.
inline std::vector<uint8_t> noiseI420(int w, int h, uint32_t seed) {
    std::vector<uint8_t> f(size_t(w) * h * 3 / 2);
    for (uint8_t& b : f) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return f;
}

inline double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - b[i];
        se += d * d;
    }
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

// One NAL unit of an Annex B stream: its type (the low 5 bits of its first byte) and where its
// bytes (after the start code) lie.
struct Nal {
    int type;
    size_t begin, end;
};

// NAL units between 00 00 01 / 00 00 00 01 start codes.
inline std::vector<Nal> nalUnits(const uint8_t* s, size_t n) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= n; ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<Nal> nals;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : n;
        while (k + 1 < starts.size() && end > starts[k] && s[end - 1] == 0) --end;  // a 4-byte start code
        if (starts[k] < n) nals.push_back(Nal{s[starts[k]] & 0x1F, starts[k], end});
    }
    return nals;
}

// Cuts an Annex B stream into access units. A new one starts at an access unit delimiter (9),
// at an SEI, SPS or PPS (6, 7, 8) that follows a slice, or at a slice (1, 5) whose
// first_mb_in_slice is 0: ue(v) 0 is the single bit 1, the top bit of the byte after the
// NAL header.
inline std::vector<std::vector<uint8_t>> accessUnits(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<uint8_t>> units;
    const std::vector<Nal> nals = nalUnits(stream.data(), stream.size());
    bool sliceSeen = false;
    for (const Nal& nal : nals) {
        const bool slice = nal.type == 1 || nal.type == 5;
        bool start = false;
        if (nal.type == 9 || ((nal.type == 6 || nal.type == 7 || nal.type == 8) && sliceSeen)) start = true;
        if (slice && nal.end > nal.begin + 1 && (stream[nal.begin + 1] & 0x80) && sliceSeen) start = true;
        if (start || units.empty()) {
            units.emplace_back();
            sliceSeen = false;
        }
        if (slice) sliceSeen = true;
        static const uint8_t kStart[] = {0, 0, 0, 1};
        units.back().insert(units.back().end(), kStart, kStart + 4);
        units.back().insert(units.back().end(), stream.begin() + long(nal.begin),
                            stream.begin() + long(nal.end));
    }
    return units;
}

// The option text x264 writes into its first IDR picture (an unregistered user-data SEI,
// "x264 - core ... options: ..."), read from the stream without our encoder's help; empty
// when there is none.
inline std::string x264Options(const uint8_t* s, size_t n) {
    const std::string text(reinterpret_cast<const char*>(s), n);
    const size_t at = text.find("options: ");
    if (at == std::string::npos) return "";
    const size_t end = text.find('\0', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The value of "name=" in x264's option text, "" when absent.
inline std::string x264Option(const std::string& options, const std::string& name) {
    const std::string key = " " + name + "=";
    const size_t at = options.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return options.substr(from, options.find(' ', from) - from);
}

}  // namespace videotest
