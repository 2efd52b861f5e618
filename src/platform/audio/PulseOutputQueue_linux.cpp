// The PulseAudio output queue: one playback stream at the queue's own rate. The stream, its
// context and main loop belong to the queue's thread once it is open: it hands queued sound to
// the server as the server asks for it, follows how much the sink has played (what it read of
// the stream less its latency) and hands back the buffers heard to their end.
// Other threads talk to it through a few flags and a wake-up of its main loop.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/ThreadName.h"
#include "platform/audio/AudioQueueCore.h"
#include "platform/audio/PulseAudioDevice.h"

namespace platform {
namespace {

// The queue whose thread this is, so that a stop from inside the handler does not wait for
// the thread it runs on.
thread_local const AudioOutputQueue* tlQueueThread = nullptr;

// What the server holds of the queue's sound: a quarter of a second, so that a busy machine
// that holds the queue's thread back does not leave a gap in the sound. A stop drops it, and
// the heard count leaves it out, so neither waits for it.
constexpr pa_usec_t kServerTargetUs = 250000;
constexpr pa_usec_t kServerRequestUs = 20000;
// While it plays the thread looks at the stream's time this often: a buffer heard to its end
// comes back within this.
constexpr pa_usec_t kTickUs = 5000;
// Fresh timing from the server this often while it plays; the thread moves the heard count on
// with its own clock in between.
constexpr uint64_t kTimingUpdateUs = 20000;
// How long a stop waits for the thread to have dropped the server's sound.
constexpr auto kStopWait = std::chrono::seconds(2);

void unref(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

class PulseOutputQueue final : public AudioOutputQueue {
public:
    PulseOutputQueue(const AudioQueueFormat& format, AudioQueueHandler& handler)
        : core_(format, handler, *this) {}
    ~PulseOutputQueue() override;
    PulseOutputQueue(const PulseOutputQueue&) = delete;
    PulseOutputQueue& operator=(const PulseOutputQueue&) = delete;

    // Connects and opens the stream on the caller's thread, then starts the queue's thread.
    bool open(const PulseAudioSettings& settings, std::string& error);

    const AudioQueueFormat& format() const override { return core_.format(); }
    uint8_t* buffer(size_t index) override { return core_.buffer(index); }
    bool enqueue(size_t index, size_t bytes) override;
    bool start() override;
    void stop() override;
    void setVolume(float gain) override;
    bool levelDb(uint32_t windowMs, float& db) override {
        return core_.level(windowMs, systemAudioClock().nowUs(), db);
    }
    AudioClock& clock() override { return systemAudioClock(); }

private:
    template <class Done>
    bool iterateUntil(Done done, std::chrono::steady_clock::time_point deadline);
    void run();
    void wake();
    // Frames heard as of `nowUs`, from the server's latest timing; `advancing` while the sink
    // still holds some of what it read.
    uint64_t heardFrames(uint64_t nowUs, bool& advancing);

    AudioQueueCore core_;
    pa_sample_spec spec_{};
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::thread thread_;
    // The queue's thread's own: set when the server's timing came, and what it said then.
    bool timingFresh_ = false;
    uint64_t timingReadFrames_ = 0;
    uint64_t timingHeardFrames_ = 0;
    uint64_t timingAtUs_ = 0;
    uint64_t lastHeardFrames_ = 0;

    // What other threads ask of the queue's thread, and what it has done.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    bool quit_ = false;
    bool startAsked_ = false;
    bool stopAsked_ = false;
    bool volumeAsked_ = false;
    float volume_ = 1.0f;
    bool flushed_ = false;
    bool ended_ = false;
};

template <class Done>
bool PulseOutputQueue::iterateUntil(Done done, std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
        if (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return false;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0)
            return false;
    }
    return true;
}

bool PulseOutputQueue::open(const PulseAudioSettings& settings, std::string& error) {
    const AudioQueueFormat& f = core_.format();
    spec_.format = PA_SAMPLE_S16LE;
    spec_.rate = f.sampleRate;
    spec_.channels = uint8_t(f.channels);
    if (f.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec_)) {
        error = "the sound server cannot play this format";
        return false;
    }
    loop_ = pa_mainloop_new();
    if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), settings.applicationName.c_str());
    if (!context_) {
        error = "out of memory for the sound server's connection";
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.connectTimeoutMs);
    if (pa_context_connect(context_, settings.server.empty() ? nullptr : settings.server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !iterateUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, deadline)) {
        error = pa_strerror(pa_context_errno(context_));
        return false;
    }
    stream_ = pa_stream_new(context_, "play", &spec_, nullptr);
    if (!stream_) {
        error = pa_strerror(pa_context_errno(context_));
        return false;
    }
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kServerTargetUs, &spec_));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(pa_usec_to_bytes(kServerRequestUs, &spec_));
    attr.fragsize = uint32_t(-1);
    // Corked until start, so that the buffers queued before it wait for it.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    pa_stream_set_latency_update_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseOutputQueue*>(self)->timingFresh_ = true; },
        this);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
        !iterateUntil([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; }, deadline)) {
        error = pa_strerror(pa_context_errno(context_));
        return false;
    }
    running_ = true;
    thread_ = std::thread(&PulseOutputQueue::run, this);
    return true;
}

PulseOutputQueue::~PulseOutputQueue() {
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
}

void PulseOutputQueue::wake() {
    if (loop_) pa_mainloop_wakeup(loop_);
}

