// A play-out source of encoded audio packets (see AudioProcesser.h for the layout), decoded
// with the codec each packet names. A packet is refused unless its codec is in the table and
// its duration byte is its frame count (the payload in codec frames, rounded up) times the
// frame duration, 1 to 12 frames: the peer's duration drives the buffer accounting.
#pragma once

#include <cstdint>
#include <memory>

#include "av/audiofilter/AudioCodec.h"
#include "av/audiofilter/AudioResample.h"
#include "av/audiofilter/AudioSource.h"

namespace WAUDIOFILTER {

class EncodedAudioSource final : public AudioSource {
public:
    static constexpr uint32_t kHeaderBytes = 6;
    static constexpr uint32_t kMaxDurationMs = 240;
    // Room for one decoded frame that must still be resampled.
    static constexpr uint32_t kResampleBytes = 2048;

    ~EncodedAudioSource() override;
    bool Write(const uint8_t* data, uint32_t length) override;
    void SetInputFormat(const tWAVEFORMATEX&) override {}
    void Stop() override;

protected:
    uint32_t ReadData(uint8_t* output, uint32_t available) override;

private:
    // Replaces the decoder by one for `codec`; false (logged once per codec change) when none.
    bool SwitchDecoder(uint8_t codec);
    void FreeDecoder();

    uint32_t m_dwCodecID = 0;
    bool m_bCodecFailed = false;
    IAudioDecoder* m_pDecoder = nullptr;
    uint32_t m_dwEncodedFrameSize = 0;
    uint32_t m_dwDecodedFrameSize = 0;
    std::unique_ptr<libresample::CAudioResample> m_pResample;
    uint8_t m_ResampleBuffer[kResampleBytes] = {};
};

}  // namespace WAUDIOFILTER
