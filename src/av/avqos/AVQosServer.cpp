/*
 * Relays one sender's stream and adapts the repair share for each receiver. Both write entry
 * points go through the parser, which calls back into the On... handlers, and these take the lock
 * themselves, so it must not be held on entry. A data unit is run through the FEC engine once, and
 * the resulting frames are then packed separately for each receiver. Receiver states set that
 * receiver's R and are stored until OnTimer folds them into one report to the sender.
 */
#include "av/avqos/AVQosServer.h"

#include <algorithm>
#include <cstring>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/AVQosManager.h"
#include "av/avqos/FECAdjust.h"
#include "av/avqos/FecFrame.h"
#include "keystone/baselib/WTime.h"
#include "keystone/framework/ResultCodes.h"

namespace AVQOS_TRANSFER {

CAVQosServer::CAVQosServer(int32_t mediaType) : mediaType_(mediaType) {
    parser_.Init(this);
    // Starts the feedback interval at creation, so the first report waits a full interval.
    lastFeedback_ = WBASELIB::GetTickCount();
    QosLog("Create qosserver,mediatype = %d.\n", mediaType);
}

CAVQosServer::~CAVQosServer() {
    for (auto& entry : receivers_) CAVQosManager::FreeReceiverItem(entry.second);
    receivers_.clear();
    QosLog("Destroy qosserver,mediatype = %d,fromid = %d,fromparam = %d.\n", mediaType_, int(fromId_),
           int(fromParam_));
}

void CAVQosServer::SetCallback(IAVQosMsgCallback* msg) {
    parser_.SetCallback(msg);
}

// R never exceeds K: K 8 with scale 0.25 gives 2, with scale 2 it gives 8. Before the first data
// unit K is 0 and so is R.
int CAVQosServer::receiverR(double scale) const {
    return std::min(CFECAdjust::ComputeR(k_, scale), k_);
}

int32_t CAVQosServer::WriteDataUnit(uint8_t* data, uint32_t length, uint32_t fromId, uint32_t fromParam) {
    return parser_.Parse(data, length, fromId, fromParam) ? S_OK : E_FAIL;
}

int32_t CAVQosServer::WriteQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) {
    return parser_.Parse(data, length, id, param) ? S_OK : E_FAIL;
}

// The sender's own R is ignored, since each receiver has its own. Units with a bad frame size are
// dropped before they touch the sender id or the loss count.
void CAVQosServer::OnDataUnit(int32_t k, int32_t, uint16_t seq, uint8_t* frames, int32_t count,
                              uint32_t frameSize, uint32_t id, uint32_t param) {
    if (frameSize < uint32_t(kMinFecFrameSize) || frameSize > uint32_t(kMaxFecFrameSize)) {
        QosLog("ERROR: QosServer Recieved Invalid FrameLen = %d,Frames = %d,FromID = %d,FromParam = %d.\n",
               int(frameSize), count, int(id), int(param));
        return;
    }
    WBASELIB::WAutoLock guard(&lock_);
    fromId_ = id;
    fromParam_ = param;
    lossState_.OnReceivePacket(seq, uint32_t(count) * frameSize);
    // The engine gets R equal to K, the same cap as in receiverR, so one set of frames can serve
    // every receiver. The unit has already been counted as received, even if the engine refuses
    // these parameters.
    if (!fec_.SetFECParam(k, k, int(frameSize) - kFecHeaderLen)) return;
    // R is derived from K, so it must follow: at scale 0.25, going from K 4 to 8 moves R from 1 to
    // 2.
    if (k != k_) {
        k_ = k;
        for (auto& entry : receivers_) entry.second->r = receiverR(entry.second->rScale);
    }
    allFrames_.clear();
    allData_.clear();
    for (int32_t i = 0; i < count; ++i) {
        fec_.Write(frames + size_t(i) * frameSize, int(frameSize), frames_, frameData_);
        // Gathers the output of every Write call in one buffer. The offset is rewritten on a copy
        // of the record because it pointed into this call's frameData_: with 100-byte frames the
        // second one lands at 100.
        for (FecForwardFrame f : frames_) {
            const size_t at = allData_.size();
            allData_.insert(allData_.end(), frameData_.begin() + long(f.offset),
                            frameData_.begin() + long(f.offset) + long(frameSize - kFecHeaderLen));
            f.offset = at;
            allFrames_.push_back(f);
        }
    }
    if (allFrames_.empty()) return;
    for (auto& entry : receivers_)
        if (!entry.second->paused) forwardTo(*entry.second);
}

