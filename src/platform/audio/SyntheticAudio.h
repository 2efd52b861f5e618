// A sound device for tests: a source that plays silence, a tone or given samples, and a sink
// that keeps what it is given, both paced by an AudioClock (a ManualAudioClock in tests, so
// that every delivery happens at a time the test chose). Each direction has its own thread,
// as a real device has, and so has each output queue, whose sound the sink keeps apart.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioDevice.h"

namespace platform {

struct SyntheticAudioSettings {
    std::string inputName = "Synthetic Microphone";
    std::string outputName = "Synthetic Speaker";
    // Inputs listed after the default one (the microphone above is the one that records).
    std::vector<std::string> moreInputNames;

    enum class Source { Silence, Tone, Samples };
    Source source = Source::Silence;
    double toneHz = 1000;
    double tonePeak = 8000;
    std::vector<int16_t> samples;  // Source::Samples; silence follows their end

    // Bytes per capture delivery (even). Delivery k comes when its last sample has been
    // "recorded": at start + captureOffsetUs + (k + 1) x the chunk's duration.
    uint32_t captureChunkBytes = kAudioBlockBytes;
    uint64_t captureOffsetUs = 0;
    // A delivery that comes late by `lateUs`; those after it keep their own times, so the
    // ones already due follow at once, as a device that catches up. A lasting stall keeps
    // every later delivery that much late too, as a device whose clock fell behind.
    struct Stall {
        uint64_t delivery;
        uint64_t lateUs;
        bool lasting = false;
    };
    std::vector<Stall> stalls;

    // Buffers asked for at once when play starts (a device's queue), then one each 10 ms.
    uint32_t playAheadBuffers = 1;
    uint64_t playOffsetUs = 0;
    // The sink keeps at most this many samples (two minutes).
    size_t recordLimitSamples = size_t(kAudioSampleRate) * 120;

    // A stream that cannot be opened.
    bool captureFails = false;
    bool playFails = false;

    // Output queues: each takes queuePeriodUs of its sound at a time, heard when the period
    // ends (no latency), and goes silent when it has nothing queued. `queueFails`: they cannot
    // be opened.
    uint64_t queuePeriodUs = 10000;
    bool queueFails = false;
};

class SyntheticOutputQueue;

class SyntheticAudioDevice final : public AudioDevice {
public:
    // `clock` is borrowed and must outlive the device.
    SyntheticAudioDevice(SyntheticAudioSettings settings, AudioClock& clock);
    ~SyntheticAudioDevice() override;
    SyntheticAudioDevice(const SyntheticAudioDevice&) = delete;
    SyntheticAudioDevice& operator=(const SyntheticAudioDevice&) = delete;

    std::string defaultInputName() override { return settings_.inputName; }
    std::string defaultOutputName() override { return settings_.outputName; }
    std::vector<std::string> inputNames() override;
    bool startCapture(AudioCaptureHandler& handler) override;
    void stopCapture() override;
    bool startPlay(AudioPlayHandler& handler) override;
    void stopPlay() override;
    AudioClock& clock() override { return clock_; }
    std::unique_ptr<AudioOutputQueue> openOutputQueue(const AudioQueueFormat& format,
                                                      AudioQueueHandler& handler,
                                                      std::string& error) override;

    // What the sink was given, in order. Any thread.
    std::vector<int16_t> played() const;
    // What output queues played, as heard (their gain applied), in order; and the frames of
    // silence they played for want of sound while started. Any thread.
    std::vector<int16_t> queuePlayed() const;
    uint64_t queueSilentFrames() const;
    // Output queues opened, and the threads of started queues that have not ended yet.
    uint64_t queuesOpened() const { return queuesOpened_.load(); }
    uint64_t queuesRunning() const { return queuesRunning_.load(); }
    uint64_t captureDeliveries() const { return deliveries_.load(); }
    uint64_t playBuffers() const { return playBuffers_.load(); }
    bool capturing() const { return capture_.running.load(); }
    bool playing() const { return play_.running.load(); }
    // When the capture schedule of the running (or last) capture began.
    uint64_t captureStartUs() const { return captureStartUs_.load(); }
    // True when every running direction has done all that was due and waits for a time still
    // ahead of the clock: a test may move a manual clock on without racing the device.
    bool idle() const;

private:
    // One direction's thread and the flags it shares with the controlling thread.
    struct Stream {
        std::thread thread;
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
        // The deadline the thread waits for; 0 while it works.
        std::atomic<uint64_t> waitUs{0};
    };
    // Starts `loop(startUs)` on the stream's thread; the start time.
    template <class Loop>
    uint64_t start(Stream& stream, Loop loop);
    void stop(Stream& stream);
    // Waits on the clock for the stream's next deadline; false when the stream is stopped.
    bool waitFor(Stream& stream, uint64_t deadlineUs);
    void captureLoop(AudioCaptureHandler* handler, uint64_t startUs);
    void playLoop(AudioPlayHandler* handler, uint64_t startUs);
    int16_t sourceSample(uint64_t index) const;

    const SyntheticAudioSettings settings_;
    AudioClock& clock_;

    Stream capture_;
    std::atomic<uint64_t> captureStartUs_{0};
    std::atomic<uint64_t> deliveries_{0};
    // Written by the capture thread only.
    uint64_t sourcePosition_ = 0;

    Stream play_;
    std::atomic<uint64_t> playBuffers_{0};
    mutable std::mutex recordMutex_;
    std::vector<int16_t> recorded_;

    friend class SyntheticOutputQueue;
    // Kept under recordMutex_, bounded by recordLimitSamples.
    void recordQueued(const int16_t* samples, size_t count, uint64_t silentFrames);
    std::vector<int16_t> queueRecorded_;
    uint64_t queueSilentFrames_ = 0;
    std::atomic<uint64_t> queuesOpened_{0};
    std::atomic<uint64_t> queuesRunning_{0};
};

// Reads a RIFF WAVE file of 16-bit PCM, 16000 Hz, mono (the one format of the client) into
// `out`. False, with the reason in `error`, for any other file.
bool loadWav16kMono(const std::string& path, std::vector<int16_t>& out, std::string* error = nullptr);
// The same from the file's bytes.
bool parseWav16kMono(const uint8_t* data, size_t size, std::vector<int16_t>& out,
                     std::string* error = nullptr);

}  // namespace platform
