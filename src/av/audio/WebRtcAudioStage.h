// The WebRTC audio processing library as one passive stage: configured for a sample rate and
// a block size, switched by one settings value, one call per block that turns a near-end
// block (and the far-end block paired with it) into a processed block. The library runs its
// functions in its own fixed order (echo cancellation, noise suppression, gain control, voice
// detection). Not thread-safe: its owner serialises every call.
#pragma once

#include <cstdint>
#include <memory>

namespace WAudio {

class CWebRtcAudioStage {
public:
    struct Settings {
        bool echoCancellation = false;  // high suppression, no drift compensation
        bool noiseSuppression = false;  // high
        bool gainControl = false;       // adaptive digital, levels 0..100
        bool voiceDetection = false;    // the detector's least aggressive mode
    };
    // The microphone level the gain control is told for every block.
    static constexpr int kStreamAnalogLevel = 80;
    static constexpr int kAnalogLevelMin = 0;
    static constexpr int kAnalogLevelMax = 100;

    CWebRtcAudioStage();
    ~CWebRtcAudioStage();
    CWebRtcAudioStage(const CWebRtcAudioStage&) = delete;
    CWebRtcAudioStage& operator=(const CWebRtcAudioStage&) = delete;

    // Rates of 8000, 16000, 32000 or 48000 Hz and 10 ms blocks; false otherwise or when the
    // library cannot be made. Functions on before stay on.
    bool Configure(int sampleRate, int blockSamples);
    // Switches what differs from the current settings; answers what is on afterwards (a
    // function the library refused stays off).
    Settings Apply(const Settings& settings);
    Settings Current() const { return current_; }
    // One block: `nearEnd` -> `out` (both of the configured size); `farEnd` null when none is
    // paired; `delayMs` is the echo's delay behind the far end. `voice` tells whether the
    // detector (when on) heard voice. False when unconfigured or the library failed (then
    // `out` holds the near end unchanged).
    bool Process(const int16_t* nearEnd, const int16_t* farEnd, int16_t* out, int delayMs, bool* voice);

private:
    struct Library;
    std::unique_ptr<Library> lib_;
    Settings current_;
    int sampleRate_ = 0;
    int blockSamples_ = 0;
};

}  // namespace WAudio