// Needs the lock, as all receivers share unit_ as the build buffer. Frames keep the order in which
// the engine returned them.
void CAVQosServer::forwardTo(ReceiverItem& item) {
    const int l = fec_.L();
    const uint32_t frameSize = uint32_t(l + kFecHeaderLen);
    // Fills a unit up to 1002 bytes, which stays under the limit of WriteDataUnit. Frames of 102
    // bytes go 9 to a unit, 1002-byte frames go alone, and tiny ones stop at the 15 the count
    // field can hold.
    const int perUnit = std::clamp(int(kMaxFecFrameSize / frameSize), 1, int(kMaxUnitFrames));
    // Indexes below K are data and the rest repair, so K 8 with R 2 forwards indexes 0 to 9.
    const int limit = k_ + item.r;
    int count = 0;
    auto flush = [&]() {
        if (count == 0) return;
        // Unit numbers belong to the receiver and advance only for units built for it, so frames
        // left out here or skipped during a pause leave no gap.
        parser_.WriteDataUnit(mediaType_, k_, item.r, item.unitSeq++, unit_, count, frameSize, item.toId,
                              item.toParam);
        count = 0;
    };
    for (const FecForwardFrame& f : allFrames_) {
        if (f.index >= limit) continue;
        uint8_t* at = unit_ + size_t(count) * frameSize;
        // The header is rebuilt per receiver because the flag marks the highest index that this
        // one gets: 9 for K 8 with R 2, but 7 with R 0.
        WriteFecHeader(at, f.seq, f.index == limit - 1, f.index);
        std::memcpy(at + kFecHeaderLen, allData_.data() + f.offset, size_t(l));
        if (++count == perUnit) flush();
    }
    flush();
}

void CAVQosServer::OnState(AVQosState& state, uint16_t seq, uint32_t id, uint32_t param) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(id);
    if (it == receivers_.end()) return;
    ReceiverItem& item = *it->second;
    // Unwraps the 16-bit number: state 3 after a change at 65530 counts as 65539, 9 later. The
    // state that caused the change and the next one do not adjust R again, which gives the new
    // value time to show.
    const uint32_t s = seq < item.rChangeSeq ? uint32_t(seq) + 65536 : seq;
    if (s - item.rChangeSeq > 1) {
        // Overload means more than 2 percent is still lost with the scale already at its cap, so
        // this must be tested before the scale is updated. A state that skips this block keeps the
        // 0 set by Parse.
        state.bOverload = (item.rScale >= CFECAdjust::ScaleCap(mediaType_) && state.fecLossRate > 2) ? 1 : 0;
        item.rScale = CFECAdjust::ComputeRScale(mediaType_, item.rScale, item.counter, state.lossRate,
                                                state.fecLossRate);
        const int r = receiverR(item.rScale);
        // Only a change in whole frames restarts the wait. At K 4, scales 0.30 and 0.45 both give
        // R 2.
        if (r != item.r) {
            item.r = r;
            item.rChangeSeq = seq;
        }
    }
    item.state = state;
    item.hasState = true;
    // Lets the next feedback count this state, once.
    item.aggregated = false;
    item.aggregateSeq = seq;
    QosLog(
        "Receiver recv state,mediatype = %d,fromid = %d,fromParam = %d,toid = %d,toparam = %d,seqnum = %d,"
        "plr = %d,pld = %d,fplr = %d,bitrate = %u,overload = %d,rscale = %.3f,r = %d.\n",
        mediaType_, int(fromId_), int(fromParam_), int(id), int(param), seq, state.lossRate, state.lossRun,
        state.fecLossRate, uint32_t(state.bitrate), state.bOverload, item.rScale, item.r);
}

void CAVQosServer::OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(id);
    if (it == receivers_.end()) return;
    it->second->width = width;
    it->second->height = height;
    // Only a new record width triggers an early report. The record is not lowered when a receiver
    // leaves or shrinks.
    if (width > largestWidth_) {
        largestWidth_ = width;
        largestHeight_ = height;
        windowPending_ = true;
    }
}

