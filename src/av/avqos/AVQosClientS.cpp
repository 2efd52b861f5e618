/*
 * Protects the encoded samples of one local stream with FEC and sends them as numbered data units.
 * A sample goes to the adjuster, then, for video, through the packer; OnFramePacket encodes into a
 * pending queue, which sendPending empties once lock_ is released. In the other direction the
 * parser hands server states to OnState, which feeds the adjuster, and new parameters come back
 * through OnFECParam. Where both locks are needed, sampleLock_ is taken before lock_.
 */
#include "av/avqos/AVQosClientS.h"

#include <algorithm>
#include <cstring>

#include "av/avqos/AVQosLog.h"
#include "keystone/framework/ResultCodes.h"

namespace AVQOS_TRANSFER {

CAVQosClientS::CAVQosClientS(int32_t mediaType, uint32_t toId, uint32_t toParam)
    : toId_(toId), toParam_(toParam), mediaType_(mediaType), packer_(this) {
    parser_.Init(this);
    // Done in the body because adjust_ is declared ahead of encoder_ and packer_: an OnFECParam
    // call made from here finds both built.
    adjust_.Init(this, mediaType);
    QosLog("Create qosclients,mediatype = %d,dwToID = %d,dwToParam = %d.\n", mediaType, int(toId),
           int(toParam));
}

CAVQosClientS::~CAVQosClientS() {
    packer_.Release();
    adjust_.Release();
    QosLog("Destroy qosclients,mediatype = %d,dwToID = %d,dwToParam = %d.\n", mediaType_, int(toId_),
           int(toParam_));
}

void CAVQosClientS::SetCallback(IAVQosMsgCallback* msg, IAVQosStateCallback* state) {
    // Waiting for sampleLock_ keeps the message callback from changing between the units of one
    // sample.
    WBASELIB::WAutoLock samples(&sampleLock_);
    WBASELIB::WAutoLock guard(&lock_);
    parser_.SetCallback(msg);
    stateCallback_ = state;
}

int32_t CAVQosClientS::WriteAudioSample(uint8_t* data, uint32_t length, uint32_t intervalHint) {
    if (mediaType_ != kAVQosMediaAudio) return E_INVALIDARG;
    if (!data || length == 0) return E_INVALIDARG;
    WBASELIB::WAutoLock samples(&sampleLock_);
    {
        WBASELIB::WAutoLock guard(&lock_);
        // OnSample goes first, so parameters it changes through OnFECParam already hold for this
        // sample. Audio skips the packer: one sample is one encoder input.
        adjust_.OnSample(length, intervalHint);
        OnFramePacket(data, length);
    }
    sendPending();
    return S_OK;
}

int32_t CAVQosClientS::WriteVideoSample(uint8_t* data, uint32_t length, int8_t keyFrame) {
    if (mediaType_ != kAVQosMediaVideo) {
        QosLog("ERR:CAVQosClientS::WriteVideoSample media type is not video[%d].\n", mediaType_);
        return E_INVALIDARG;
    }
    // Unlike audio, an empty video sample is accepted, even with null data.
    if (!data && length) return E_INVALIDARG;
    WBASELIB::WAutoLock samples(&sampleLock_);
    {
        WBASELIB::WAutoLock guard(&lock_);
        adjust_.OnSample(length, 0);
        packer_.WriteSample(keyFrame, data, length);
    }
    sendPending();
    return S_OK;
}

void CAVQosClientS::OnFramePacket(uint8_t* frame, uint32_t length) {
    int frames = 0, frameSize = 0;
    encoder_.Encode(frame, int(length), out_, frames, frameSize);
    if (frames <= 0) return;
    Encoded e;
    // Noted with the frames because SetFEC or a server state may change the encoder before they
    // are sent. With K = 4 and KR = 6, r becomes 2.
    e.k = encoder_.K();
    e.r = encoder_.KR() - encoder_.K();
    e.frames = frames;
    e.frameSize = frameSize;
    // An offset, not a pointer, since a later insert may move the buffer. The bytes are copied
    // because the next Encode writes into out_ again.
    e.offset = pendingBytes_.size();
    pendingBytes_.insert(pendingBytes_.end(), out_, out_ + size_t(frames) * size_t(frameSize));
    pending_.push_back(e);
}

void CAVQosClientS::sendPending() {
    for (const Encoded& e : pending_) {
        // As many frames per unit as fit in 1002 bytes (two 488-byte frames), at least one.
        const int perUnit = std::clamp(kMaxFecFrameSize / e.frameSize, 1, e.frames);
        // Three frames of 488 bytes give perUnit 2, so two units leave with 2 and 1 frames.
        // unitSeq_ counts units, not frames, and goes from 65535 to 0.
        for (int first = 0; first < e.frames; first += perUnit) {
            const int count = std::min(perUnit, e.frames - first);
            parser_.WriteDataUnit(mediaType_, e.k, e.r, unitSeq_++,
                                  pendingBytes_.data() + e.offset + size_t(first) * size_t(e.frameSize),
                                  count, uint32_t(e.frameSize), toId_, toParam_);
        }
    }
    pending_.clear();
    pendingBytes_.clear();
}

int32_t CAVQosClientS::WriteQosData(uint8_t* data, uint32_t length, uint32_t, uint32_t) {
    // The caller's ids are not used; the handlers pass on the client's own toId_ and toParam_.
    return parser_.Parse(data, length, 0, 0) ? S_OK : E_FAIL;
}

void CAVQosClientS::OnDataUnit(int32_t, int32_t, uint16_t, uint8_t*, int32_t, uint32_t, uint32_t, uint32_t) {
    // A sender receives no media.
}

void CAVQosClientS::OnState(AVQosState& state, uint16_t seq, uint32_t, uint32_t) {
    IAVQosStateCallback* callback = nullptr;
    AVQosState kept;
    {
        WBASELIB::WAutoLock guard(&lock_);
        // The overload flag of the message is replaced by the one kept here before the adjuster
        // sees the state.
        state.bOverload = state_.bOverload;
        adjust_.OnState(state, seq);
        state_ = state;
        kept = state_;
        callback = stateCallback_;
    }
    // Called on a copy and without the lock, so the callback may itself call GetQosState or
    // SetFEC.
    if (callback) callback->OnQosState(&kept, toId_, toParam_);
}

void CAVQosClientS::OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t, uint32_t) {
    IAVQosStateCallback* callback = nullptr;
    {
        WBASELIB::WAutoLock guard(&lock_);
        callback = stateCallback_;
    }
    if (callback) callback->OnVideoWndSize(width, height, toId_, toParam_);
}

