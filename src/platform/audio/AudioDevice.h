// Sound input and output of the client. One format for the meeting's sound: 16000 Hz, mono,
// signed 16-bit little-endian PCM. Capture hands over blocks of any size on the device's
// capture thread; play asks for 320-byte (10 ms) buffers on the device's play thread. Sound
// played from a file goes through an output queue of its own rate (AudioOutputQueue.h).
// Backends register by name and priority at start-up; the audio manager asks for the
// configured one or the best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClock.h"
#include "platform/audio/AudioOutputQueue.h"

namespace platform {

constexpr uint32_t kAudioSampleRate = 16000;
constexpr uint32_t kAudioChannels = 1;
constexpr uint32_t kAudioBytesPerSample = 2;
// 10 ms: the size of every play buffer.
constexpr uint32_t kAudioBlockBytes = kAudioSampleRate / 100 * kAudioBytesPerSample;

// Called on the device's capture thread; `data` is valid only during the call.
class AudioCaptureHandler {
public:
    virtual void onAudioCaptured(const uint8_t* data, size_t length) = 0;

protected:
    ~AudioCaptureHandler() = default;
};

// Called on the device's play thread; fills all `length` bytes (kAudioBlockBytes).
class AudioPlayHandler {
public:
    virtual void onAudioPlay(uint8_t* buffer, size_t length) = 0;

protected:
    ~AudioPlayHandler() = default;
};

// One connection to the sound system. Start and stop come from one controlling thread; the
// handlers are called on the device's own capture and play threads, never after the stop of
// their direction returned.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Human-readable names of the system's default input and output; "" when unknown.
    virtual std::string defaultInputName() = 0;
    virtual std::string defaultOutputName() = 0;
    // Every input the system lists, the default first; the default alone unless a backend
    // knows more.
    virtual std::vector<std::string> inputNames() {
        std::string name = defaultInputName();
        if (name.empty()) return {};
        return {name};
    }
    // False when the stream cannot be opened (nothing runs then). A running direction stays.
    virtual bool startCapture(AudioCaptureHandler& handler) = 0;
    virtual void stopCapture() = 0;
    virtual bool startPlay(AudioPlayHandler& handler) = 0;
    virtual void stopPlay() = 0;
    // The clock the device's periods follow.
    virtual AudioClock& clock() = 0;
    // How long sound takes through the device as last measured, in microseconds: from the
    // microphone to its delivery, and from a play buffer's hand-over to the speaker; false when
    // the backend does not know.
    virtual bool latencyUs(uint64_t& capture, uint64_t& play) {
        capture = play = 0;
        return false;
    }
    // A queue of buffers on the default output in `format` (any rate), for sound played from a
    // file; null, with the reason in `error`, when the backend has none or it cannot be opened.
    // The queue must go before the device.
    virtual std::unique_ptr<AudioOutputQueue> openOutputQueue(const AudioQueueFormat& format,
                                                              AudioQueueHandler& handler,
                                                              std::string& error) {
        (void)format;
        (void)handler;
        error = "this sound device has no output queue";
        return nullptr;
    }
};

// Forwards to a device owned elsewhere, for code that wants to own its device (a test keeps
// the synthetic device it inspects).
class AudioDeviceRef final : public AudioDevice {
public:
    explicit AudioDeviceRef(AudioDevice& target) : target_(target) {}
    std::string defaultInputName() override { return target_.defaultInputName(); }
    std::string defaultOutputName() override { return target_.defaultOutputName(); }
    std::vector<std::string> inputNames() override { return target_.inputNames(); }
    bool startCapture(AudioCaptureHandler& h) override { return target_.startCapture(h); }
    void stopCapture() override { target_.stopCapture(); }
    bool startPlay(AudioPlayHandler& h) override { return target_.startPlay(h); }
    void stopPlay() override { target_.stopPlay(); }
    AudioClock& clock() override { return target_.clock(); }
    bool latencyUs(uint64_t& capture, uint64_t& play) override { return target_.latencyUs(capture, play); }
    std::unique_ptr<AudioOutputQueue> openOutputQueue(const AudioQueueFormat& format,
                                                      AudioQueueHandler& handler,
                                                      std::string& error) override {
        return target_.openOutputQueue(format, handler, error);
    }

private:
    AudioDevice& target_;
};

using AudioDeviceFactory = std::function<std::unique_ptr<AudioDevice>()>;

// Registers (or replaces) the backend `name`. Thread-safe; done at start-up.
void registerAudioBackend(const std::string& name, int priority, AudioDeviceFactory factory);
void unregisterAudioBackend(const std::string& name);
// The backend that createAudioDevice uses; "" (the default) picks the highest priority.
void selectAudioBackend(const std::string& name);
// A device of the selected backend; null when it is not registered (or none is).
std::unique_ptr<AudioDevice> createAudioDevice();

}  // namespace platform
