/*
 * Runs the WebRTC stage inside the base class's block pipeline. Each switch copies the stage's
 * current settings, changes one flag and applies the result, so the other functions stay as they
 * were. Blocks go through the same stage, whose voice verdicts become the drop flag.
 */
#include "av/audio/WebRTCAECProcessor.h"

#include <algorithm>

namespace WAudio {

CWebRTCAECProcessor::CWebRTCAECProcessor() : CAECProcessor(kPoolBlocks) {}

CWebRTCAECProcessor::~CWebRTCAECProcessor() {
    // The worker must end here: by the time the base destructor runs, the stage and this class's
    // overrides are gone.
    StopWorker();
}

bool CWebRTCAECProcessor::Init(int sampleRate, int blockSamples) {
    // Before the worker starts, so the stage needs no lock yet.
    if (!stage_.Configure(sampleRate, blockSamples)) return false;
    return CAECProcessor::Init(sampleRate, blockSamples);
}

bool CWebRTCAECProcessor::CreateAECHandle() {
    AudioLog("CWebRTCAECProcessor::CreateAECHandle.m_nSampleRate = %d\n", SampleRate());
    CWebRtcAudioStage::Settings s = stage_.Current();
    s.echoCancellation = true;
    return stage_.Apply(s).echoCancellation;
}

void CWebRTCAECProcessor::DestroyAECHandle() {
    CWebRtcAudioStage::Settings s = stage_.Current();
    s.echoCancellation = false;
    stage_.Apply(s);
}

bool CWebRTCAECProcessor::SwitchAGC(bool on) {
    CWebRtcAudioStage::Settings s = stage_.Current();
    s.gainControl = on;
    // Compared with the request, so switching off succeeds when the function is already off.
    return stage_.Apply(s).gainControl == on;
}

bool CWebRTCAECProcessor::SwitchANS(bool on) {
    CWebRtcAudioStage::Settings s = stage_.Current();
    s.noiseSuppression = on;
    return stage_.Apply(s).noiseSuppression == on;
}

bool CWebRTCAECProcessor::SwitchVAD(bool on) {
    nonVoice_ = 0;
    CWebRtcAudioStage::Settings s = stage_.Current();
    s.voiceDetection = on;
    return stage_.Apply(s).voiceDetection == on;
}

bool CWebRTCAECProcessor::DoProcess(const int16_t* nearEnd, const int16_t* farEnd, int16_t* out,
                                    int /*count*/, bool& drop, int delayMs) {
    bool voice = true;
    if (!stage_.Process(nearEnd, farEnd, out, delayMs, &voice)) return false;
    if (stage_.Current().voiceDetection) {
        if (voice) {
            nonVoice_ = 0;
            drop = false;
        } else {
            // Held at 300, so a long silence cannot overflow the count: the 299th silent block
            // leaves the flag down, the 300th and later ones raise it.
            nonVoice_ = std::min(nonVoice_ + 1, kNonVoiceBlocksToDrop);
            drop = nonVoice_ == kNonVoiceBlocksToDrop;
        }
    }
    return true;
}

}  // namespace WAudio