// Takes no lock itself: the adjuster is called with lock_ held, or from the constructor. The limit
// for R depends on K, so it is worked out again for each change.
void CAVQosClientS::OnFECParam(int32_t k, int32_t r, int32_t frameLength) {
    const int maxR = MaxRFor(mediaType_, k);
    QosLog("AdjustFECParam,MediaType = %d,K = %d,R = %d,FrameLen = %d.\n", mediaType_, k, r, frameLength);
    // The packer cuts frames for the parameters the encoder holds, so it follows only an
    // accepted change.
    if (encoder_.AdjustFECParam(k, r, frameLength, maxR)) {
        packer_.SetFrameLen(frameLength);
    } else {
        QosLog("ERR:CAVQosClientS::OnFECParam refused,K = %d,R = %d,FrameLen = %d,MaxR = %d.\n", k, r,
               frameLength, maxR);
    }
}

int32_t CAVQosClientS::GetQosState(AVQosState* state) {
    if (!state) return E_POINTER;
    WBASELIB::WAutoLock guard(&lock_);
    *state = state_;
    return S_OK;
}

int32_t CAVQosClientS::SetFEC(int8_t autoFec, int32_t k, int32_t r) {
    QosLog("Set FEC,mediatype = %d,AutoFEC = %d,K = %d,R = %d.\n", mediaType_, autoFec, k, r);
    WBASELIB::WAutoLock guard(&lock_);
    // If the encoder refuses the parameters, only the log tells; the result is still S_OK.
    adjust_.SetFEC(autoFec, k, r);
    return S_OK;
}

void CAVQosClientS::GetFECParam(int& k, int& kr, int& frameLen) {
    // One lock for the three reads, so they belong to the same setting.
    WBASELIB::WAutoLock guard(&lock_);
    k = encoder_.K();
    kr = encoder_.KR();
    frameLen = encoder_.L();
}

}  // namespace AVQOS_TRANSFER