bool PulseOutputQueue::enqueue(size_t index, size_t bytes) {
    if (!core_.enqueue(index, bytes)) return false;
    if (tlQueueThread != this) wake();
    return true;
}

bool PulseOutputQueue::start() {
    if (core_.stopped()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || ended_) return false;
        startAsked_ = true;
    }
    wake();
    return true;
}

void PulseOutputQueue::stop() {
    core_.stop();
    std::unique_lock<std::mutex> lock(mutex_);
    stopAsked_ = true;
    if (!running_ || tlQueueThread == this) return;
    lock.unlock();
    wake();
    lock.lock();
    changed_.wait_for(lock, kStopWait, [this] { return flushed_ || ended_; });
}

void PulseOutputQueue::setVolume(float gain) {
    core_.setVolume(gain);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        volume_ = core_.volume();
        volumeAsked_ = true;
    }
    wake();
}

void PulseOutputQueue::run() {
    setThreadName("SoundFilePlay");
    tlQueueThread = this;
    bool started = false, flushed = false, failed = false, wroteSinceTrigger = false;
    uint64_t lastTimingUs = 0;
    for (;;) {
        bool startAsked, stopAsked, volumeAsked;
        float volume;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_) break;
            startAsked = startAsked_;
            stopAsked = stopAsked_;
            volumeAsked = volumeAsked_;
            volumeAsked_ = false;
            volume = volume_;
        }
        if (stopAsked && !flushed) {
            flushed = true;
            unref(pa_stream_flush(stream_, nullptr, nullptr));
            unref(pa_stream_cork(stream_, 1, nullptr, nullptr));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                flushed_ = true;
            }
            changed_.notify_all();
        }
        if (!flushed && !failed &&
            (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
             !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))) {
            failed = true;
            std::fprintf(stderr, "sound output: the stream to the sound server ended: %s\n",
                         pa_strerror(pa_context_errno(context_)));
            // Whoever waits for its buffers sees the sound end rather than wait for ever.
            core_.releaseAll();
        }
        if (failed) {
            core_.deliverPlayed();
        } else if (!flushed) {
            if (volumeAsked) {
                pa_cvolume v;
                pa_cvolume_set(&v, spec_.channels, pa_sw_volume_from_linear(volume));
                unref(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &v, nullptr,
                                                       nullptr));
            }
            if (startAsked && !started) {
                started = true;
                unref(pa_stream_cork(stream_, 0, nullptr, nullptr));
            }
            if (started) {
                const size_t writable = pa_stream_writable_size(stream_);
                if (writable != size_t(-1) && writable > 0 &&
                    core_.handOn(writable, [this](const uint8_t* data, size_t n) {
                        pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE);
                    }) > 0)
                    wroteSinceTrigger = true;
                // Less sound than the server waits for before it plays would wait there for ever.
                if (wroteSinceTrigger && core_.waitingBytes() == 0) {
                    wroteSinceTrigger = false;
                    unref(pa_stream_trigger(stream_, nullptr, nullptr));
                }
                const uint64_t now = systemAudioClock().nowUs();
                if (now - lastTimingUs >= kTimingUpdateUs) {
                    lastTimingUs = now;
                    unref(pa_stream_update_timing_info(stream_, nullptr, nullptr));
                }
                bool advancing = false;
                const uint64_t heard = heardFrames(now, advancing);
                core_.setHeard(heard, now, advancing);
                core_.deliverPlayed();
            }
        }
        const bool ticking = started && !flushed && !failed;
        if (pa_mainloop_prepare(loop_, ticking ? int(kTickUs) : -1) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0) {
            std::fprintf(stderr, "sound output: the sound server's main loop failed\n");
            core_.releaseAll();
            core_.deliverPlayed();
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

// The stream's own clock would do, but it moves on while the stream waits for its first
// sound. So the count is taken from the timing itself: what the sink had read of the stream,
// less what it still held then, and from there on the sink plays at the clock's pace what it
// has read, whether or not the stream feeds it more (its latency at later times is that of
// other sound once the stream ran dry).
uint64_t PulseOutputQueue::heardFrames(uint64_t nowUs, bool& advancing) {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    const uint64_t frameBytes = core_.format().bytesPerFrame();
    if (timing && timingFresh_) {
        timingFresh_ = false;
        const uint64_t read = timing->read_index > 0 ? uint64_t(timing->read_index) : 0;
        const uint64_t held = pa_usec_to_bytes(timing->sink_usec, &spec_);
        timingReadFrames_ = read / frameBytes;
        timingHeardFrames_ = read > held ? (read - held) / frameBytes : 0;
        timingAtUs_ = nowUs;
    }
    uint64_t heard = timingHeardFrames_;
    if (nowUs > timingAtUs_) heard += (nowUs - timingAtUs_) * spec_.rate / 1000000;
    heard = std::max(lastHeardFrames_, std::min(heard, timingReadFrames_));
    lastHeardFrames_ = heard;
    advancing = heard < timingReadFrames_;
    return heard;
}

}  // namespace

std::unique_ptr<AudioOutputQueue> openPulseOutputQueue(const PulseAudioSettings& settings,
                                                       const AudioQueueFormat& format,
                                                       AudioQueueHandler& handler, std::string& error) {
    auto queue = std::make_unique<PulseOutputQueue>(format, handler);
    if (!queue->open(settings, error)) return nullptr;
    return queue;
}

}  // namespace platform
