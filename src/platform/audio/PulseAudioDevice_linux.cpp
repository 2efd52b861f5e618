/*
 * Runs capture and playback through libpulse's threaded main loop, whose lock guards the context
 * and both streams. The first start connects and later ones share the connection; closing the last
 * stream ends it. Captured data goes to its handler straight from the loop's thread, while a
 * playback request only wakes the playout thread, which calls the play handler without the loop's
 * lock and takes the lock again to write. Device names come from a separate, short-lived
 * connection driven on the caller's thread.
 */
#include "platform/audio/PulseAudioDevice.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ThreadName.h"

namespace platform {

namespace {

// Both streams use the meeting's own format; the server converts to and from what the hardware
// runs at.
const pa_sample_spec kSpec = {PA_SAMPLE_S16LE, kAudioSampleRate, uint8_t(kAudioChannels)};

uint32_t bytesFor(uint32_t ms) {
    // 0 ms counts as 10. A block is 320 bytes, so 40 ms gives 1280.
    return kAudioBlockBytes * (ms ? ms : 10) / 10;
}

// What the name query collects; filled by the callbacks on the query's own main loop.
struct NameQuery {
    bool input = true;
    // Keeps the request from being sent again on each pass of the query's loop while the answer is
    // on its way.
    bool asked = false;
    bool done = false;
    std::string device;
    std::string description;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* q = static_cast<NameQuery*>(user);
    // The answer comes as one call per entry and then one with eol set (negative on failure), so
    // the description is in place before done ends the query.
    if (eol != 0) {
        q->done = true;
        return;
    }
    if (info && info->description) q->description = info->description;
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* q = static_cast<NameQuery*>(user);
    if (eol != 0) {
        q->done = true;
        return;
    }
    if (info && info->description) q->description = info->description;
}

// First half of the query: the server's answer gives only the default device's name, and a second
// request, by that name, fetches its description. With no default device, or when the second
// request cannot be sent, the query ends with an empty description.
void onServerInfo(pa_context* c, const pa_server_info* info, void* user) {
    auto* q = static_cast<NameQuery*>(user);
    const char* name = info ? (q->input ? info->default_source_name : info->default_sink_name) : nullptr;
    if (!name) {
        q->done = true;
        return;
    }
    q->device = name;
    pa_operation* op = q->input ? pa_context_get_source_info_by_name(c, name, &onSourceInfo, q)
                                : pa_context_get_sink_info_by_name(c, name, &onSinkInfo, q);
    if (op)
        pa_operation_unref(op);
    else
        q->done = true;
}

}  // namespace

PulseAudioDevice::PulseAudioDevice(PulseAudioSettings settings) : settings_(std::move(settings)) {}

PulseAudioDevice::~PulseAudioDevice() {
    // Whichever of the two closes the last open stream also ends the connection; with nothing open
    // both do nothing.
    stopCapture();
    stopPlay();
}

void PulseAudioDevice::setError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = text;
}

std::string PulseAudioDevice::lastError() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
}

std::string PulseAudioDevice::defaultDeviceName(bool input) {
    // A private loop and context, so names can be asked for whether or not a stream is open, and
    // without touching the streams' thread. The callbacks run inside the dispatch below, on this
    // thread, so q needs no lock.
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return "";
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), settings_.applicationName.c_str());
    NameQuery q;
    q.input = input;
    if (context && pa_context_connect(context, settings_.server.empty() ? nullptr : settings_.server.c_str(),
                                      PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.nameQueryTimeoutMs);
        while (!q.done) {
            const pa_context_state_t state = pa_context_get_state(context);
            // A failed or ended context will not answer any more, so there is no use in waiting
            // out the bound.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !q.asked) {
                q.asked = true;
                if (pa_operation* op = pa_context_get_server_info(context, &onServerInfo, &q))
                    pa_operation_unref(op);
                else
                    break;
            }
            // The time left is worked out again on each pass, so a run of small events cannot
            // stretch the wait beyond the one deadline.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        if (!q.done) setError(pa_strerror(pa_context_errno(context)));
        pa_context_disconnect(context);
    }
    // The context uses the loop's API, so it has to go before the loop is freed.
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return q.done ? q.description : "";
}

std::string PulseAudioDevice::defaultInputName() {
    return defaultDeviceName(true);
}
std::string PulseAudioDevice::defaultOutputName() {
    return defaultDeviceName(false);
}

