// The echo-cancelling processor of the audio manager: the pipeline of CAECProcessor with the
// WebRTC audio processing library doing the work, and the silence rule: 300 blocks (3 s)
// without voice in a row raise the drop flag, the first voiced block clears it.
#pragma once

#include <cstdint>

#include "av/audio/AECProcessor.h"
#include "av/audio/WebRtcAudioStage.h"

namespace WAudio {

class CWebRTCAECProcessor final : public CAECProcessor {
public:
    static constexpr uint32_t kPoolBlocks = 40;
    static constexpr int32_t kNonVoiceBlocksToDrop = 300;

    CWebRTCAECProcessor();
    ~CWebRTCAECProcessor() override;

    bool Init(int sampleRate, int blockSamples) override;

protected:
    bool CreateAECHandle() override;
    void DestroyAECHandle() override;
    void ResetAECHandle() override {}
    bool SwitchAGC(bool on) override;
    bool SwitchANS(bool on) override;
    bool SwitchVAD(bool on) override;
    bool DoProcess(const int16_t* nearEnd, const int16_t* farEnd, int16_t* out, int count, bool& drop,
                   int delayMs) override;

private:
    // Touched under the processing lock only (the worker and the switches).
    CWebRtcAudioStage stage_;
    int32_t nonVoice_ = 0;
};

}  // namespace WAudio
