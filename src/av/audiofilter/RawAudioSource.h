// A play-out source of raw PCM blocks (the local loop-back), resampled when its input rate
// differs from the output rate. Every block counts as long as the first one written; the
// local tick at each write stands in for its stamp.
#pragma once

#include <cstdint>
#include <memory>

#include "av/audiofilter/AudioResample.h"
#include "av/audiofilter/AudioSource.h"

namespace WAUDIOFILTER {

class RawAudioSource final : public AudioSource {
public:
    // A block too short to last a millisecond is refused: it could never be accounted for.
    bool Write(const uint8_t* data, uint32_t length) override;
    // Also (re)creates the resampler for the new input rate.
    bool Start(const tWAVEFORMATEX& output, AudioPacketAllocator* allocator) override;
    void SetInputFormat(const tWAVEFORMATEX& input) override { m_InputFormat = input; }
    void Stop() override;

protected:
    uint32_t ReadData(uint8_t* output, uint32_t available) override;

private:
    tWAVEFORMATEX m_InputFormat{};
    uint32_t m_dwPacketMs = 0;
    std::unique_ptr<libresample::CAudioResample> m_pResample;
};

}  // namespace WAUDIOFILTER