namespace {

void noteLatency(pa_stream* s, std::atomic<uint64_t>& to) {
    pa_usec_t us = 0;
    int negative = 0;
    // The call fails while no timing has come from the server yet; the last figure then stays. A
    // negative latency is stored as 0, since the figure is unsigned.
    if (pa_stream_get_latency(s, &us, &negative) == 0) to.store(negative ? 0 : uint64_t(us));
}

// Wakes whoever waits on the loop for a state to change.
void signalLoop(void* loop) {
    // The 0 means the signalling callback does not wait for the woken thread to take note.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

// One open direction: either capture or play is set, and the handler is borrowed, so it must
// outlive the stream. latencyUs points at the device's own atomic, which lets latencyUs() answer
// without the loop's lock.
struct PulseAudioDevice::Stream {
    pa_stream* stream = nullptr;
    std::atomic<uint64_t>* latencyUs = nullptr;
    AudioCaptureHandler* capture = nullptr;
    AudioPlayHandler* play = nullptr;
    // The playback side's own thread, woken by the server's requests: decoding and mixing
    // what is asked for happens there, so the connection's thread only passes data on.
    std::thread playout;
    std::mutex wakeMutex;
    std::condition_variable wakeUp;
    bool wake = false;
    bool stop = false;
    std::vector<uint8_t> blocks;

    void wakePlayout() {
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            // A flag and not a count: several requests before the thread runs become one pass,
            // which reads the whole writable size anyway.
            wake = true;
        }
        wakeUp.notify_one();
    }
    void stopPlayout() {
        // A capture stream has no playout thread, so close can call this for either direction.
        if (!playout.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            stop = true;
        }
        wakeUp.notify_one();
        // The caller must not hold the loop's lock: the thread may be waiting for it to write, and
        // the join would then never end.
        playout.join();
    }
    // What the server asks for, read under the loop's lock when woken (a request seen twice
    // is then asked for once), in whole blocks from the handler (a part of a block is asked
    // for again with the next request); a handler that fills less leaves silence, never the
    // last block again.
    void runPlayout(pa_threaded_mainloop* loop) {
        setThreadName("AudioPlayout");
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(wakeMutex);
                wakeUp.wait(lock, [this] { return wake || stop; });
                if (stop) return;
                // Cleared before the size is read, so a request that arrives during the pass sets
                // it again and brings another pass.
                wake = false;
            }
            pa_threaded_mainloop_lock(loop);
            const size_t writable = pa_stream_writable_size(stream);
            pa_threaded_mainloop_unlock(loop);
            if (writable == size_t(-1)) continue;
            // With 1000 bytes writable, three blocks (960 bytes) are filled and the remaining 40
            // are left in the server's count.
            const size_t bytes = writable / kAudioBlockBytes * kAudioBlockBytes;
            if (bytes == 0) continue;
            blocks.assign(bytes, 0);
            for (size_t at = 0; at < bytes; at += kAudioBlockBytes)
                play->onAudioPlay(blocks.data() + at, kAudioBlockBytes);
            // The lock was free while the handler ran, so slow mixing did not hold up capture on
            // the loop's thread.
            pa_threaded_mainloop_lock(loop);
            // With no free callback given, libpulse copies the data, so blocks can be filled again
            // on the next pass.
            pa_stream_write(stream, blocks.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
            noteLatency(stream, *latencyUs);
            pa_threaded_mainloop_unlock(loop);
        }
    }
};

struct PulseAudioDevice::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::unique_ptr<Stream> capture, play;
    bool timedOut = false;

    ~Connection() {
        // The thread is stopped first, so no callback can run while the context is taken apart.
        // Stopping waits for that thread, which needs the loop's lock to finish, so the lock must
        // not be held when a Connection is destroyed.
        if (loop) pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_threaded_mainloop_free(loop);
    }

    // With the loop's lock held: waits until `ready` answers 1 (true) or -1 (false), or the
    // bound has passed (false).
    template <class Ready>
    bool waitFor(uint32_t timeoutMs, Ready ready) {
        timedOut = false;
        // The bound is a timer on the loop itself: it fires on the loop's thread and wakes the
        // waiter just as a change of state does.
        pa_time_event* timer = pa_context_rttime_new(
            context, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
                auto* c = static_cast<Connection*>(self);
                c->timedOut = true;
                signalLoop(c->loop);
            },
            this);
        // The state is tested before the first wait, so a change that has already happened is not
        // missed. Waiting releases the loop's lock, which is what lets the callbacks run
        // meanwhile.
        int r = 0;
        while ((r = ready()) == 0 && !timedOut) pa_threaded_mainloop_wait(loop);
        // Freed while the lock is held, so a timer that is no longer needed cannot mark a later
        // wait as timed out.
        if (timer) pa_threaded_mainloop_get_api(loop)->time_free(timer);
        return r > 0;
    }
};

