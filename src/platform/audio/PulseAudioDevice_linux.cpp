#include "platform/audio/PulseAudioDevice.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

struct PulseAudioDevice::Stream {
    pa_simple* simple = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
};

namespace {

const pa_sample_spec kSpec = {PA_SAMPLE_S16LE, kAudioSampleRate, uint8_t(kAudioChannels)};

uint32_t bytesFor(uint32_t ms) {
    return kAudioBlockBytes * (ms ? ms : 10) / 10;
}

// What the name query collects; filled by the callbacks on the query's own main loop.
struct NameQuery {
    bool input = true;
    bool asked = false;
    bool done = false;
    std::string device;
    std::string description;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* q = static_cast<NameQuery*>(user);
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
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !q.asked) {
                q.asked = true;
                if (pa_operation* op = pa_context_get_server_info(context, &onServerInfo, &q))
                    pa_operation_unref(op);
                else
                    break;
            }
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

// A stream of the one format on the default device; null (and the server's reason in
// `error`) when it cannot be opened.
pa_simple* openStream(const PulseAudioSettings& settings, pa_stream_direction_t direction,
                      const pa_buffer_attr& attr, int* error) {
    return pa_simple_new(settings.server.empty() ? nullptr : settings.server.c_str(),
                         settings.applicationName.c_str(), direction, nullptr,
                         direction == PA_STREAM_RECORD ? "capture" : "play", &kSpec, nullptr, &attr, error);
}

}  // namespace

bool PulseAudioDevice::startCapture(AudioCaptureHandler& handler) {
    if (capture_) return true;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = bytesFor(settings_.recordFragmentMs);
    int error = 0;
    pa_simple* s = openStream(settings_, PA_STREAM_RECORD, attr, &error);
    if (!s) {
        setError(pa_strerror(error));
        return false;
    }
    capture_ = std::make_unique<Stream>();
    capture_->simple = s;
    capture_->thread = std::thread(&PulseAudioDevice::captureLoop, this, capture_.get(), &handler);
    return true;
}

// The capture thread notices within one fragment, when its read returns; the play thread
// after its current write, at most one target length.
void PulseAudioDevice::close(std::unique_ptr<Stream>& stream) {
    if (!stream) return;
    stream->stop.store(true);
    stream->thread.join();
    pa_simple_free(stream->simple);
    stream.reset();
}

void PulseAudioDevice::stopCapture() {
    close(capture_);
}

bool PulseAudioDevice::startPlay(AudioPlayHandler& handler) {
    if (play_) return true;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = bytesFor(settings_.playTargetMs);
    attr.prebuf = uint32_t(-1);
    attr.minreq = kAudioBlockBytes;
    attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* s = openStream(settings_, PA_STREAM_PLAYBACK, attr, &error);
    if (!s) {
        setError(pa_strerror(error));
        return false;
    }
    play_ = std::make_unique<Stream>();
    play_->simple = s;
    play_->thread = std::thread(&PulseAudioDevice::playLoop, this, play_.get(), &handler);
    return true;
}

void PulseAudioDevice::stopPlay() {
    close(play_);
}

void PulseAudioDevice::captureLoop(Stream* stream, AudioCaptureHandler* handler) {
    std::vector<uint8_t> block(kAudioBlockBytes);
    while (!stream->stop.load()) {
        int error = 0;
        if (pa_simple_read(stream->simple, block.data(), block.size(), &error) < 0) {
            setError(pa_strerror(error));
            return;
        }
        handler->onAudioCaptured(block.data(), block.size());
    }
}

void PulseAudioDevice::playLoop(Stream* stream, AudioPlayHandler* handler) {
    std::vector<uint8_t> block(kAudioBlockBytes);
    while (!stream->stop.load()) {
        // A handler that fills less leaves silence, never the last buffer again.
        std::fill(block.begin(), block.end(), uint8_t(0));
        handler->onAudioPlay(block.data(), block.size());
        int error = 0;
        if (pa_simple_write(stream->simple, block.data(), block.size(), &error) < 0) {
            setError(pa_strerror(error));
            return;
        }
    }
}

std::unique_ptr<AudioOutputQueue> PulseAudioDevice::openOutputQueue(const AudioQueueFormat& format,
                                                                    AudioQueueHandler& handler,
                                                                    std::string& error) {
    std::unique_ptr<AudioOutputQueue> queue = openPulseOutputQueue(settings_, format, handler, error);
    if (!queue) setError(error);
    return queue;
}

void registerPulseAudioBackend(const PulseAudioSettings& settings) {
    registerAudioBackend("pulseaudio", 10,
                         [settings] { return std::make_unique<PulseAudioDevice>(settings); });
}

}  // namespace platform
