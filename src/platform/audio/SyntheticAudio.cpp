/*
 * Stands in for a sound device: one thread per direction calls the capture or play handler at
 * times taken from the given clock. Captured sound is silence, a tone or given samples, and what
 * the play handler writes is recorded up to a limit. Both loops compute each deadline from their
 * start time, so lateness does not add up, and sleep in waitFor, which a stop interrupts before it
 * joins the thread. The WAV functions at the end turn a file into 16-bit samples.
 */
#include "platform/audio/SyntheticAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/ThreadName.h"

namespace platform {
namespace {

// Spacing of the play buffers. It has to match how long kAudioBlockBytes of sound lasts, or
// playback would run faster or slower than its sound.
constexpr uint64_t kBlockUs = 10000;
// Bytes of sound per second.
constexpr uint64_t kBytesPerSecond = uint64_t(kAudioSampleRate) * kAudioBytesPerSample;

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t readLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

SyntheticAudioDevice::SyntheticAudioDevice(SyntheticAudioSettings settings, AudioClock& clock)
    : settings_(std::move(settings)), clock_(clock) {}

std::vector<std::string> SyntheticAudioDevice::inputNames() {
    std::vector<std::string> names;
    if (!settings_.inputName.empty()) names.push_back(settings_.inputName);
    names.insert(names.end(), settings_.moreInputNames.begin(), settings_.moreInputNames.end());
    return names;
}

// Both threads use this object's members, so they are joined before any member goes away.
SyntheticAudioDevice::~SyntheticAudioDevice() {
    stopCapture();
    stopPlay();
}

// The flags are set before the thread exists, so the loop cannot see a stop left from an earlier
// run. The caller gets the same start time that the loop counts its deadlines from.
template <class Loop>
uint64_t SyntheticAudioDevice::start(Stream& stream, Loop loop) {
    stream.stop.store(false);
    stream.running.store(true);
    const uint64_t startUs = clock_.nowUs();
    stream.thread = std::thread([loop, startUs] {
        setThreadName("SynthAudio");
        loop(startUs);
    });
    return startUs;
}

// The flag is set before the interrupt, so that a sleeper woken by it finds the stop. A handler
// must not call this for its own stream: the thread would join itself.
void SyntheticAudioDevice::stop(Stream& stream) {
    if (!stream.thread.joinable()) return;
    stream.stop.store(true, std::memory_order_release);
    clock_.interrupt();
    stream.thread.join();
    stream.running.store(false);
}

// While the thread sleeps, waitUs holds its deadline; zero means it is working. idle() relies on
// this. Returns false once a stop is asked for.
bool SyntheticAudioDevice::waitFor(Stream& stream, uint64_t deadlineUs) {
    stream.waitUs.store(deadlineUs);
    clock_.sleepUntilUs(deadlineUs, stream.stop);
    stream.waitUs.store(0);
    return !stream.stop.load(std::memory_order_acquire);
}

bool SyntheticAudioDevice::startCapture(AudioCaptureHandler& handler) {
    // A stream already running keeps its first handler; the new one is ignored.
    if (capture_.running.load()) return true;
    // Less than 2 bytes would round down to an empty chunk, whose deadlines never move on.
    if (settings_.captureFails || settings_.captureChunkBytes < 2) return false;
    captureStartUs_.store(
        start(capture_, [this, h = &handler](uint64_t startUs) { captureLoop(h, startUs); }));
    return true;
}

void SyntheticAudioDevice::stopCapture() {
    stop(capture_);
}

bool SyntheticAudioDevice::startPlay(AudioPlayHandler& handler) {
    if (play_.running.load()) return true;
    if (settings_.playFails) return false;
    start(play_, [this, h = &handler](uint64_t startUs) { playLoop(h, startUs); });
    return true;
}

void SyntheticAudioDevice::stopPlay() {
    stop(play_);
}

// A stream whose deadline has come counts as busy even before its thread wakes, so a clock just
// moved forward is not mistaken for finished work.
bool SyntheticAudioDevice::idle() const {
    const uint64_t now = clock_.nowUs();
    const auto waiting = [now](const Stream& s) { return !s.running.load() || s.waitUs.load() > now; };
    return waiting(capture_) && waiting(play_);
}

std::vector<int16_t> SyntheticAudioDevice::played() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return recorded_;
}

int16_t SyntheticAudioDevice::sourceSample(uint64_t index) const {
    switch (settings_.source) {
        case SyntheticAudioSettings::Source::Silence:
            return 0;
        case SyntheticAudioSettings::Source::Tone:
            return int16_t(std::lround(settings_.tonePeak * std::sin(2 * M_PI * settings_.toneHz *
                                                                     double(index) / kAudioSampleRate)));
        case SyntheticAudioSettings::Source::Samples:
            return index < settings_.samples.size() ? settings_.samples[size_t(index)] : int16_t(0);
    }
    return 0;
}

void SyntheticAudioDevice::captureLoop(AudioCaptureHandler* handler, uint64_t startUs) {
    const uint32_t bytes = settings_.captureChunkBytes & ~1u;
    std::vector<int16_t> chunk(bytes / 2);
    for (uint64_t k = 0;; ++k) {
        // A chunk is due when its last sample would have been recorded, hence k + 1: at 32000
        // bytes per second, 640-byte chunks fall due at 20000, 40000 and so on. Multiplying before
        // dividing keeps rounding from building up.
        uint64_t deadline = startUs + settings_.captureOffsetUs + (k + 1) * bytes * 1000000 / kBytesPerSecond;
        // A lasting stall delays its delivery and all later ones; any other delays just its own,
        // and the next returns to the old timetable. Stalls that overlap add up.
        for (const auto& s : settings_.stalls)
            if (s.delivery == k || (s.lasting && s.delivery < k)) deadline += s.lateUs;
        if (!waitFor(capture_, deadline)) break;
        // The position is not reset here, so a later capture goes on where the last one ended.
        for (auto& sample : chunk) sample = sourceSample(sourcePosition_++);
        handler->onAudioCaptured(reinterpret_cast<const uint8_t*>(chunk.data()), bytes);
        deliveries_.fetch_add(1);
    }
}

void SyntheticAudioDevice::playLoop(AudioPlayHandler* handler, uint64_t startUs) {
    const uint32_t ahead = settings_.playAheadBuffers ? settings_.playAheadBuffers : 1;
    std::vector<int16_t> buffer(kAudioBlockBytes / 2);
    for (uint64_t k = 0;; ++k) {
        // The first `ahead` buffers are due at once, then one per block: with 3, k = 0, 1, 2 give
        // period 0 and k = 3 gives 1.
        const uint64_t period = k < ahead ? 0 : k - ahead + 1;
        if (!waitFor(play_, startUs + settings_.playOffsetUs + period * kBlockUs)) break;
        // A handler that fills less leaves silence, never the last buffer again.
        std::fill(buffer.begin(), buffer.end(), int16_t(0));
        handler->onAudioPlay(reinterpret_cast<uint8_t*>(buffer.data()), kAudioBlockBytes);
        {
            std::lock_guard<std::mutex> lock(recordMutex_);
            // Once the limit is reached the handler is still asked for sound, but nothing more is
            // kept.
            const size_t room = settings_.recordLimitSamples > recorded_.size()
                                    ? settings_.recordLimitSamples - recorded_.size()
                                    : 0;
            recorded_.insert(recorded_.end(), buffer.begin(),
                             buffer.begin() + long(std::min(room, buffer.size())));
        }
        playBuffers_.fetch_add(1);
    }
}

// Walks the chunks until the sound data; `out` is changed only on success.
bool parseWav16kMono(const uint8_t* data, size_t size, std::vector<int16_t>& out, std::string* error) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF WAVE file");
    bool haveFormat = false;
    size_t at = 12;
    while (size - at >= 8) {
        const uint8_t* chunk = data + at;
        const uint32_t length = readLe32(chunk + 4);
        const size_t body = at + 8;
        // A data chunk may claim more than the file holds (streams written without a length).
        const size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || available < 16) return fail(error, "format chunk too short");
            const uint8_t* f = data + body;
            const uint16_t tag = readLe16(f);
            // 1: PCM; 0xFFFE: extensible, whose sub-format sox writes for plain PCM too.
            if ((tag != 1 && tag != 0xFFFE) || readLe16(f + 2) != kAudioChannels ||
                readLe32(f + 4) != kAudioSampleRate || readLe16(f + 14) != 16)
                return fail(error, "not 16-bit PCM, 16000 Hz, mono");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(error, "data before the format chunk");
            // An odd last byte is dropped: 7 bytes give 3 samples.
            const size_t n = std::min<size_t>(length, available) / 2;
            out.resize(n);
            if (n) std::memcpy(out.data(), data + body, n * 2);
            return true;
        }
        if (length > available) break;
        // Chunks are padded to an even length.
        const size_t next = body + length + (length & 1);
        // Keeps `at` within `size`; otherwise the unsigned `size - at` above would wrap round, as
        // when a last odd chunk lacks its padding byte.
        if (next > size) break;
        at = next;
    }
    return fail(error, "no data chunk");
}

bool loadWav16kMono(const std::string& path, std::vector<int16_t>& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open the file");
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseWav16kMono(bytes.data(), bytes.size(), out, error);
}

}  // namespace platform