bool PulseAudioDevice::open(bool capture, AudioCaptureHandler* captureHandler,
                            AudioPlayHandler* playHandler) {
    if (!connection_) {
        // Held locally until the server is ready: on an early return its destructor cleans up, and
        // connection_ stays empty for the next attempt.
        auto c = std::make_unique<Connection>();
        c->loop = pa_threaded_mainloop_new();
        if (c->loop) {
            pa_threaded_mainloop_set_name(c->loop, "PulseAudio");
            c->context =
                pa_context_new(pa_threaded_mainloop_get_api(c->loop), settings_.applicationName.c_str());
        }
        if (!c->context) {
            setError("out of memory for the sound server's connection");
            return false;
        }
        // Set before the thread starts; without this signal waitFor would notice a change of state
        // only when its timer fired.
        pa_context_set_state_callback(
            c->context, [](pa_context*, void* loop) { signalLoop(loop); }, c->loop);
        if (pa_threaded_mainloop_start(c->loop) < 0) {
            setError("the sound server's thread did not start");
            return false;
        }
        pa_threaded_mainloop_lock(c->loop);
        const bool ready =
            pa_context_connect(c->context, settings_.server.empty() ? nullptr : settings_.server.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            c->waitFor(settings_.openTimeoutMs, [&] {
                const pa_context_state_t state = pa_context_get_state(c->context);
                return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
            });
        if (!ready)
            setError(c->timedOut ? "the sound server did not answer"
                                 : pa_strerror(pa_context_errno(c->context)));
        // Unlocked before the return below, which destroys the connection and so stops its thread.
        pa_threaded_mainloop_unlock(c->loop);
        if (!ready) return false;
        connection_ = std::move(c);
    }
    Connection& c = *connection_;
    pa_threaded_mainloop_lock(c.loop);
    auto stream = std::make_unique<Stream>();
    stream->capture = captureHandler;
    stream->play = playHandler;
    stream->latencyUs = capture ? &captureLatencyUs_ : &playLatencyUs_;
    stream->stream = pa_stream_new(c.context, capture ? "capture" : "play", &kSpec, nullptr);
    bool ok = stream->stream != nullptr;
    if (ok) {
        pa_stream_set_state_callback(
            stream->stream, [](pa_stream*, void* loop) { signalLoop(loop); }, c.loop);
        pa_buffer_attr attr;
        // The value -1 leaves a field to the server; each direction below then sets only the
        // fields that matter to it.
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const uint32_t period = bytesFor(settings_.periodMs);
        // The server sizes its own buffer to what is asked here, so the whole path keeps to it;
        // its timing comes now and then for the latency figures.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_INTERPOLATE_TIMING);
        if (capture) {
            attr.fragsize = period;
            // The data as the server hands it over, a period at a time; holes are skipped.
            pa_stream_set_read_callback(
                stream->stream,
                [](pa_stream* s, size_t, void* user) {
                    auto* self = static_cast<Stream*>(user);
                    const void* data = nullptr;
                    size_t n = 0;
                    // A hole comes as a null pointer with a length: it has to be dropped like data
                    // or the loop would meet it again. A length of 0 means an empty buffer, which
                    // must not be dropped, so the loop ends there.
                    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) >= 0 && n > 0) {
                        if (data) self->capture->onAudioCaptured(static_cast<const uint8_t*>(data), n);
                        pa_stream_drop(s);
                    }
                    noteLatency(s, *self->latencyUs);
                },
                stream.get());
            ok = pa_stream_connect_record(stream->stream, nullptr, &attr, flags) >= 0;
        } else {
            // With the defaults this is the larger of 1280 and 640 bytes, so 1280. A period of 30
            // ms would raise it to 1920, keeping room for two whole periods.
            attr.tlength = std::max(bytesFor(settings_.playTargetMs), 2 * period);
            attr.minreq = period;
            // Playback starts once one period is queued rather than waiting for the whole target
            // to fill.
            attr.prebuf = period;
            pa_stream_set_write_callback(
                stream->stream,
                [](pa_stream*, size_t, void* user) { static_cast<Stream*>(user)->wakePlayout(); },
                stream.get());
            ok = pa_stream_connect_playback(stream->stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
        }
        ok = ok && c.waitFor(settings_.openTimeoutMs, [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream->stream);
            return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
        });
    }
    if (!ok) {
        setError(c.timedOut ? "the sound server did not open the stream"
                            : pa_strerror(pa_context_errno(c.context)));
        // The callbacks carry a raw pointer to this Stream, which is destroyed when open returns,
        // so they are removed while the lock still keeps the loop's thread out.
        if (stream->stream) {
            pa_stream_set_read_callback(stream->stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream->stream, nullptr, nullptr);
            pa_stream_disconnect(stream->stream);
            pa_stream_unref(stream->stream);
        }
    } else {
        // The server may have asked for data while the wait above had released the lock; wake
        // remembers that, so the first request is not lost. The thread cannot touch the stream
        // until the lock is released below.
        if (!capture) stream->playout = std::thread(&Stream::runPlayout, stream.get(), c.loop);
        (capture ? c.capture : c.play) = std::move(stream);
    }
    // After a failed first stream this also drops the connection just made, so the next start
    // connects anew.
    const bool idle = !c.capture && !c.play;
    pa_threaded_mainloop_unlock(c.loop);
    if (idle) connection_.reset();
    return ok;
}

