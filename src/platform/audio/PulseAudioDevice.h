// The Linux sound device: PulseAudio (or a server that speaks its protocol), one record
// stream on the default source and one playback stream on the default sink, both on one
// connection whose thread ("PulseAudio") wakes once a period for each: the record stream hands
// over a whole period at a time, the playback stream asks for one when a period has played,
// and its own thread ("AudioPlayout") has the play handler fill it.
// Output queues have a playback stream and a thread each. Names are the descriptions of the
// default source and sink. Lives in kv_platform_pulse so that only its users link libpulse; its
// headers stay in the .cpp file.
#pragma once

#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/audio/AudioDevice.h"

namespace platform {

struct PulseAudioSettings {
    // Server address as libpulse reads it ("unix:/path", "tcp:host"); "" for the user's own.
    std::string server;
    std::string applicationName = "Korvani";
    // The record stream hands over this much at a time and the playback stream is asked for
    // this much at a time (whole 10 ms blocks): the block the capture pacing and the mixer work
    // in, so no block waits for the period's next one.
    uint32_t periodMs = 10;
    // What the playback stream keeps between its last write and the speaker, the sink's own
    // buffer included. The server gives the sink half of what is left after two periods: 10 ms
    // blocks here. At two periods (the least it takes) the sink would run in blocks too small
    // to be timed, and a busy machine that holds the server back then leaves gaps in the sound,
    // which the play sources answer with a start delay raised for the rest of the meeting.
    uint32_t playTargetMs = 40;
    // Bound on connecting to the server and opening a stream.
    uint32_t openTimeoutMs = 2000;
    // Bound on asking the server for the default devices' names.
    uint32_t nameQueryTimeoutMs = 2000;
    // Bound on connecting an output queue's stream.
    uint32_t connectTimeoutMs = 2000;
};

class PulseAudioDevice final : public AudioDevice {
public:
    explicit PulseAudioDevice(PulseAudioSettings settings = {});
    ~PulseAudioDevice() override;
    PulseAudioDevice(const PulseAudioDevice&) = delete;
    PulseAudioDevice& operator=(const PulseAudioDevice&) = delete;

    std::string defaultInputName() override;
    std::string defaultOutputName() override;
    // Open the stream on the caller's thread, so that a missing server is a false answer.
    bool startCapture(AudioCaptureHandler& handler) override;
    void stopCapture() override;
    bool startPlay(AudioPlayHandler& handler) override;
    void stopPlay() override;
    AudioClock& clock() override { return systemAudioClock(); }
    // The streams' latency as the server last reported it with its timing (source or sink and
    // what the stream holds).
    bool latencyUs(uint64_t& capture, uint64_t& play) override;
    // A playback stream of its own, connected on the caller's thread.
    std::unique_ptr<AudioOutputQueue> openOutputQueue(const AudioQueueFormat& format,
                                                      AudioQueueHandler& handler,
                                                      std::string& error) override;

    // The server's text for the last failure of this device ("" when none).
    std::string lastError() const;

private:
    // The connection (its thread, context and the open streams); made by the first start,
    // ended when neither stream is open, so a later start reaches a server that came back.
    struct Connection;
    struct Stream;
    bool open(bool capture, AudioCaptureHandler* captureHandler, AudioPlayHandler* playHandler);
    // The stream closed under the connection's lock: no handler call follows.
    void close(bool capture);
    std::string defaultDeviceName(bool input);
    void setError(const std::string& text);

    const PulseAudioSettings settings_;
    std::unique_ptr<Connection> connection_;
    std::atomic<uint64_t> captureLatencyUs_{0}, playLatencyUs_{0};
    mutable std::mutex errorMutex_;
    std::string lastError_;
};

// An output queue on the default sink of the server in `settings`; null, with the server's
// reason in `error`, when it cannot be opened.
std::unique_ptr<AudioOutputQueue> openPulseOutputQueue(const PulseAudioSettings& settings,
                                                       const AudioQueueFormat& format,
                                                       AudioQueueHandler& handler, std::string& error);

// Registers PulseAudioDevice as the backend "pulseaudio" (priority 10).
void registerPulseAudioBackend(const PulseAudioSettings& settings = {});

}  // namespace platform
