// Chooses K, R and the frame length of a sender's FEC from the samples it sends and the
// states the server reports: K from the loss bursts to bridge, R from the loss rate (as a
// scale of K), the frame length of video from its byte rate. The learned scale and burst
// length survive the stream in the stored QoS settings (ParamConfig.h).
//
// Used under the sender client's lock; OnFECParam is called during OnSample, OnState and SetFEC.
#pragma once

#include <cstdint>

#include "av/avqos/AVQosTypes.h"

namespace AVQOS_TRANSFER {

class IFECAdjustNotify {
public:
    virtual void OnFECParam(int32_t k, int32_t r, int32_t frameLength) = 0;

protected:
    ~IFECAdjustNotify() = default;
};

// The most repair frames the encoder of a stream may carry per group: three quarters of K
// for video (so depth-2 interleaving keeps one repair per data frame), K for audio.
int MaxRFor(int32_t mediaType, int k);

class CFECAdjust {
public:
    // Time constants of the adjustment, in ms of the monotonic clock.
    static constexpr uint32_t kByteRateWindowMs = 5000;
    static constexpr uint32_t kAdjustAfterMs = 15000;
    static constexpr uint32_t kLowerKAfterMs = 60000;
    static constexpr int kDefaultIntervalMs = 40;

    // K for a burst of `lostDurationMs` at one sample every `intervalMs`.
    static int ComputeK(int lostDurationMs, int intervalMs, double scale, int currentK);
    // The next R scale from a loss rate and the loss after FEC (percent); `counter` counts the
    // states without loss after FEC.
    static double ComputeRScale(int32_t mediaType, double scale, int& counter, int lossRate, int fecLossRate);
    // R = ceil(K x scale) within 0..16.
    static int ComputeR(int k, double scale);
    // The highest R scale of a media type.
    static double ScaleCap(int32_t mediaType);

    void Init(IFECAdjustNotify* notify, int32_t mediaType);
    // Writes the learned lost duration and R scale back into the stored settings.
    void Release();
    void OnSample(uint32_t size, uint32_t intervalHint);
    // `state`'s overload flag is updated for the caller.
    void OnState(AVQosState& state, uint16_t seq);
    void SetFEC(int8_t autoFec, int32_t k, int32_t r);

    int K() const { return k_; }
    int R() const { return r_; }
    int FrameLen() const { return frameLen_; }
    double RScale() const { return rScale_; }
    int IntervalMs() const { return interval_; }
    int LostDurationMs() const { return lostDuration_; }

private:
    void applyParams();
    void raiseMaxima(const AVQosState& s);

    IFECAdjustNotify* notify_ = nullptr;
    int32_t mediaType_ = kAVQosMediaVideo;
    uint32_t byteWindowStart_ = 0;
    uint32_t bytes_ = 0;
    double byteRate_ = 0;
    uint16_t lastRChangeSeq_ = 0;
    uint32_t lastAdjust_ = 0;
    int k_ = 0;
    int r_ = 0;
    int frameLen_ = 0;
    int lostDuration_ = 0;
    int interval_ = kDefaultIntervalMs;
    double rScale_ = 0;
    int rCounter_ = 0;
    double receiversScale_ = 0;
    int receiversCounter_ = 0;
    uint32_t maxBitrate_ = 0, maxLossRate_ = 0, maxLossRun_ = 0, maxFecLossRate_ = 0;
    uint32_t maxReceiversLossRate_ = 0, maxReceiversLossRun_ = 0, maxReceiversFecLossRate_ = 0;
    int8_t autoFec_ = 1;
    int fixedK_ = 0;
    int fixedR_ = 0;
};

}  // namespace AVQOS_TRANSFER
