#include "av/audiofilter/SilenceDetection.h"

#include <cstddef>

// Debian's WebRTC audio-processing library exports the voice detector's C functions but
// installs no header for them; these are their declarations.
extern "C" {
WebRtcVadInst* WebRtcVad_Create();
void WebRtcVad_Free(WebRtcVadInst* handle);
int WebRtcVad_Init(WebRtcVadInst* handle);
int WebRtcVad_set_mode(WebRtcVadInst* handle, int mode);
// 1 voice, 0 none, -1 for a bad rate or block length (10, 20 or 30 ms).
int WebRtcVad_Process(WebRtcVadInst* handle, int fs, const int16_t* audio, size_t length);
}

namespace WAUDIOFILTER {
namespace {
constexpr int kMostAggressive = 3;
}

CSilenceDetectionWebRTC::~CSilenceDetectionWebRTC() {
    Close();
}

bool CSilenceDetectionWebRTC::Open(int, int sampleRate) {
    Close();
    m_pVad = WebRtcVad_Create();
    if (!m_pVad) return false;
    WebRtcVad_Init(m_pVad);
    WebRtcVad_set_mode(m_pVad, kMostAggressive);
    m_nSilent = 0;
    m_nCalls = 0;
    m_nSampleRate = sampleRate;
    return true;
}

void CSilenceDetectionWebRTC::Close() {
    if (m_pVad) WebRtcVad_Free(m_pVad);
    m_pVad = nullptr;
}

bool CSilenceDetectionWebRTC::DetectSilence(const int16_t* samples, int count) {
    if (!m_pVad || !samples || count <= 0) return false;
    if (WebRtcVad_Process(m_pVad, m_nSampleRate, samples, size_t(count)) != 0)
        m_nSilent = 0;
    else
        ++m_nSilent;
    if (m_nCalls++ >= kReinitCalls) {
        WebRtcVad_Init(m_pVad);
        WebRtcVad_set_mode(m_pVad, kMostAggressive);
        m_nCalls = 0;
    }
    return m_nSilent >= kSilentBlocks;
}

}  // namespace WAUDIOFILTER
