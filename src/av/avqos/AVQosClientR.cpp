/*
 * Turns the data units of one remote stream back into samples and reports the reception to the
 * server. Bytes enter through the parser, which calls back into OnDataUnit; that feeds the loss
 * state and the FEC decoder. Decoded frames return through OnFrameCallback, where audio leaves at
 * once and other media pass the unpacker and OnSample first. Beside this path OnTimer gathers the
 * loss figures under the client's lock into a numbered state message.
 */
#include "av/avqos/AVQosClientR.h"

#include "av/avqos/AVQosLog.h"
#include "keystone/baselib/WTime.h"
#include "keystone/framework/ResultCodes.h"

namespace AVQOS_TRANSFER {

CAVQosClientR::CAVQosClientR(int32_t mediaType, uint32_t fromId, uint32_t fromParam)
    : fromId_(fromId), fromParam_(fromParam), mediaType_(mediaType), unpacker_(this), decoder_(this) {
    parser_.Init(this);
    QosLog("Create qosclientr,mediatype = %d,FromID = %d,FromParam = %d.\n", mediaType, int(fromId),
           int(fromParam));
}

CAVQosClientR::~CAVQosClientR() {
    QosLog("Destroy qosclientr,mediatype = %d,FromID = %d,FromParam = %d.\n", mediaType_, int(fromId_),
           int(fromParam_));
}

// Swapped under the lock, so a unit being decoded finishes with the old sample callback. No
// reference is taken, and a null sample callback drops samples silently.
void CAVQosClientR::SetCallback(IAVQosMsgCallback* msg, IAVQosSampleCallback* sample) {
    WBASELIB::WAutoLock guard(&lock_);
    parser_.SetCallback(msg);
    sampleCallback_ = sample;
}

int32_t CAVQosClientR::WriteDataUnit(uint8_t* data, uint32_t length) {
    return parser_.Parse(data, length, fromId_, fromParam_) ? S_OK : E_FAIL;
}

int32_t CAVQosClientR::WriteQosData(uint8_t* data, uint32_t length) {
    return parser_.Parse(data, length, fromId_, fromParam_) ? S_OK : E_FAIL;
}

void CAVQosClientR::OnDataUnit(int32_t k, int32_t r, uint16_t seq, uint8_t* frames, int32_t count,
                               uint32_t frameSize, uint32_t, uint32_t) {
    // Tested before any use of frameSize: the payload length below is frameSize less the FEC
    // header, and the frame offsets are multiples of it.
    if (frameSize < uint32_t(kMinFecFrameSize) || frameSize > uint32_t(kMaxFecFrameSize)) {
        QosLog("ERROR: QosClientR Recieved Invalid FrameLen = %d,Frames = %d,FromID = %d,FromParam = %d.\n",
               int(frameSize), count, int(fromId_), int(fromParam_));
        return;
    }
    lossState_.OnReceivePacket(seq, uint32_t(count) * frameSize);
    WBASELIB::WAutoLock guard(&lock_);
    // The first unit starts the clock, so the first report waits a full interval from here, not
    // from construction.
    if (!feedbackStarted_) {
        feedbackStarted_ = true;
        lastFeedback_ = WBASELIB::GetTickCount();
    }
    if (!decoder_.SetFECParam(k, r, k, int(frameSize) - kFecHeaderLen)) return;
    for (int32_t i = 0; i < count; ++i) decoder_.Write(frames + size_t(i) * frameSize, int(frameSize));
}

void CAVQosClientR::OnFrameCallback(uint8_t* data, uint32_t length, uint16_t, uint8_t) {
    if (mediaType_ == kAVQosMediaAudio) {
        if (sampleCallback_) sampleCallback_->OnAudioSample(data, length, fromId_, fromParam_);
    } else {
        unpacker_.WriteFrame(data, length);
    }
}

void CAVQosClientR::OnSample(int8_t, uint8_t* sample, uint32_t length) {
    if (sampleCallback_) sampleCallback_->OnVideoSample(sample, length, fromId_, fromParam_);
}

void CAVQosClientR::OnState(AVQosState&, uint16_t, uint32_t, uint32_t) {
    // States go to senders.
}

void CAVQosClientR::OnVideoWndWidth(uint16_t, uint16_t, uint32_t, uint32_t) {
    // Window sizes go to senders.
}

void CAVQosClientR::OnTimer() {
    AVQosState state;
    uint16_t seq = 0;
    {
        WBASELIB::WAutoLock guard(&lock_);
        const uint32_t now = WBASELIB::GetTickCount();
        // Unsigned subtraction survives the wrap of the tick counter: last 0xFFFFFF00 and now
        // 0x1300 give 0x1400, or 5120 ms, which is due.
        if (!feedbackStarted_ || now - lastFeedback_ < kFeedbackIntervalMs) return;
        // lastFeedback_ stays as it was, so a thin stream is tested again at the next tick, not
        // after another interval.
        if (lossState_.Expected() < kMinFeedbackUnits) return;
        lossState_.State(state);
        uint32_t lost = 0;
        state.fecLossRate = int32_t(decoder_.GetFECPacketLostRate(lost));
        QosLog(
            "INF:QosClientR Feedback state,mediatype = %d,fromid = %d,fromParam = %d,seqnum = %d,plr = %d,"
            "pld = %d,fplc = %d,fplr = %d,bitrate = %u,bOverload = %d,bc = %d,bolr = %d,bpald = %d,bpalr = "
            "%d,"
            "bfpalr = %d.\n",
            mediaType_, int(fromId_), int(fromParam_), int(uint16_t(stateSeq_ + 1)), state.lossRate,
            state.lossRun, int(lost), state.fecLossRate, uint32_t(state.bitrate), state.bOverload,
            state.receivers, state.receiversOverloaded, state.receiversLossRun, state.receiversLossRate,
            state.receiversFecLossRate);
        // The first report carries 1, and 65535 is followed by 0. The log line above works out the
        // same number before the increment.
        seq = ++stateSeq_;
        state_ = state;
        lastFeedback_ = now;
    }
    // Written from local copies once the lock is released, so the message does not hold up
    // decoding.
    parser_.WriteState(state, seq, fromId_, fromParam_);
}

int32_t CAVQosClientR::GetQosState(AVQosState* state) {
    if (!state) return E_POINTER;
    // Before the first report this gives the default state, later a copy of the last one reported,
    // not a fresh measurement.
    WBASELIB::WAutoLock guard(&lock_);
    *state = state_;
    return S_OK;
}

int32_t CAVQosClientR::GetProperty(int32_t* mediaType, uint32_t* fromId, uint32_t* fromParam) {
    if (mediaType) *mediaType = mediaType_;
    if (fromId) *fromId = fromId_;
    if (fromParam) *fromParam = fromParam_;
    return S_OK;
}

int32_t CAVQosClientR::SetVideoWndSize(uint16_t width, uint16_t height) {
    parser_.WriteVideoWndWidth(width, height, fromId_, fromParam_);
    return S_OK;
}

}  // namespace AVQOS_TRANSFER