// Must not be called from a handler: the playout thread cannot join itself, and the loop's thread
// may not take its own lock. Closing a direction that is not open is harmless.
void PulseAudioDevice::close(bool capture) {
    if (!connection_) return;
    Connection& c = *connection_;
    std::unique_ptr<Stream>& stream = capture ? c.capture : c.play;
    // Outside the loop's lock, which the playout thread takes to write.
    if (stream) stream->stopPlayout();
    // Taking the lock waits for a callback that is still running; with the callbacks removed under
    // it, none can reach the Stream after it is freed.
    pa_threaded_mainloop_lock(c.loop);
    if (stream) {
        pa_stream_set_state_callback(stream->stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream->stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream->stream, nullptr, nullptr);
        pa_stream_disconnect(stream->stream);
        pa_stream_unref(stream->stream);
        stream.reset();
    }
    const bool idle = !c.capture && !c.play;
    pa_threaded_mainloop_unlock(c.loop);
    // Only after the unlock, because the destructor stops the loop's thread.
    if (idle) connection_.reset();
}

bool PulseAudioDevice::latencyUs(uint64_t& capture, uint64_t& play) {
    // Each figure is 0 until a first measurement, and keeps its last value after its stream has
    // closed.
    capture = captureLatencyUs_.load();
    play = playLatencyUs_.load();
    return true;
}

bool PulseAudioDevice::startCapture(AudioCaptureHandler& handler) {
    // The running stream keeps the handler it was opened with; the one passed here is not used.
    if (connection_ && connection_->capture) return true;
    return open(true, &handler, nullptr);
}

void PulseAudioDevice::stopCapture() {
    close(true);
}

bool PulseAudioDevice::startPlay(AudioPlayHandler& handler) {
    if (connection_ && connection_->play) return true;
    return open(false, nullptr, &handler);
}

void PulseAudioDevice::stopPlay() {
    close(false);
}

std::unique_ptr<AudioOutputQueue> PulseAudioDevice::openOutputQueue(const AudioQueueFormat& format,
                                                                    AudioQueueHandler& handler,
                                                                    std::string& error) {
    // Works from the settings alone, so a queue can be opened with neither capture nor play
    // running.
    std::unique_ptr<AudioOutputQueue> queue = openPulseOutputQueue(settings_, format, handler, error);
    if (!queue) setError(error);
    return queue;
}

void registerPulseAudioBackend(const PulseAudioSettings& settings) {
    // The settings are copied into the factory, so the caller's need not live on, and each device
    // made gets its own copy.
    registerAudioBackend("pulseaudio", 10,
                         [settings] { return std::make_unique<PulseAudioDevice>(settings); });
}

}  // namespace platform