void CAVQosServer::OnTimer() {
    WBASELIB::WAutoLock guard(&lock_);
    const uint32_t now = WBASELIB::GetTickCount();
    // Both conditions must hold, so a quiet stream waits longer than the interval. The unsigned
    // difference stays right when the tick count wraps.
    if (now - lastFeedback_ >= kFeedbackIntervalMs && lossState_.Expected() > kMinFeedbackUnits) {
        AVQosState s;
        lossState_.State(s);
        uint32_t lost = 0;
        s.fecLossRate = int32_t(fec_.GetFECPacketLostRate(lost));
        // Receivers whose state came since the last feedback, each weighing itself and the
        // receivers it reports behind it.
        uint64_t weight = 0, overloaded = 0, lossRate = 0, lossRun = 0, fecLoss = 0;
        for (auto& entry : receivers_) {
            ReceiverItem& item = *entry.second;
            if (!item.hasState || item.aggregated) continue;
            // A receiver that reports 9 others weighs 10. If it has 2 percent loss and a single
            // receiver has 20, the average is (20 + 20) / 11 = 3.
            const uint64_t w = 1 + uint64_t(std::max(item.state.receivers, 0));
            weight += w;
            if (item.state.bOverload) overloaded += w;
            lossRate += w * uint64_t(std::max(item.state.lossRate, 0));
            lossRun += w * uint64_t(std::max(item.state.lossRun, 0));
            fecLoss += w * uint64_t(std::max(item.state.fecLossRate, 0));
            // A receiver that sends no new state is left out of the next report instead of being
            // counted again.
            item.aggregated = true;
        }
        // Without new states the receivers' fields stay 0 and nothing is divided by zero.
        if (weight) {
            s.receivers = int32_t(weight);
            s.receiversOverloaded = int32_t(overloaded * 100 / weight);
            s.receiversLossRate = int32_t(lossRate / weight);
            s.receiversLossRun = int32_t(lossRun / weight);
            s.receiversFecLossRate = int32_t(fecLoss / weight);
        }
        const uint16_t seq = ++feedbackSeq_;
        QosLog(
            "QosServer Feedback state,mediatype = %d,fromid = %d,fromParam = %d,seqnum = %d,plr = %d,pld = "
            "%d,"
            "fplc = %d,fplr = %d,bitrate = %u,bc = %d,bovr = %d,bplr = %d,bpld = %d,bfplr = %d.\n",
            mediaType_, int(fromId_), int(fromParam_), seq, s.lossRate, s.lossRun, int(lost), s.fecLossRate,
            uint32_t(s.bitrate), s.receivers, s.receiversOverloaded, s.receiversLossRate, s.receiversLossRun,
            s.receiversFecLossRate);
        // GetSenderQosState returns this copy, so it shows the last report sent, or zeros before
        // the first.
        feedback_ = s;
        lastFeedback_ = now;
        parser_.WriteState(s, seq, fromId_, fromParam_);
        if (mediaType_ == kAVQosMediaVideo) {
            // The widest receiver that reported a height.
            uint16_t w = 0, h = 0;
            // Searches the present receivers instead of using the record, so the size of one that
            // left is no longer reported.
            for (auto& entry : receivers_)
                if (entry.second->height && entry.second->width > w) {
                    w = entry.second->width;
                    h = entry.second->height;
                }
            if (w) parser_.WriteVideoWndWidth(w, h, fromId_, fromParam_);
            windowPending_ = false;
        }
    } else if (windowPending_) {
        // A new record goes out on the next tick without waiting for feedback.
        parser_.WriteVideoWndWidth(largestWidth_, largestHeight_, fromId_, fromParam_);
        windowPending_ = false;
    }
}

int32_t CAVQosServer::AddReceiver(uint32_t toId, uint32_t toParam) {
    QosLog("Add Receiver,FromID = %d,FromParam = %d,MediaType = %d,ToID = %u,ToParam = %u.\n", int(fromId_),
           int(fromParam_), mediaType_, toId, toParam);
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(toId);
    // Adding a known receiver only updates its parameter; its R, state and unit numbers carry on.
    if (it != receivers_.end()) {
        it->second->toParam = toParam;
        return S_OK;
    }
    ReceiverItem* item = CAVQosManager::AllocReceiverItem();
    if (!item) return E_OUTOFMEMORY;
    *item = ReceiverItem();
    item->toId = toId;
    item->toParam = toParam;
    // At K 8 audio starts with 6 repair frames and video with 2. If no unit has arrived yet, R is
    // 0 until OnDataUnit learns K.
    item->rScale = mediaType_ == kAVQosMediaAudio ? 0.75 : 0.25;
    item->r = receiverR(item->rScale);
    receivers_[toId] = item;
    return S_OK;
}

int32_t CAVQosServer::RemoveReceiver(uint32_t toId, uint32_t toParam) {
    QosLog("Remove Receiver,FromID = %d,FromParam = %d,MediaType = %d,ToID = %u,ToParam = %u.\n",
           int(fromId_), int(fromParam_), mediaType_, toId, toParam);
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(toId);
    if (it == receivers_.end()) return E_FAIL;
    // The item goes back to the pool while the iterator is still valid; erasing first would lose
    // the pointer.
    CAVQosManager::FreeReceiverItem(it->second);
    receivers_.erase(it);
    return S_OK;
}

int32_t CAVQosServer::PauseReceiver(uint32_t toId, uint32_t toParam, int8_t pause) {
    QosLog("Pause Receiver,FromID = %d,FromParam = %d,MediaType = %d,ToID = %u,ToParam = %u,Pause = %d.\n",
           int(fromId_), int(fromParam_), mediaType_, toId, toParam, pause);
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(toId);
    if (it == receivers_.end()) return E_FAIL;
    // A paused receiver still has its states handled and counted in the feedback.
    it->second->paused = pause ? 1 : 0;
    return S_OK;
}

int32_t CAVQosServer::GetReceiverQosState(AVQosState* state, uint32_t toId, uint32_t) {
    if (!state) return E_POINTER;
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(toId);
    if (it == receivers_.end()) return E_FAIL;
    *state = it->second->state;
    return S_OK;
}

int32_t CAVQosServer::GetSenderQosState(AVQosState* state) {
    if (!state) return E_POINTER;
    WBASELIB::WAutoLock guard(&lock_);
    *state = feedback_;
    return S_OK;
}

bool CAVQosServer::SetReceiverRScale(uint32_t toId, double scale) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = receivers_.find(toId);
    if (it == receivers_.end()) return false;
    it->second->rScale = scale;
    // The scale is stored uncapped, but R is still held to K. The next state that adjusts R brings
    // the scale under the media type's cap.
    it->second->r = receiverR(scale);
    return true;
}

}  // namespace AVQOS_TRANSFER
