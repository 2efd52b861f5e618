// A queue of sound buffers played one after another on the default output, for sound that
// comes from a file rather than from the meeting's mixer (the test sound). The owner fills a
// buffer, queues it, and gets it back on the queue's own thread once its last sample has been
// heard. Samples are signed 16-bit little-endian, channels interleaved; rate and channel count
// are the queue's own, given when it is opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioClock.h"

namespace platform {

class AudioOutputQueue;

struct AudioQueueFormat {
    uint32_t sampleRate = 48000;
    uint32_t channels = 1;
    // The queue's buffers: how many, and the bytes each holds.
    uint32_t bufferCount = 3;
    uint32_t bufferBytes = 65536;

    uint32_t bytesPerFrame() const { return channels * 2; }
};

// The level of silence, and of a queue that has not been heard yet.
constexpr float kAudioLevelFloorDb = -120.0f;

// Called on the queue's thread, never while the queue holds a lock of its own.
class AudioQueueHandler {
public:
    // Buffer `index` has been heard to its last sample and is the owner's again: it may be
    // refilled and queued from inside the call.
    virtual void onBufferPlayed(AudioOutputQueue& queue, size_t index) = 0;

protected:
    ~AudioQueueHandler() = default;
};

// Opened by AudioDevice::openOutputQueue on the owner's thread; buffer, enqueue, start, stop,
// setVolume and destruction come from the owner (enqueue also from inside the handler);
// levelDb from any thread.
class AudioOutputQueue {
public:
    // Stops the queue and ends its thread: no handler call runs once it returns.
    virtual ~AudioOutputQueue() = default;

    virtual const AudioQueueFormat& format() const = 0;
    // The memory of buffer `index` (format().bufferBytes long). The owner writes it only while
    // the buffer is its own: before it is queued, and after it came back.
    virtual uint8_t* buffer(size_t index) = 0;
    // Queues the first `bytes` of buffer `index` behind the buffers queued before. False, with
    // nothing queued, once the queue stopped, for a buffer already queued, and for `bytes` that
    // are 0, more than the buffer holds or not whole frames.
    virtual bool enqueue(size_t index, size_t bytes) = 0;
    // Plays what is queued and what is queued later; false when the output does not start.
    virtual bool start() = 0;
    // Ends the sound at once and for good: what is queued is dropped and its buffers are not
    // handed back. Once it returns no handler call runs or begins; called from inside the
    // handler, it makes the running call the last.
    virtual void stop() = 0;
    // The gain of the sound, 0 to 1 (1 plays the samples as they are).
    virtual void setVolume(float gain) = 0;
    // The average power in dBFS of the last `windowMs` of sound heard (what the output still
    // holds is not counted), never below kAudioLevelFloorDb; false once the queue stopped.
    virtual bool levelDb(uint32_t windowMs, float& db) = 0;
    // The clock the queue's thread keeps time with, for threads that follow the sound.
    virtual AudioClock& clock() = 0;
};

}  // namespace platform
