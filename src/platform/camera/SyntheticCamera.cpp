/*
 * Provides cameras without hardware, whose frames are drawn by a function of frame number, size
 * and pattern. The backend keeps one shared Entry per added camera; open() wraps it in a Device,
 * whose thread draws frames at the spec's rate, calls the callback and updates the Entry's
 * counters. The backend's query methods read those counters, so they still answer after the Device
 * is gone. Add a camera before opening it, and stop a Device before starting it again.
 */
#include "platform/camera/SyntheticCamera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "platform/Clock.h"
#include "platform/ThreadName.h"

namespace platform {

// Draws the frame number as a bar code in the top eighth and moving colour waves below. The same
// arguments give the same picture, so a receiver can tell which frame it got.
void SyntheticCameraPattern(uint32_t number, int width, int height, uint8_t* bgra, int pattern) {
    const double t = double(number);
    // Brings any pattern, negative ones too, into 0 to 2: -1 gives 2. The shift rotates which
    // colour byte takes which term; at 1 the blue term lands in green, the green term in red and
    // the red term in blue.
    const int shift = ((pattern % 3) + 3) % 3;
    const int toBlue = shift, toGreen = (1 + shift) % 3, toRed = (2 + shift) % 3;
    const int band = std::max(1, height / 8);
    const int cell = std::max(1, width / kPatternNumberBits);
    // Per column and per row terms, so that a 720p frame costs table look-ups, not sines.
    std::vector<uint8_t> blue(static_cast<size_t>(width)), greenX(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // The amplitudes keep every value within a byte: blue spans 48 to 208, and the two green
        // terms, each 24 to 104, add up to the same span.
        blue[size_t(x)] = uint8_t(128 + 80 * std::sin((x + 3.0 * t) / 53.0));
        greenX[size_t(x)] = uint8_t(64 + 40 * std::cos((x * 0.5 - 2.0 * t) / 61.0));
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra + size_t(y) * size_t(width) * 4;
        if (y < band) {
            for (int x = 0; x < width; ++x) {
                // The highest bit is leftmost. Columns left over when the width doesn't divide
                // evenly widen the last bit's cell.
                const int bit = std::min(x / cell, kPatternNumberBits - 1);
                const uint8_t v = (number >> (kPatternNumberBits - 1 - bit)) & 1 ? 235 : 16;
                uint8_t* p = row + size_t(x) * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
            continue;
        }
        const uint8_t greenY = uint8_t(64 + 40 * std::sin((y + t) / 37.0));
        const uint8_t red = uint8_t(24 + 200 * y / std::max(1, height - 1));
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            p[toBlue] = blue[size_t(x)];
            p[toGreen] = uint8_t(greenX[size_t(x)] + greenY);
            p[toRed] = red;
            p[3] = 255;
        }
    }
}

// Shared by the backend and its devices, so it lives as long as either needs it. The spec is
// filled in before any device can see it and is then read without a lock; the rest is atomic
// because different threads write and read it.
struct SyntheticCameraBackend::Entry {
    SyntheticCameraSpec spec;
    std::atomic<int> starts{0};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> delivered{0};
    std::atomic<int> startedWidth{0}, startedHeight{0};
};

class SyntheticCameraBackend::Device final : public CameraDevice {
public:
    explicit Device(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Device() override { stop(); }

    bool supports(CameraSize size) const override {
        const auto& s = entry_->spec.sizes;
        return std::find(s.begin(), s.end(), size) != s.end();
    }
    CameraSize defaultSize() const override {
        const SyntheticCameraSpec& spec = entry_->spec;
        if (spec.defaultSize.width > 0) return spec.defaultSize;
        return spec.sizes.empty() ? CameraSize{640, 480} : spec.sizes.front();
    }
    // Compares by area, and the strict test keeps the first of equals. With 1280 x 720, 640 x 480
    // and 320 x 240 on offer, 192 x 144 gets 320 x 240. A best width of 0 means that none has been
    // found yet.
    CameraSize smallestHolding(CameraSize size) const override {
        CameraSize best;
        for (const CameraSize& s : entry_->spec.sizes)
            if (s.width >= size.width && s.height >= size.height &&
                (best.width == 0 || int64_t(s.width) * s.height < int64_t(best.width) * best.height))
                best = s;
        return best.width ? best : defaultSize();
    }
    // Any positive size is accepted, listed or not, and a deliveredSize in the spec overrides it
    // for the frames. The pace comes from the spec too. All fields are set before the thread is
    // created, so it can read them without the lock.
    bool start(CameraSize size, int, CameraFrameCallback callback) override {
        if (thread_.joinable() || size.width <= 0 || size.height <= 0) return false;
        const CameraSize d = entry_->spec.deliveredSize;
        frameSize_ = d.width > 0 ? d : size;
        frame_.assign(size_t(frameSize_.width) * size_t(frameSize_.height) * 4, 0);
        callback_ = std::move(callback);
        stop_ = false;
        entry_->startedWidth = size.width;
        entry_->startedHeight = size.height;
        ++entry_->starts;
        entry_->running = true;
        thread_ = std::thread([this] {
            setThreadName("SynthCamera");
            run();
        });
        return true;
    }
    // Does nothing when not started. The flag is set under the lock so that it can't fall between
    // run()'s test and its wait, and the lock is let go before the join because run() needs it to
    // finish. Calling this from the callback would make the thread join itself.
    void stop() override {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        entry_->running = false;
        callback_ = nullptr;
    }

private:
    // A frame is due at every multiple of the frame interval on the clock in force; a clock that
    // jumps over several intervals yields one frame, numbered by the interval it lands in, as a
    // camera that cannot keep up drops frames. A synthetic clock does not wake the thread, so
    // it looks again after at most kPollMs of real time.
    void run() {
        static constexpr int64_t kPollMs = 2;
        const int fps = std::max(1, entry_->spec.framesPerSecond);
        const uint64_t origin = clock().monotonicUs();
        uint64_t next = 0;  // the interval of the next frame
        std::unique_lock<std::mutex> guard(lock_);
        while (!stop_) {
            const uint64_t now = clock().monotonicUs() - origin;
            // At 30 frames per second, 100000 us is interval 3. If frame 1 was next, 1 and 2 are
            // skipped, 3 is drawn and next becomes 4. The first frame is due at once, as interval
            // 0.
            const uint64_t slot = now * uint64_t(fps) / 1000000u;
            if (slot >= next) {
                // Drawing and the callback run unlocked, so stop() can set its flag meanwhile; the
                // loop sees it on its next turn.
                guard.unlock();
                SyntheticCameraPattern(uint32_t(slot), frameSize_.width, frameSize_.height, frame_.data(),
                                       entry_->spec.pattern);
                callback_(frame_.data(), frameSize_.width, frameSize_.height);
                // Counted once the callback has returned, and not reset by a new start.
                ++entry_->delivered;
                next = slot + 1;
                guard.lock();
                continue;
            }
            // Rounded up, because waking early would find the old interval: at 30 frames per
            // second frame 1 is due at 33334 us, while 33333 us still falls in interval 0.
            const uint64_t dueUs =
                next * 1000000u / uint64_t(fps) + (next * 1000000u % uint64_t(fps) ? 1 : 0);
            const int64_t waitUs = std::min<int64_t>(int64_t(dueUs - now), kPollMs * 1000);
            wake_.wait_for(guard, std::chrono::microseconds(std::max<int64_t>(waitUs, 1)));
        }
    }

    const std::shared_ptr<Entry> entry_;
    CameraSize frameSize_;
    std::vector<uint8_t> frame_;  // delivery thread, once started
    CameraFrameCallback callback_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

SyntheticCameraBackend::SyntheticCameraBackend() = default;
SyntheticCameraBackend::~SyntheticCameraBackend() = default;

// The returned index is what the other methods take; appending leaves earlier indices unchanged.
int SyntheticCameraBackend::add(const SyntheticCameraSpec& spec) {
    std::lock_guard<std::mutex> guard(lock_);
    auto entry = std::make_shared<Entry>();
    entry->spec = spec;
    cameras_.push_back(std::move(entry));
    return int(cameras_.size()) - 1;
}

int SyntheticCameraBackend::count() {
    std::lock_guard<std::mutex> guard(lock_);
    return int(cameras_.size());
}

bool SyntheticCameraBackend::name(int index, std::string& out) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= int(cameras_.size())) return false;
    out = cameras_[size_t(index)]->spec.name;
    return true;
}

// Each call makes a separate Device on the same Entry, so the counters belong to the camera and
// not to one opening of it.
std::unique_ptr<CameraDevice> SyntheticCameraBackend::open(int index) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= int(cameras_.size())) return nullptr;
    return std::make_unique<Device>(cameras_[size_t(index)]);
}

// Gives the size passed to the last successful start, not the size of the frames if the spec
// overrides it; 0 x 0 before the first start or for an absent camera.
CameraSize SyntheticCameraBackend::startedSize(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= int(cameras_.size())) return {};
    return {cameras_[size_t(index)]->startedWidth.load(), cameras_[size_t(index)]->startedHeight.load()};
}

int SyntheticCameraBackend::starts(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return index >= 0 && index < int(cameras_.size()) ? cameras_[size_t(index)]->starts.load() : 0;
}

bool SyntheticCameraBackend::running(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return index >= 0 && index < int(cameras_.size()) && cameras_[size_t(index)]->running.load();
}

uint64_t SyntheticCameraBackend::framesDelivered(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return index >= 0 && index < int(cameras_.size()) ? cameras_[size_t(index)]->delivered.load() : 0;
}

}  // namespace platform
