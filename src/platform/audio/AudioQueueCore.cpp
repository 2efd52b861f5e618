/*
 * Tracks queued buffers through three stages: waiting, handed to the output, and heard. Positions
 * are frame counts from the start of the stream, and a buffer goes back to its owner once the
 * heard count reaches its end frame. The queue's thread reports progress with setHeard and then
 * calls deliverPlayed, which runs the handler without the mutex. The level comes from the energy
 * metered at hand-over, read at the heard position.
 */
#include "platform/audio/AudioQueueCore.h"

#include <cmath>

namespace platform {

AudioQueueCore::AudioQueueCore(const AudioQueueFormat& format, AudioQueueHandler& handler,
                               AudioOutputQueue& queue)
    : format_(format),
      handler_(handler),
      queue_(queue),
      buffers_(format.bufferCount, std::vector<uint8_t>(format.bufferBytes)),
      queuedFlags_(format.bufferCount, false),
      framesPerSegment_(std::max<uint32_t>(1, format.sampleRate / 1000)),
      energy_(kLevelSegments, 0.0) {}

uint8_t* AudioQueueCore::buffer(size_t index) {
    return index < buffers_.size() ? buffers_[index].data() : nullptr;
}

bool AudioQueueCore::enqueue(size_t index, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t frame = format_.bytesPerFrame();
    if (stopped_ || index >= buffers_.size() || queuedFlags_[index] || bytes == 0 ||
        bytes > format_.bufferBytes || bytes % frame != 0)
        return false;
    queuedFlags_[index] = true;
    // The running total gives each entry its end: two buffers of 4800 frames end at 4800 and 9600.
    queuedFrames_ += bytes / frame;
    queued_.push_back(Entry{index, bytes, 0, queuedFrames_});
    return true;
}

size_t AudioQueueCore::waitingBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (size_t i = handAt_; i < queued_.size(); ++i) n += queued_[i].bytes - queued_[i].handed;
    return n;
}

uint64_t AudioQueueCore::handedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handedFrames_;
}

void AudioQueueCore::meter(const uint8_t* data, size_t bytes) {
    const uint32_t channels = format_.channels;
    const size_t frames = bytes / format_.bytesPerFrame();
    for (size_t f = 0; f < frames; ++f, ++handedFrames_) {
        // At 48000 Hz a segment is 48 frames, so frame 100 adds to segment 2. The first frame of a
        // segment clears what the ring held there from 8192 segments earlier.
        double& slot = energy_[(handedFrames_ / framesPerSegment_) % kLevelSegments];
        if (handedFrames_ % framesPerSegment_ == 0) slot = 0;
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + (f * channels + c) * 2;
            const double s = int16_t(uint16_t(p[0] | p[1] << 8));
            slot += s * s;
        }
    }
}

void AudioQueueCore::setHeard(uint64_t frames, uint64_t nowUs, bool advancing) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The heard count neither goes back nor passes what was handed on, whatever the output
    // reports.
    heardFrames_ = std::max(heardFrames_, std::min(frames, handedFrames_));
    heardAtUs_ = nowUs;
    advancing_ = advancing;
}

void AudioQueueCore::releaseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
}

void AudioQueueCore::deliverPlayed() {
    std::unique_lock<std::mutex> lock(mutex_);
    delivering_ = true;
    deliveringThread_ = std::this_thread::get_id();
    while (!stopped_ && !queued_.empty() && (released_ || queued_.front().endFrame <= heardFrames_)) {
        // The entry and its flag are cleared before the handler runs, so the handler can queue the
        // same buffer again. The loop reads all state afresh once the lock is back, because a
        // handler may also have stopped the queue.
        const size_t index = queued_.front().index;
        queued_.pop_front();
        // The front was taken whole unless the output went away before it took it.
        if (handAt_ > 0) --handAt_;
        queuedFlags_[index] = false;
        lock.unlock();
        handler_.onBufferPlayed(queue_, index);
        lock.lock();
    }
    delivering_ = false;
    deliveringThread_ = std::thread::id();
    idle_.notify_all();
}

bool AudioQueueCore::stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool first = !stopped_;
    stopped_ = true;
    queued_.clear();
    handAt_ = 0;
    // A stop from inside the handler must not wait, since the delivery it would wait for is its
    // own caller.
    if (deliveringThread_ != std::this_thread::get_id()) idle_.wait(lock, [this] { return !delivering_; });
    return first;
}

bool AudioQueueCore::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void AudioQueueCore::setVolume(float gain) {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = std::clamp(gain, 0.0f, 1.0f);
}

float AudioQueueCore::volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

uint64_t AudioQueueCore::heardAtLocked(uint64_t nowUs) const {
    uint64_t heard = heardFrames_;
    // Moves the last report on by the time passed: 5000 us at 48000 Hz adds 240 frames. The limit
    // below keeps the estimate within the sound handed on.
    if (advancing_ && nowUs > heardAtUs_) heard += (nowUs - heardAtUs_) * format_.sampleRate / 1000000;
    return std::min(heard, handedFrames_);
}

bool AudioQueueCore::level(uint32_t windowMs, uint64_t nowUs, float& db) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    const uint64_t heard = heardAtLocked(nowUs);
    const uint64_t window = uint64_t(windowMs) * format_.sampleRate / 1000;
    const uint64_t from = heard > window ? heard - window : 0;
    // Whole segments only: a window's edges are off by less than 1 ms each.
    uint64_t first = (from + framesPerSegment_ - 1) / framesPerSegment_;
    // At 48000 Hz with 10010 frames heard, a 100 ms window starts at frame 5210; rounding up gives
    // segment 109 and the end is segment 208, so 99 whole segments count.
    const uint64_t end = heard / framesPerSegment_;
    const uint64_t newest = handedFrames_ / framesPerSegment_;
    // Older segments have been overwritten: with newest at 8192, slot 0 holds segment 8192 and the
    // oldest one left is 1.
    if (newest >= kLevelSegments) first = std::max(first, newest - kLevelSegments + 1);
    db = kAudioLevelFloorDb;
    if (end <= first) return true;
    double sum = 0;
    for (uint64_t s = first; s < end; ++s) sum += energy_[s % kLevelSegments];
    const double samples = double(end - first) * framesPerSegment_ * format_.channels;
    // Samples are metered before the gain, so the volume enters here, squared because this is
    // power: a gain of 0.5 lowers the level by about 6 dB. A power of 0 keeps the floor, as its
    // logarithm has no finite value.
    const double power = sum / (samples * 32768.0 * 32768.0) * double(volume_) * double(volume_);
    if (power > 0) db = std::max(kAudioLevelFloorDb, float(10 * std::log10(power)));
    return true;
}

}  // namespace platform
