/*
 * Widens 16-bit samples to float, runs them through one libresample handle and narrows the results
 * again. The floats keep the 16-bit range instead of being scaled to 1.0, so ToSample only has to
 * limit and truncate. Without a successful Open, Resample produces nothing.
 */
#include "av/audiofilter/AudioResample.h"

#include <libresample.h>

#include <algorithm>
#include <cstring>

namespace libresample {

CAudioResample::~CAudioResample() {
    Close();
}

bool CAudioResample::Open(int inputRate, int outputRate) {
    // Frees a handle from an earlier Open, which the assignment below would otherwise leak.
    Close();
    if (inputRate <= 0 || outputRate <= 0) return false;
    m_dFactor = double(outputRate) / double(inputRate);
    m_hResample = resample_open(1, m_dFactor, m_dFactor);
    return m_hResample != nullptr;
}

int16_t CAudioResample::ToSample(float value) {
    // The negated test also catches NaN, which becomes 0; converting NaN to an integer would be
    // undefined.
    if (!(value > -32767.0f)) return value != value ? 0 : -32767;
    if (value >= 32767.0f) return 32767;
    return int16_t(value);
}

int CAudioResample::Resample(const uint8_t* input, int inputBytes, uint8_t* output, int outputCapacityBytes) {
    if (!input || !output || inputBytes <= 0 || inputBytes > kMaxInputBytes || !m_hResample) return 0;
    const int samples = inputBytes / 2;
    for (int i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, input + 2 * i, 2);
        m_fInput[i] = float(s);
    }
    const int room = std::min(outputCapacityBytes / 2, kMaxOutputSamples);
    if (room <= 0) return 0;
    int used = 0;
    // The 0 after the sample count says more input follows, so the filter's tail is held for the
    // next call.
    const int produced =
        resample_process(m_hResample, m_dFactor, m_fInput, samples, 0, &used, m_fOutput, room);
    if (produced <= 0) return 0;
    for (int i = 0; i < produced; ++i) {
        const int16_t s = ToSample(m_fOutput[i]);
        std::memcpy(output + 2 * i, &s, 2);
    }
    return produced * 2;
}

void CAudioResample::Close() {
    if (m_hResample) resample_close(m_hResample);
    m_hResample = nullptr;
}

}  // namespace libresample
