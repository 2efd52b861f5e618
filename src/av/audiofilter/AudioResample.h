// Sample-rate conversion of 16-bit mono PCM through libresample (high quality), one owner at
// a time. Each call takes at most 8192 input bytes and gives at most 8192 samples.
#pragma once

#include <cstdint>

namespace libresample {

class CAudioResample {
public:
    static constexpr int kMaxInputBytes = 8192;
    static constexpr int kMaxOutputSamples = 8192;

    CAudioResample() = default;
    virtual ~CAudioResample();
    CAudioResample(const CAudioResample&) = delete;
    CAudioResample& operator=(const CAudioResample&) = delete;

    // False for a rate of 0 or when the library gives no handle.
    bool Open(int inputRate, int outputRate);
    // Converts `inputBytes` of PCM; answers the output bytes (0 for no input, no output, more
    // than kMaxInputBytes, or no handle). The library keeps what it could not yet produce.
    int Resample(const uint8_t* input, int inputBytes, uint8_t* output, int outputCapacityBytes);
    // Output rate / input rate.
    double GetFactor() const { return m_dFactor; }
    void Close();

    // One produced value as a sample: truncated toward zero, limited to -32767..32767.
    static int16_t ToSample(float value);

private:
    void* m_hResample = nullptr;
    double m_dFactor = 1.0;
    float m_fInput[kMaxInputBytes / 2] = {};
    float m_fOutput[kMaxOutputSamples] = {};
};

}  // namespace libresample
