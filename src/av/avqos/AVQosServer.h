// The QoS relay of one stream: takes one sender's data units, repairs lost frames with its
// FEC engine and forwards each receiver the data frames plus as many repair frames as that
// receiver's own loss needs; collects the receivers' feedback and reports to the sender the
// reception at the relay with a summary over the receivers.
//
// Threads: data units and feedback from the callers' threads, OnTimer from the QoS timer
// thread. The server lock guards the receivers and the window record; callbacks run under it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "av/avqos/AVQosMsgParser.h"
#include "av/avqos/FECServer.h"
#include "av/avqos/IAVQosClient.h"
#include "av/avqos/PacketLostState.h"
#include "keystone/baselib/WLock.h"

namespace AVQOS_TRANSFER {

// One receiver of a relayed stream; the items come from the QoS manager's shared pool.
struct ReceiverItem {
    uint32_t toId = 0;
    uint32_t toParam = 0;
    int8_t paused = 0;
    int32_t r = 0;
    double rScale = 0;
    int counter = 0;  // states without loss after FEC
    uint16_t rChangeSeq = 0;
    uint16_t aggregateSeq = 0;
    bool hasState = false;
    bool aggregated = false;
    AVQosState state;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t unitSeq = 0;
};

class CAVQosServer final : public IAVQosServer, public IAVQosMsgProcessor {
public:
    static constexpr uint32_t kFeedbackIntervalMs = 5000;
    // Feedback needs more than this many sender units since the last one.
    static constexpr uint32_t kMinFeedbackUnits = 36;

    explicit CAVQosServer(int32_t mediaType);
    ~CAVQosServer() override;

    void SetCallback(IAVQosMsgCallback* msg) override;
    int32_t WriteDataUnit(uint8_t* data, uint32_t length, uint32_t fromId, uint32_t fromParam) override;
    int32_t WriteQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    int32_t AddReceiver(uint32_t toId, uint32_t toParam) override;
    int32_t RemoveReceiver(uint32_t toId, uint32_t toParam) override;
    int32_t PauseReceiver(uint32_t toId, uint32_t toParam, int8_t pause) override;
    int32_t GetReceiverQosState(AVQosState* state, uint32_t toId, uint32_t toParam) override;
    int32_t GetSenderQosState(AVQosState* state) override;

    // The feedback check of the QoS timer (every 1000 ms).
    void OnTimer();

    // Tests: sets a receiver's R scale (and R from it), as its feedback would.
    bool SetReceiverRScale(uint32_t toId, double scale);

private:
    void OnDataUnit(int32_t k, int32_t r, uint16_t seq, uint8_t* frames, int32_t count, uint32_t frameSize,
                    uint32_t id, uint32_t param) override;
    void OnState(AVQosState& state, uint16_t seq, uint32_t id, uint32_t param) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t param) override;
    void forwardTo(ReceiverItem& item);
    int receiverR(double scale) const;

    const int32_t mediaType_;
    CAVQosMsgParser parser_;
    uint32_t fromId_ = 0;
    uint32_t fromParam_ = 0;
    uint32_t lastFeedback_ = 0;
    uint16_t feedbackSeq_ = 0;
    CPacketLostState lossState_;
    WFECServer fec_;
    WBASELIB::WLock lock_;
    std::unordered_map<uint32_t, ReceiverItem*> receivers_;
    uint16_t largestWidth_ = 0;
    uint16_t largestHeight_ = 0;
    bool windowPending_ = false;
    AVQosState feedback_;
    int k_ = 0;
    // The frames of the unit being relayed, and one receiver's unit being built.
    std::vector<FecForwardFrame> frames_;
    std::vector<uint8_t> frameData_;
    std::vector<FecForwardFrame> allFrames_;
    std::vector<uint8_t> allData_;
    uint8_t unit_[kMaxUnitFrames * kMaxFecFrameSize];
};

}  // namespace AVQOS_TRANSFER
