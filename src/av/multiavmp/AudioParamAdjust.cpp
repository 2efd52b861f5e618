/*
 * Turns a run of receiver states into single steps of the encoder's codec. A state first compares
 * the codec the source reports with the remembered one, then updates the good and bad counts,
 * which trigger a step once they reach the configured limits. The mutex covers source pointer,
 * counts and codecs; the enable flag is atomic and read without it.
 */
#include "av/multiavmp/AudioParamAdjust.h"

#include <iterator>

#include "av/avqos/AVQosTypes.h"
#include "av/multiavmp/AVAutoAdjustParam.h"
#include "av/multiavmp/AVNetLog.h"

namespace WMultiAVMP {
namespace {

constexpr int kLadderSize = int(std::size(CAudioParamAdjust::kLadder));
// A codec off the ladder counts as the second step when raising.
constexpr int kOffLadder = 1;

int position(int32_t codec) {
    for (int i = 0; i < kLadderSize; ++i)
        if (CAudioParamAdjust::kLadder[i] == codec) return i;
    return -1;
}

}  // namespace

int32_t CAudioParamAdjust::ReadCodec() {
    int32_t codec = 0;
    m_pSource->GetParam(AUDIO_PARAM_ENCODER, &codec, int(sizeof codec));
    return codec;
}

void CAudioParamAdjust::Init(IAudioEncSource* source) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSource = source;
    m_nGood = m_nBad = 0;
    if (source) m_nCurrent = m_nReference = ReadCodec();
}

void CAudioParamAdjust::EnableAutoAdjust(int8_t enable) {
    m_bEnable.store(enable);
}

void CAudioParamAdjust::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSource = nullptr;
}

bool CAudioParamAdjust::IsMinParam() {
    if (!m_bEnable.load()) return true;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nCurrent == kLadder[0];
}

void CAudioParamAdjust::OnQosState(AVQosState* state) {
    if (!state || !m_bEnable.load()) return;
    const AutoAdjustThresholds t = CAVAutoAdjustParam::Audio();
    if (t.autoadjust == 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pSource) return;
    const int32_t now = ReadCodec();
    // The codec was changed elsewhere: the new one becomes the ceiling for later raises, and
    // counts gathered under the old one are dropped.
    if (now != m_nCurrent) {
        m_nCurrent = m_nReference = now;
        m_nGood = m_nBad = 0;
        return;
    }
    CountQosState(t, *state, m_nGood, m_nBad);
    if (m_nBad >= uint32_t(t.badCount < 0 ? 0 : t.badCount)) {
        const int at = position(m_nCurrent);
        // At 8 there is nothing lower; a codec off the ladder drops straight to 8.
        if (at != 0) {
            int32_t next = at < 0 ? kLadder[0] : kLadder[at - 1];
            m_pSource->SetParam(AUDIO_PARAM_ENCODER, &next, int(sizeof next));
            // Read back, because a codec the source did not take would look like an outside change
            // at the next state.
            m_nCurrent = ReadCodec();
            AVNetLog("Audio overload,so decrease audio codec,codec = %d.\n", int(m_nCurrent));
        }
        m_nBad = 0;
    }
    if (m_nGood >= uint32_t(t.goodCount < 0 ? 0 : t.goodCount)) {
        const int at = position(m_nCurrent) < 0 ? kOffLadder : position(m_nCurrent);
        const int reference = position(m_nReference) < 0 ? kOffLadder : position(m_nReference);
        // With reference 11 and current 8, good runs give 9, then 10, and stop there because
        // position 2 fails the first test; with reference 9 they stop at 9.
        if (at <= 1 && at < reference) {
            int32_t next = kLadder[at + 1];
            m_pSource->SetParam(AUDIO_PARAM_ENCODER, &next, int(sizeof next));
            m_nCurrent = ReadCodec();
            AVNetLog("Audio Good,so increase audio codec,codec = %d.\n", int(m_nCurrent));
        }
        m_nGood = 0;
    }
}

}  // namespace WMultiAVMP
