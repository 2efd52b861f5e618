// The echo-cancelling processor of the audio manager: it takes every 10 ms capture block
// (near end) and every 10 ms block sent to the speaker (far end), and hands back processed
// near-end blocks with echo removed, noise suppressed, gain controlled and long silences
// flagged. Each function is switched on or off by a value (0 off, anything else on).
#pragma once

#include <cstdint>

namespace WAudio {

class IAECProcessor {
public:
    virtual ~IAECProcessor() = default;
    // Starts the pipeline for `sampleRate` and blocks of `blockSamples`; false when it cannot.
    virtual bool Init(int sampleRate, int blockSamples) = 0;
    // Stops the pipeline and switches every function off.
    virtual void Release() = 0;
    // Empties the queues and restarts the far-end sequence (capture or play started).
    virtual void Reset() = 0;
    virtual int GetAEC() = 0;
    virtual void SetAEC(int on) = 0;
    virtual int GetAGC() = 0;
    virtual void SetAGC(int on) = 0;
    virtual int GetANS() = 0;
    virtual void SetANS(int on) = 0;
    virtual int GetVAD() = 0;
    virtual void SetVAD(int on) = 0;
    // Near end, from the pacing thread: `samples` is replaced by a processed block when one is
    // ready; `drop` tells that the capture has been silent for long.
    virtual void ProcessCaptureData(int16_t* samples, int count, bool& drop) = 0;
    // Far end, from the play thread: the samples that go to the speaker.
    virtual void ProcessSoundData(const int16_t* samples, int count) = 0;
    // The capture backlog as a delay in ms (largest backlog x 10 - 20).
    virtual void UpdateDelay(int ms) = 0;
};

}  // namespace WAudio
