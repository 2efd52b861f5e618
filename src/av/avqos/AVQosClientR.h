// The QoS receiver client of one remote stream: AV data units in, FEC decoding and sample
// framing, samples out through the sample callback; every 5 s at the earliest it reports the
// reception (loss, loss run, loss after FEC, bitrate) to the server as a state message.
//
// Threads: data units and server messages from the media session thread, OnTimer from the
// QoS timer thread, GetQosState from any. The client's lock covers the decoder, the framing
// and the feedback state; samples are handed out under it.
#pragma once

#include <cstdint>

#include "av/avqos/AVQosMsgParser.h"
#include "av/avqos/FecDecoder.h"
#include "av/avqos/FrameUnPacket.h"
#include "av/avqos/IAVQosClient.h"
#include "av/avqos/PacketLostState.h"
#include "keystone/baselib/WLock.h"

namespace AVQOS_TRANSFER {

class CAVQosClientR final : public IAVQosClientR,
                            public IAVQosMsgProcessor,
                            public IFecDecoderCallback,
                            public IFrameUnPackCallback {
public:
    // Feedback goes out no sooner than this after the last one (or the first unit) ...
    static constexpr uint32_t kFeedbackIntervalMs = 5000;
    // ... and only once this many units were expected since, so that a rate means something.
    static constexpr uint32_t kMinFeedbackUnits = 37;

    CAVQosClientR(int32_t mediaType, uint32_t fromId, uint32_t fromParam);
    ~CAVQosClientR() override;

    void SetCallback(IAVQosMsgCallback* msg, IAVQosSampleCallback* sample) override;
    int32_t WriteDataUnit(uint8_t* data, uint32_t length) override;
    int32_t WriteQosData(uint8_t* data, uint32_t length) override;
    int32_t GetQosState(AVQosState* state) override;
    int32_t GetProperty(int32_t* mediaType, uint32_t* fromId, uint32_t* fromParam) override;
    int32_t SetVideoWndSize(uint16_t width, uint16_t height) override;

    // The feedback check of the QoS timer (every 1000 ms).
    void OnTimer();

private:
    void OnDataUnit(int32_t k, int32_t r, uint16_t seq, uint8_t* frames, int32_t count, uint32_t frameSize,
                    uint32_t id, uint32_t param) override;
    void OnState(AVQosState& state, uint16_t seq, uint32_t id, uint32_t param) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t param) override;
    void OnFrameCallback(uint8_t* data, uint32_t length, uint16_t groupSeq, uint8_t index) override;
    void OnSample(int8_t keyFrame, uint8_t* sample, uint32_t length) override;

    const uint32_t fromId_;
    const uint32_t fromParam_;
    const int32_t mediaType_;
    IAVQosSampleCallback* sampleCallback_ = nullptr;
    CAVQosMsgParser parser_;
    CFrameUnPacket unpacker_;
    uint16_t stateSeq_ = 0;
    bool feedbackStarted_ = false;
    uint32_t lastFeedback_ = 0;
    AVQosState state_;
    WFecDecoder decoder_;
    CPacketLostState lossState_;
    WBASELIB::WLock lock_;
};

}  // namespace AVQOS_TRANSFER
