// The synthetic device's output queue: a thread that wakes every queuePeriodUs on the device's
// clock, takes one period of what is queued into the device's record, counts it as heard at
// once and hands back the buffers heard to their end.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/ThreadName.h"
#include "platform/audio/AudioQueueCore.h"
#include "platform/audio/SyntheticAudio.h"

namespace platform {
namespace {
// The queue whose thread this is, so that a stop from inside the handler does not join itself.
thread_local const AudioOutputQueue* tlQueueThread = nullptr;
}  // namespace

class SyntheticOutputQueue final : public AudioOutputQueue {
public:
    // A period of 0 falls back to 10000 us, since run() needs deadlines that move forward.
    SyntheticOutputQueue(SyntheticAudioDevice& device, const AudioQueueFormat& format,
                         AudioQueueHandler& handler, uint64_t periodUs)
        : device_(device),
          clock_(device.clock()),
          core_(format, handler, *this),
          periodUs_(periodUs ? periodUs : 10000) {
        // Room for one period of interleaved samples: 16000 Hz, 10000 us and 2 channels give 160
        // frames, so 320 samples.
        samples_.reserve(size_t(framesPerPeriod()) * format.channels);
    }

    // A stop() made from inside the handler leaves the thread joinable, so the owner's destruction
    // is what finally joins it; destroying a joinable std::thread would end the process.
    ~SyntheticOutputQueue() override {
        stop();
        if (thread_.joinable()) thread_.join();
    }

    const AudioQueueFormat& format() const override { return core_.format(); }
    uint8_t* buffer(size_t index) override { return core_.buffer(index); }
    bool enqueue(size_t index, size_t bytes) override { return core_.enqueue(index, bytes); }

    // A queue starts once: after stop() this returns false, and a second call while started
    // returns true without another thread. The running count goes up before the thread exists, so
    // the thread's own decrement can't come first.
    bool start() override {
        if (core_.stopped()) return false;
        if (thread_.joinable()) return true;
        device_.queuesRunning_.fetch_add(1);
        const uint64_t startUs = clock_.nowUs();
        // The start time is read on the caller's thread, so a clock moved on before the new thread
        // gets to run doesn't shift the schedule.
        thread_ = std::thread([this, startUs] {
            setThreadName("SynthSoundFile");
            run(startUs);
        });
        return true;
    }

    void stop() override {
        core_.stop();
        // The flag must be set before the interrupt, or the woken thread could look at it too
        // early and go back to sleep.
        quit_.store(true);
        clock_.interrupt();
        // From inside the handler the thread ends by itself once the call returns.
        if (tlQueueThread != this && thread_.joinable()) thread_.join();
    }

    void setVolume(float gain) override { core_.setVolume(gain); }
    bool levelDb(uint32_t windowMs, float& db) override { return core_.level(windowMs, clock_.nowUs(), db); }
    AudioClock& clock() override { return clock_; }

private:
    // Rounded down to whole frames: 44100 Hz over 10000 us gives 441.
    uint64_t framesPerPeriod() const { return core_.format().sampleRate * periodUs_ / 1000000; }

    void run(uint64_t startUs) {
        tlQueueThread = this;
        const AudioQueueFormat& f = core_.format();
        const uint64_t frames = framesPerPeriod();
        for (uint64_t k = 1;; ++k) {
            // Each deadline is counted from the start and not from the last wake-up, so lateness
            // doesn't add up. Counting from 1 makes the first period come due at its end.
            clock_.sleepUntilUs(startUs + k * periodUs_, quit_);
            if (quit_.load()) break;
            // Read once, so a volume change takes effect from the next period and not in the
            // middle of one.
            const float gain = core_.volume();
            samples_.clear();
            const size_t bytes =
                core_.handOn(size_t(frames) * f.bytesPerFrame(), [&](const uint8_t* data, size_t n) {
                    // Each sample is put together from its low byte, then its high byte: 0x00,
                    // 0x80 is -32768. Gain can push it out of range, hence the clamp: 20000 at
                    // gain 2 becomes 32767.
                    for (size_t i = 0; i + 1 < n; i += 2) {
                        const double s = int16_t(uint16_t(data[i] | data[i + 1] << 8)) * double(gain);
                        samples_.push_back(int16_t(std::lround(std::clamp(s, -32768.0, 32767.0))));
                    }
                });
            // Whatever the queued sound doesn't fill counts as silence: 240 bytes of mono against
            // 160 wanted frames is 120 frames played and 40 silent.
            device_.recordQueued(samples_.data(), samples_.size(), frames - bytes / f.bytesPerFrame());
            // Everything handed on must be marked heard before deliverPlayed(), which gives back
            // only buffers heard to their end.
            core_.setHeard(core_.handedFrames(), clock_.nowUs(), false);
            core_.deliverPlayed();
        }
        // The last use of the device by this thread, so the device must outlive it. After a stop
        // from the handler the count falls only here, later than that stop's return.
        device_.queuesRunning_.fetch_sub(1);
    }

    SyntheticAudioDevice& device_;
    AudioClock& clock_;
    AudioQueueCore core_;
    const uint64_t periodUs_;
    // Started and joined by the owner only.
    std::thread thread_;
    std::atomic<bool> quit_{false};
    // One period's samples, written by the queue's thread only.
    std::vector<int16_t> samples_;
};

std::unique_ptr<AudioOutputQueue> SyntheticAudioDevice::openOutputQueue(const AudioQueueFormat& format,
                                                                        AudioQueueHandler& handler,
                                                                        std::string& error) {
    // run() divides by the size of a frame, which needs at least one channel.
    if (settings_.queueFails || format.sampleRate == 0 || format.channels == 0 || format.bufferCount == 0) {
        error = "the synthetic output queue cannot be opened";
        return nullptr;
    }
    queuesOpened_.fetch_add(1);
    return std::make_unique<SyntheticOutputQueue>(*this, format, handler, settings_.queuePeriodUs);
}

void SyntheticAudioDevice::recordQueued(const int16_t* samples, size_t count, uint64_t silentFrames) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Past the limit new samples are dropped and the oldest kept: with a limit of 100 and 90 held,
    // 20 more add 10. Silent frames are still counted. Queues open together share this record, so
    // their periods follow one another in order of arrival.
    const size_t room = settings_.recordLimitSamples > queueRecorded_.size()
                            ? settings_.recordLimitSamples - queueRecorded_.size()
                            : 0;
    queueRecorded_.insert(queueRecorded_.end(), samples, samples + std::min(room, count));
    queueSilentFrames_ += silentFrames;
}

std::vector<int16_t> SyntheticAudioDevice::queuePlayed() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return queueRecorded_;
}

uint64_t SyntheticAudioDevice::queueSilentFrames() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return queueSilentFrames_;
}

}  // namespace platform
