/*
 * Moves audio blocks between a device and the engine's callbacks, with the echo processor in
 * between. Starting a direction stores its callback, then raises its flag. Capture blocks are
 * processed in place before their callback sees them; play blocks are filled by their callback
 * first, then handed to the processor as far end. lock_ covers the stored callbacks and the block
 * processing, but the callbacks themselves run after it is released, so a slow one does not hold
 * up the other direction.
 */
#include "av/audio/AudioManagerBase.h"

#include <cstring>

namespace WAudio {
namespace {

// 16-bit mono PCM at 2 bytes a sample, so 16000 Hz gives 32000 bytes a second.
tWAVEFORMATEX pcmFormat(int rate) {
    return tWAVEFORMATEX{1, 1, uint32_t(rate), uint32_t(rate) * 2, 2, 16, 0};
}

}  // namespace

// At 16000 Hz a block is 2 * 16000 / 100 = 320 bytes, so Init gets 160 samples. The processor may
// be null, and every later use tests for that.
CAudioManagerBase::CAudioManagerBase(int sampleRate, std::unique_ptr<IAECProcessor> processor)
    : capFormat_(pcmFormat(sampleRate)),
      playFormat_(pcmFormat(sampleRate)),
      blockBytes_(uint32_t(2 * sampleRate / 100)),
      processor_(std::move(processor)) {
    if (processor_) processor_->Init(sampleRate, int(blockBytes_ / 2));
}

CAudioManagerBase::~CAudioManagerBase() = default;

bool CAudioManagerBase::StartCapture(int, void* user, AudioDataCallback callback) {
    StartDirection(true, user, callback);
    return true;
}

void CAudioManagerBase::StopCapture() {
    // Only the flag drops: the callback stays stored, and HandleCapAudioData does not look at the
    // flag.
    flags_.capturing.store(false);
}

bool CAudioManagerBase::StartPlay(int, void* user, AudioDataCallback callback) {
    StartDirection(false, user, callback);
    return true;
}

void CAudioManagerBase::StopPlay() {
    flags_.playing.store(false);
}

void CAudioManagerBase::StartDirection(bool capture, void* user, AudioDataCallback callback) {
    {
        WBASELIB::WAutoLock guard(&lock_);
        (capture ? callbacks_.capUser : callbacks_.playUser) = user;
        (capture ? callbacks_.capture : callbacks_.play) = callback;
        // Drops blocks queued in an earlier run, which would otherwise be paired with the new
        // stream. This and the callback come before the flag, so whoever sees the flag raised
        // finds both done.
        if (processor_ && processor_->GetAEC()) processor_->Reset();
    }
    (capture ? flags_.capturing : flags_.playing).store(true);
}

void CAudioManagerBase::StorePlayCallback(void* user, AudioDataCallback callback) {
    WBASELIB::WAutoLock guard(&lock_);
    callbacks_.playUser = user;
    callbacks_.play = callback;
}

namespace {

// The processor's four functions by parameter id.
struct ProcessorParam {
    int id;
    int (IAECProcessor::*get)();
    void (IAECProcessor::*set)(int);
};
constexpr ProcessorParam kProcessorParams[] = {
    {kAudioParamAEC, &IAECProcessor::GetAEC, &IAECProcessor::SetAEC},
    {kAudioParamANS, &IAECProcessor::GetANS, &IAECProcessor::SetANS},
    {kAudioParamVAD, &IAECProcessor::GetVAD, &IAECProcessor::SetVAD},
    {kAudioParamAGC, &IAECProcessor::GetAGC, &IAECProcessor::SetAGC},
};

// Null when the id is not a processor function; GetParam and SetParam then try the mutes.
const ProcessorParam* processorParam(int id) {
    for (const ProcessorParam& p : kProcessorParams)
        if (p.id == id) return &p;
    return nullptr;
}

}  // namespace

// Volumes (4112, 4113), the input type (4117) and auto-adjust (4103) are not adjustable here:
// they answer false, as every other id does.
bool CAudioManagerBase::GetParam(int id, void* value, int size) {
    if (!value || size != 4) return false;
    int32_t v = 0;
    if (const ProcessorParam* p = processorParam(id)) {
        if (!processor_) return false;
        WBASELIB::WAutoLock guard(&lock_);
        v = ((*processor_).*(p->get))();
    } else if (id == kAudioParamCapMute) {
        v = flags_.capMute.load();
    } else if (id == kAudioParamPlayMute || id == kAudioParamGetPlayMute) {
        v = flags_.playMute.load();
    } else {
        return false;
    }
    // Copied bytewise, so the caller's value needs no particular alignment.
    std::memcpy(value, &v, sizeof v);
    return true;
}

bool CAudioManagerBase::SetParam(int id, void* value, int size) {
    if (!value || size != 4) return false;
    int32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    if (const ProcessorParam* p = processorParam(id)) {
        if (!processor_) return false;
        WBASELIB::WAutoLock guard(&lock_);
        ((*processor_).*(p->set))(v);
    } else if (id == kAudioParamCapMute) {
        // Only the low byte counts: 1 mutes, while 256 stores 0 and unmutes.
        flags_.capMute.store(int8_t(v & 0xFF));
    } else if (id == kAudioParamPlayMute || id == kAudioParamGetPlayMute) {
        flags_.playMute.store(int8_t(v & 0xFF));
    } else {
        return false;
    }
    return true;
}

void CAudioManagerBase::SetCapJitter(int ms) {
    WBASELIB::WAutoLock guard(&lock_);
    if (processor_ && processor_->GetAEC()) processor_->UpdateDelay(ms);
}

int CAudioManagerBase::HandleCapAudioData(uint8_t* data, uint32_t length) {
    bool drop = false;
    void* user;
    AudioDataCallback callback;
    {
        WBASELIB::WAutoLock guard(&lock_);
        // A block of any other size skips the processor and goes on unchanged, with drop still
        // false.
        if (length == blockBytes_ && processor_)
            processor_->ProcessCaptureData(reinterpret_cast<int16_t*>(data), int(length / 2), drop);
        user = callbacks_.capUser;
        callback = callbacks_.capture;
    }
    // Tested after processing, so the processor keeps getting near-end blocks while the capture is
    // muted.
    if (drop || flags_.capMute.load()) return 0;
    return callback ? callback(user, 0, data, length) : 0;
}

int CAudioManagerBase::HandlePlayAudioData(uint8_t* buffer, uint32_t length) {
    void* user;
    AudioDataCallback callback;
    {
        WBASELIB::WAutoLock guard(&lock_);
        user = callbacks_.playUser;
        callback = callbacks_.play;
    }
    const int filled =
        callback ? callback(user, uint64_t(reinterpret_cast<uintptr_t>(this)), buffer, length) : 0;
    // Comes after the callback, so the engine's stream is still consumed while muted, and before
    // the hand-over below, so the far end is the silence the speaker plays. The callback's count
    // is returned either way.
    if (flags_.playMute.load()) std::memset(buffer, 0, length);
    if (length == blockBytes_ && processor_ && processor_->GetAEC()) {
        WBASELIB::WAutoLock guard(&lock_);
        processor_->ProcessSoundData(reinterpret_cast<const int16_t*>(buffer), int(length / 2));
    }
    return filled;
}

}  // namespace WAudio
