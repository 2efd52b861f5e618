// The Linux sound device: PulseAudio (or a server that speaks its protocol), one record
// stream on the default source and one playback stream on the default sink, each on its own
// thread, and output queues with a playback stream and a thread each. Names are the descriptions of the
// default source and sink. Lives in kv_platform_pulse so that only its users link libpulse; its headers stay
// in the .cpp file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioDevice.h"

namespace platform {

struct PulseAudioSettings {
    // Server address as libpulse reads it ("unix:/path", "tcp:host"); "" for the user's own.
    std::string server;
    std::string applicationName = "Korvani";
    // The record stream hands over this much at a time; the play stream keeps this much queued.
    uint32_t recordFragmentMs = 10;
    uint32_t playTargetMs = 20;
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
    // A playback stream of its own, connected on the caller's thread.
    std::unique_ptr<AudioOutputQueue> openOutputQueue(const AudioQueueFormat& format,
                                                      AudioQueueHandler& handler,
                                                      std::string& error) override;

    // The server's text for the last failure of this device ("" when none).
    std::string lastError() const;

private:
    // One open stream and the thread that reads or writes it.
    struct Stream;
    void captureLoop(Stream* stream, AudioCaptureHandler* handler);
    void playLoop(Stream* stream, AudioPlayHandler* handler);
    // Ends the stream's thread, then closes the stream.
    void close(std::unique_ptr<Stream>& stream);
    std::string defaultDeviceName(bool input);
    void setError(const std::string& text);

    const PulseAudioSettings settings_;
    std::unique_ptr<Stream> capture_;
    std::unique_ptr<Stream> play_;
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
