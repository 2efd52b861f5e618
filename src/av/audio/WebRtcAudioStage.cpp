/*
 * Wraps one WebRTC audio processing object, which is made on the first configuration and reused by
 * later ones. Configuration fixes the rate, block size and tuning, and Apply then turns functions
 * on or off and records what the library accepted. Process reads that record to decide which
 * inputs the library needs for a block, feeds it the far end before the near end, and copies the
 * result out.
 */
#include "av/audio/WebRtcAudioStage.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <cstring>

namespace WAudio {

struct CWebRtcAudioStage::Library {
    std::unique_ptr<webrtc::AudioProcessing> apm;
    // Members, not locals: each holds room for 60 ms of stereo at 32 kHz.
    webrtc::AudioFrame nearFrame;
    webrtc::AudioFrame farFrame;
};

CWebRtcAudioStage::CWebRtcAudioStage() = default;
// Defined here because destroying the unique_ptr needs the complete Library type, which the header
// only declares.
CWebRtcAudioStage::~CWebRtcAudioStage() = default;

bool CWebRtcAudioStage::Configure(int sampleRate, int blockSamples) {
    if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000 && sampleRate != 48000) return false;
    // The library works in 10 ms blocks, so 16000 Hz takes exactly 160 samples.
    if (blockSamples != sampleRate / 100) return false;
    if (!lib_) {
        auto lib = std::make_unique<Library>();
        lib->apm.reset(webrtc::AudioProcessing::Create());
        if (!lib->apm) return false;
        // Stored only once the processing object exists, so a non-null lib_ means apm can be used
        // without another check.
        lib_ = std::move(lib);
    }
    sampleRate_ = sampleRate;
    blockSamples_ = blockSamples;
    webrtc::AudioProcessing* apm = lib_->apm.get();
    if (apm->Initialize(sampleRate, sampleRate, sampleRate, webrtc::AudioProcessing::kMono,
                        webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono) != 0)
        return false;
    apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    // With drift compensation off, no drift figure has to be supplied for each block.
    apm->echo_cancellation()->enable_drift_compensation(false);
    apm->echo_cancellation()->enable_metrics(false);
    apm->echo_cancellation()->enable_delay_logging(false);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm->gain_control()->set_analog_level_limits(kAnalogLevelMin, kAnalogLevelMax);
    // The detector's default mode (0) is its least aggressive: a high likelihood of voice
    // is needed to call a block non-voice.
    apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kHighLikelihood);
    apm->voice_detection()->set_frame_size_ms(10);
    return true;
}

CWebRtcAudioStage::Settings CWebRtcAudioStage::Apply(const Settings& s) {
    if (!lib_ || !blockSamples_) return current_;
    webrtc::AudioProcessing* apm = lib_->apm.get();
    // The record changes only when Enable succeeds. A refused function therefore still differs
    // from the request, and the next Apply that asks for it tries again.
    const auto set = [](auto* function, bool want, bool& now) {
        if (want != now && function->Enable(want) == webrtc::AudioProcessing::kNoError) now = want;
    };
    set(apm->echo_cancellation(), s.echoCancellation, current_.echoCancellation);
    set(apm->noise_suppression(), s.noiseSuppression, current_.noiseSuppression);
    set(apm->gain_control(), s.gainControl, current_.gainControl);
    set(apm->voice_detection(), s.voiceDetection, current_.voiceDetection);
    return current_;
}

bool CWebRtcAudioStage::Process(const int16_t* nearEnd, const int16_t* farEnd, int16_t* out, int delayMs,
                                bool* voice) {
    // Voice is assumed until the detector says otherwise, so a failed block or a detector that is
    // off never reports silence.
    if (voice) *voice = true;
    if (!lib_ || !blockSamples_) return false;
    webrtc::AudioProcessing* apm = lib_->apm.get();
    const size_t n = size_t(blockSamples_);
    // Only echo cancellation and gain control use the far end, so the reverse stream is skipped
    // when both are off. It goes in before the near end so that the canceller already has the
    // reference for this block.
    if (farEnd && (current_.echoCancellation || current_.gainControl)) {
        lib_->farFrame.UpdateFrame(0, 0, farEnd, n, sampleRate_, webrtc::AudioFrame::kNormalSpeech,
                                   webrtc::AudioFrame::kVadUnknown, 1);
        apm->ProcessReverseStream(&lib_->farFrame);
    }
    // The samples are copied into the frame, which the library then changes in place, so the
    // caller's input is not altered. Even 480 samples at 48000 Hz fit easily.
    lib_->nearFrame.UpdateFrame(0, 0, nearEnd, n, sampleRate_, webrtc::AudioFrame::kNormalSpeech,
                                webrtc::AudioFrame::kVadUnknown, 1);
    // The library expects the delay, and the level below, anew before each ProcessStream while
    // their functions are on.
    if (current_.echoCancellation) apm->set_stream_delay_ms(delayMs);
    if (current_.gainControl) apm->gain_control()->set_stream_analog_level(kStreamAnalogLevel);
    const int rc = apm->ProcessStream(&lib_->nearFrame);
    // A parameter not set in time is a warning; the block is processed all the same.
    if (rc != webrtc::AudioProcessing::kNoError &&
        rc != webrtc::AudioProcessing::kStreamParameterNotSetError) {
        // The two buffers may be the same or overlap, hence the test and memmove.
        if (out != nearEnd) std::memmove(out, nearEnd, n * sizeof(int16_t));
        return false;
    }
    std::memcpy(out, lib_->nearFrame.data_, n * sizeof(int16_t));
    if (voice && current_.voiceDetection) *voice = apm->voice_detection()->stream_has_voice();
    return true;
}

}  // namespace WAudio
