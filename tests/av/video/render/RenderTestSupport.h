// What the remote render tests share beyond the video tests' support (the synthetic clock
// every tick comes from, formats): the 7-byte-header frames a render is written, and a
// recorder of the notify events and pictures a render hands out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../VideoTestSupport.h"
#include "keystone/baselib/WNotify.h"
#include "support/TestSupport.h"

namespace rendertest {

using videotest::advanceMs;
using videotest::i420;

// Header layout: byte 0 codec type (bits 0-3) and key frame (0x10); byte 1 width / 8; byte 2
// height / 8; bytes 3-6 the timestamp in ms, little-endian; the coded frame follows.
inline std::vector<uint8_t> frame(int codec, bool key, int w8, int h8, uint32_t stamp,
                                  const std::vector<uint8_t>& payload = {0, 0, 0, 1, 0x65}) {
    std::vector<uint8_t> f = {uint8_t(codec | (key ? 0x10 : 0)), uint8_t(w8), uint8_t(h8), uint8_t(stamp),
                              uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24)};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Collects notify events (wParam, lParam) and the pictures of a raw-data callback.
struct Recorder {
    std::mutex lock;
    std::vector<std::pair<uint64_t, int64_t>> events;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint32_t> clockAtPicture;
    uint32_t (*clockNow)(void* user) = nullptr;
    void* clockUser = nullptr;

    WBASE_NOTIFY notify() { return WBASELIB::MakeFunctionNotify(&Recorder::onEvent, 77, uint64_t(this)); }
    static int onEvent(uint32_t, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
        auto* r = reinterpret_cast<Recorder*>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        r->events.emplace_back(wParam, lParam);
        return 1;
    }
    static int onPicture(void* user, tagBITMAPINFOHEADER*, uint8_t* pixels, uint32_t length) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        r->pictures.emplace_back(pixels, pixels + length);
        if (r->clockNow) r->clockAtPicture.push_back(r->clockNow(r->clockUser));
        return 0;
    }
    size_t pictureCount() {
        std::lock_guard<std::mutex> guard(lock);
        return pictures.size();
    }
    size_t eventCount() {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }
};

// The id of this process's one render thread, once it has taken its name ("VideoRender");
// -1 when none has within 5 s.
inline int renderThreadId() {
    int tid = -1;
    kvtest::waitFor(
        [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
                std::ifstream comm(entry.path() / "comm");
                std::string name;
                std::getline(comm, name);
                if (name == "VideoRender") tid = std::stoi(entry.path().filename().string());
            }
            return tid > 0;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(1));
    return tid;
}

}  // namespace rendertest
