/*
 * Chooses K, R and the frame length for a sender from the reception states it gets back. R follows
 * the loss rate through a scale, the share of repair frames per data frame, and can move with
 * nearly every state; K follows the length of loss runs and moves more slowly. The first OnSample
 * sets the starting values, OnState adapts them, and applyParams passes them to the listener after
 * applying any fixed settings. The static functions hold no state of their own, so the relay uses
 * the same rules for each receiver.
 */
#include "av/avqos/FECAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/ParamConfig.h"
#include "keystone/baselib/WTime.h"

namespace AVQOS_TRANSFER {

// Video rounds three quarters of K down: 4 gives 3 and 10 gives 7.
int MaxRFor(int32_t mediaType, int k) {
    return mediaType == kAVQosMediaVideo ? int(k * 0.75) : k;
}

double CFECAdjust::ScaleCap(int32_t mediaType) {
    return mediaType == kAVQosMediaAudio ? 1.0 : 0.75;
}

// Makes a group about twice as long as one and a half loss runs. With 60 ms lost and 20 ms per
// frame, d is 90, which is 5 frames, so the candidate is 10 and K becomes 12.
int CFECAdjust::ComputeK(int lostDurationMs, int intervalMs, double scale, int currentK) {
    int d = int(lostDurationMs * 1.5);
    d = std::clamp(d, 20, 640);
    // A zero interval would divide by zero; one sample per millisecond is the finest there is.
    const int interval = std::max(intervalMs, 1);
    int candidate = 2 * ((d + interval - 1) / interval);
    // Stays with the current K when it is within a quarter of the candidate: K 8 against 10
    // differs by 0.2 and is kept. The candidate is at least 2, so the division is sound.
    if (std::abs(double(currentK - candidate)) / candidate < 0.25) candidate = currentK;
    // The smallest group is used only with a low scale, where 4 data frames need a single repair
    // frame.
    if (scale <= 0.25 && candidate < 5) return 4;
    if (candidate < 9) return 8;
    if (candidate <= 12) return 12;
    return 16;
}

// Moves the scale towards the share the loss calls for: up quickly, down only after a run of
// states without loss after FEC. The caller keeps the counter between calls.
double CFECAdjust::ComputeRScale(int32_t mediaType, double scale, int& counter, int lossRate,
                                 int fecLossRate) {
    const bool audio = mediaType == kAVQosMediaAudio;
    counter = fecLossRate == 0 ? counter + 1 : 0;
    // With 20 percent loss, 20 frames are lost for every 80 that arrive, a ratio of 0.25; the
    // margin makes it 0.5 for audio and 0.375 for video. Total loss would divide by zero and takes
    // a large value that the cap cuts down.
    double target = lossRate < 100 ? double(lossRate) / double(100 - lossRate) : 10.0;
    target *= audio ? 2.0 : 1.5;
    double result = scale;
    if (fecLossRate > 0) {
        // Frames were still lost after repair, so the scale jumps straight to the target. If it
        // was already above that, it grows by a quarter, as from 0.5 to 0.625.
        result = scale <= target ? target : scale * 1.25;
    } else if (target > scale) {
        // Repair still copes, so going half way is enough.
        result = (target + scale) / 2;
    } else if (audio && counter >= 12) {
        // Audio gives back a quarter of the excess after 12 such states, from 0.8 to 0.7 with
        // target 0.4. Resetting the counter makes the next step wait for another 12.
        result = scale - (scale - target) / 4;
        counter = 0;
    } else if (!audio && counter >= 6) {
        // Video needs 6 states and gives back half, from 0.5 to 0.3 with target 0.1.
        result = scale - (scale - target) / 2;
        counter = 0;
    }
    return std::min(result, ScaleCap(mediaType));
}

int CFECAdjust::ComputeR(int k, double scale) {
    // Rounding up gives at least one repair frame for any scale above zero: K 8 at 0.01 gives 1.
    return std::clamp(int(std::ceil(k * scale)), 0, kMaxFecR);
}

void CFECAdjust::Init(IFECAdjustNotify* notify, int32_t mediaType) {
    notify_ = notify;
    mediaType_ = mediaType;
    const uint32_t now = WBASELIB::GetTickCount();
    lastAdjust_ = now;
    byteWindowStart_ = now;
    QosClientSParam p;
    // Starts from stored values, so a new stream begins with the loss settings that Release last
    // saved for its media type.
    CParamConfig::ReadQosClientSParam(p);
    if (mediaType == kAVQosMediaAudio) {
        lostDuration_ = p.aLostDuration;
        rScale_ = p.aRScale;
    } else {
        lostDuration_ = p.vLostDuration;
        rScale_ = p.vRScale;
    }
    receiversScale_ = rScale_;
    interval_ = kDefaultIntervalMs;
}

void CFECAdjust::Release() {
    // The record holds audio and video together, so it is read first and only this type's half is
    // replaced.
    QosClientSParam p;
    CParamConfig::ReadQosClientSParam(p);
    if (mediaType_ == kAVQosMediaAudio) {
        p.aLostDuration = lostDuration_;
        p.aRScale = rScale_;
    } else {
        p.vLostDuration = lostDuration_;
        p.vRScale = rScale_;
    }
    CParamConfig::WriteQosClientSParam(p);
}

void CFECAdjust::OnSample(uint32_t size, uint32_t intervalHint) {
    const uint32_t now = WBASELIB::GetTickCount();
    bool changed = false;
    // K 0 means no sample has been seen yet. The interval hint counts only here and only for
    // audio; video starts with the default and later derives its interval from the byte rate.
    if (k_ == 0) {
        if (mediaType_ == kAVQosMediaAudio) interval_ = intervalHint ? int(intervalHint) : kDefaultIntervalMs;
        k_ = ComputeK(lostDuration_, interval_, rScale_, 0);
        r_ = ComputeR(k_, rScale_);
        if (mediaType_ == kAVQosMediaVideo) frameLen_ = kMaxFrameLen;
        lastAdjust_ = now;
        changed = true;
    }
    if (mediaType_ == kAVQosMediaAudio && int(size) != frameLen_) {
        // Every audio packet is one frame, and the code needs frames of one length.
        frameLen_ = int(size);
        // A new length also restarts the wait before K may be adjusted. The two branches exclude
        // each other, so a first audio sample notifies once.
        lastAdjust_ = now;
        applyParams();
    } else if (changed) {
        applyParams();
    }
    if (mediaType_ == kAVQosMediaVideo) {
        const uint32_t elapsed = now - byteWindowStart_;
        if (elapsed >= kByteRateWindowMs) {
            // Uses the time that really passed: 12500 bytes in 1250 ms give 10000 bytes per
            // second. The current sample is added afterwards and so belongs to the new window.
            byteRate_ = double(bytes_) * 1000.0 / elapsed;
            byteWindowStart_ = now;
            bytes_ = 0;
        }
        bytes_ += size;
    }
}

// Keeps the worst values since OnState last cleared them, so a short burst still counts when later
// states look better.
void CFECAdjust::raiseMaxima(const AVQosState& s) {
    maxBitrate_ = std::max(maxBitrate_, uint32_t(s.bitrate));
    maxLossRate_ = std::max(maxLossRate_, uint32_t(s.lossRate));
    maxLossRun_ = std::max(maxLossRun_, uint32_t(s.lossRun));
    maxFecLossRate_ = std::max(maxFecLossRate_, uint32_t(s.fecLossRate));
    maxReceiversLossRate_ = std::max(maxReceiversLossRate_, uint32_t(s.receiversLossRate));
    maxReceiversLossRun_ = std::max(maxReceiversLossRun_, uint32_t(s.receiversLossRun));
    maxReceiversFecLossRate_ = std::max(maxReceiversFecLossRate_, uint32_t(s.receiversFecLossRate));
}

void CFECAdjust::OnState(AVQosState& state, uint16_t seq) {
    const uint32_t now = WBASELIB::GetTickCount();
    bool changed = false;
    const uint32_t s = seq < lastRChangeSeq_ ? uint32_t(seq) + 65536 : seq;
    // Skips the state that changed R and the one after it, with the number unwrapped past 65535. A
    // skipped state leaves the scale, its counter and the overload flag alone.
    if (s - lastRChangeSeq_ > 1) {
        if (state.fecLossRate < 3)
            state.bOverload = 0;
        else if (!autoFec_ || rScale_ >= ScaleCap(mediaType_))
            state.bOverload = 1;
        // The scale keeps adapting even with automatic FEC off; applyParams then leaves it out of
        // R.
        const double scale = ComputeRScale(mediaType_, rScale_, rCounter_, state.lossRate, state.fecLossRate);
        if (scale != rScale_) {
            rScale_ = scale;
            const int r = ComputeR(k_, rScale_);
            if (r != r_) {
                r_ = r;
                lastRChangeSeq_ = seq;
                changed = true;
            }
        }
    }
    raiseMaxima(state);
    // lastAdjust_ moves only when something changes, so once the wait is over this runs on every
    // state until a change restarts it. It also needs a nonzero bitrate in at least one state
    // since the last pass.
    if (now - lastAdjust_ >= kAdjustAfterMs && maxBitrate_ != 0 && interval_ != 0) {
        // Must come before interval_ is updated below, so that the run is converted with the frame
        // spacing used so far: 3 lost at 20 ms make 60 ms.
        lostDuration_ = state.lossRun * interval_;
        const int receiversLostDuration = state.receiversLossRun * interval_;
        bool lengthChanged = false;
        if (mediaType_ == kAVQosMediaVideo && byteRate_ > 1000 && frameLen_) {
            // Aims at roughly 10 to 25 frames a second, using the lengths 232, 488 and 1000. At
            // 10000 bytes per second the bounds are 488 and 1000, so either length stays; at 4000
            // both bounds are 232.
            const double low = byteRate_ / 25, high = byteRate_ / 10;
            const int lower = low < 233 ? 232 : (low <= 488 ? 488 : 1000);
            const int upper = high <= 487 ? 232 : (high <= 999 ? 488 : 1000);
            if (frameLen_ < lower || frameLen_ > upper) {
                frameLen_ = lower;
                lastAdjust_ = now;
                changed = true;
                lengthChanged = true;
            }
            // One frame every interval; at least 1 ms so that K stays computable at any rate.
            interval_ = std::max(1, int(frameLen_ * 1000 / byteRate_));
        }
        const int k1 = ComputeK(lostDuration_, interval_, rScale_, k_);
        receiversScale_ = ComputeRScale(mediaType_, receiversScale_, receiversCounter_,
                                        int(maxReceiversLossRate_), int(maxReceiversFecLossRate_));
        const int k2 = ComputeK(receiversLostDuration, interval_, receiversScale_, k_);
        // The larger K wins, so a relay with good reception still covers the longer loss runs of
        // the receivers behind it.
        const int newK = std::max(k1, k2);
        // K rises at once but falls only after a longer quiet time. A new frame length has just
        // reset lastAdjust_, so it needs its own flag to let K fall now.
        if (newK > k_ || (newK < k_ && (lengthChanged || now - lastAdjust_ >= kLowerKAfterMs))) {
            k_ = newK;
            r_ = ComputeR(k_, rScale_);
            lastAdjust_ = now;
            changed = true;
        }
        // The next pass then judges only the states that follow.
        maxBitrate_ = maxLossRate_ = maxLossRun_ = maxFecLossRate_ = 0;
        maxReceiversLossRate_ = maxReceiversLossRun_ = maxReceiversFecLossRate_ = 0;
    }
    QosLog(
        "Received QosState,mediatype = %d,seqnum = %d,plr = %d,pld = %d,fplr = %d,bitrate = %u,bc = %d,bovr "
        "= %d,"
        "bplr = %d,bpld = %d,bfplr = %d,RScale = %.3f.\n",
        mediaType_, seq, state.lossRate, state.lossRun, state.fecLossRate, uint32_t(state.bitrate),
        state.receivers, state.receiversOverloaded, state.receiversLossRate, state.receiversLossRun,
        state.receiversFecLossRate, rScale_);
    // Changes to R, the length and K in one state reach the listener in one call.
    if (changed) applyParams();
}

// K 0 removes the fixed values, and r is then ignored, so with automatic FEC off no repair frames
// are sent. Otherwise 2 is raised to 4 and 20 lowered to 16.
void CFECAdjust::SetFEC(int8_t autoFec, int32_t k, int32_t r) {
    int fixedK = 0, fixedR = 0;
    if (k != 0) {
        fixedK = std::clamp(k, 4, kMaxFecK);
        fixedR = autoFec ? 0 : std::clamp(r, 0, fixedK);
    }
    const int8_t on = autoFec ? 1 : 0;
    if (on == autoFec_ && fixedK == fixedK_ && fixedR == fixedR_) return;
    autoFec_ = on;
    fixedK_ = fixedK;
    fixedR_ = fixedR;
    // Before the first sample there is nothing to apply; OnSample will pick up these settings.
    if (frameLen_ && k_) applyParams();
}

void CFECAdjust::applyParams() {
    int k = k_, r;
    // r_ was computed for k_, so a different fixed K needs its own R: at scale 0.25, K 16 needs 4
    // where K 8 had 2. The adaptive k_ and r_ are left as they are and return when the fixed K is
    // removed.
    if (fixedK_ && fixedK_ != k_) {
        k = fixedK_;
        r = autoFec_ ? ComputeR(fixedK_, rScale_) : fixedR_;
    } else {
        r = autoFec_ ? r_ : fixedR_;
    }
    // The encoder takes no more repair frames than its interleaving holds; a fixed K whose
    // three quarters are not whole would otherwise ask for one more and be refused.
    r = std::min(r, MaxRFor(mediaType_, k));
    if (notify_) notify_->OnFECParam(k, r, frameLen_);
}

}  // namespace AVQOS_TRANSFER
