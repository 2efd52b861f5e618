// What every output queue shares, whatever carries its sound to the speaker: the buffers, the
// order they were queued in, how much of them the output has taken and has played, the gate
// that lets stop() wait out a running handler call, and the level of what was heard.
//
// Threads: enqueue comes from the owner or from inside the handler; handOn, setHeard,
// releaseAll and deliverPlayed from the queue's own thread; stop and level from any thread.
// One mutex guards everything; the handler is called without it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutputQueue.h"

namespace platform {

class AudioQueueCore {
public:
    // `queue` is the queue the handler is told about; both are borrowed.
    AudioQueueCore(const AudioQueueFormat& format, AudioQueueHandler& handler, AudioOutputQueue& queue);
    AudioQueueCore(const AudioQueueCore&) = delete;
    AudioQueueCore& operator=(const AudioQueueCore&) = delete;

    const AudioQueueFormat& format() const { return format_; }
    uint8_t* buffer(size_t index);
    bool enqueue(size_t index, size_t bytes);

    // Hands on to the output up to `maxBytes` (whole frames) of queued sound it has not taken
    // yet: `write(data, bytes)` is called under the core's lock, once per buffer touched, and
    // must not call into the queue. Returns the bytes handed on.
    template <class Write>
    size_t handOn(size_t maxBytes, Write&& write) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t done = 0;
        const size_t frame = format_.bytesPerFrame();
        maxBytes -= maxBytes % frame;
        while (!stopped_ && done < maxBytes && handAt_ < queued_.size()) {
            Entry& e = queued_[handAt_];
            const size_t n = std::min(maxBytes - done, e.bytes - e.handed);
            const uint8_t* data = buffers_[e.index].data() + e.handed;
            write(data, n);
            meter(data, n);
            e.handed += n;
            done += n;
            if (e.handed == e.bytes) ++handAt_;
        }
        return done;
    }
    // Queued bytes the output has not taken yet.
    size_t waitingBytes() const;
    // Frames handed on so far.
    uint64_t handedFrames() const;

    // The output has played `frames` of the frames handed on, as of `nowUs` on the queue's
    // clock. `advancing`: the count keeps growing with the clock until the next report, so a
    // level asked for meanwhile moves it on by the time passed.
    void setHeard(uint64_t frames, uint64_t nowUs, bool advancing);
    // The output is gone: every queued buffer counts as heard, so its owner sees the sound end.
    void releaseAll();
    // Hands back, in order, every buffer heard to its end, calling the handler on the calling
    // thread (the queue's) for each.
    void deliverPlayed();

    // Drops what is queued and refuses more; waits for a running deliverPlayed unless called
    // from inside it. True the first time.
    bool stop();
    bool stopped() const;

    void setVolume(float gain);
    float volume() const;
    // Average power in dBFS of the `windowMs` heard before `nowUs`; false once stopped.
    bool level(uint32_t windowMs, uint64_t nowUs, float& db) const;

private:
    struct Entry {
        size_t index = 0;
        size_t bytes = 0;
        size_t handed = 0;
        // The stream's frame count once this buffer has been played to its end.
        uint64_t endFrame = 0;
    };
    void meter(const uint8_t* data, size_t bytes);
    uint64_t heardAtLocked(uint64_t nowUs) const;

    const AudioQueueFormat format_;
    AudioQueueHandler& handler_;
    AudioOutputQueue& queue_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<bool> queuedFlags_;
    std::deque<Entry> queued_;
    // The first entry the output has not taken whole.
    size_t handAt_ = 0;
    uint64_t queuedFrames_ = 0;
    uint64_t handedFrames_ = 0;
    uint64_t heardFrames_ = 0;
    uint64_t heardAtUs_ = 0;
    bool advancing_ = false;
    bool stopped_ = false;
    bool released_ = false;
    bool delivering_ = false;
    std::thread::id deliveringThread_;
    float volume_ = 1.0f;

    // The level meter: the sum of squares of every 1 ms of sound handed on, in a ring that
    // reaches back kLevelSegments ms, far beyond any output's latency plus a level window.
    static constexpr size_t kLevelSegments = 8192;
    uint32_t framesPerSegment_ = 1;
    std::vector<double> energy_;
};

}  // namespace platform
