// Voice-activity detection for the capture processor: a block counts as silent only after a
// long run of blocks without voice, so that pauses between words are still sent.
#pragma once

#include <cstdint>

struct WebRtcVadInst;

namespace WAUDIOFILTER {

class CSilenceDetection {
public:
    virtual ~CSilenceDetection() = default;
    virtual bool Open(int blockSamples, int sampleRate) = 0;
    virtual void Close() = 0;
    // True when this block ends a long enough run of blocks without voice.
    virtual bool DetectSilence(const int16_t* samples, int count) = 0;
};

// WebRTC's voice detector in its most aggressive mode (3). With 20 ms blocks, 250 blocks
// without voice (5 s) make silence.
class CSilenceDetectionWebRTC final : public CSilenceDetection {
public:
    static constexpr int32_t kSilentBlocks = 250;
    // The detector is re-initialised after this many blocks, so that its adaptation never
    // drifts for the length of a meeting.
    static constexpr int32_t kReinitCalls = 15000;

    ~CSilenceDetectionWebRTC() override;
    bool Open(int blockSamples, int sampleRate) override;
    void Close() override;
    bool DetectSilence(const int16_t* samples, int count) override;

private:
    WebRtcVadInst* m_pVad = nullptr;
    int32_t m_nSilent = 0;
    int32_t m_nCalls = 0;
    int32_t m_nSampleRate = 16000;
};

}  // namespace WAUDIOFILTER
