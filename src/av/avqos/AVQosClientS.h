// The QoS sender client of one local stream: encoded samples in, FEC-protected AV data units
// out through the message callback; the server's states adapt FEC and go on to the state
// callback.
//
// Threads: samples from the capture or encoder thread (one sample at a time), server messages
// from the media session thread, SetFEC and GetQosState from any. The client's lock covers
// the FEC adjustment, the packer and the encoder; data units are handed out after it is let
// go, so a callback never runs under it.
#pragma once

#include <cstdint>
#include <vector>

#include "av/avqos/AVQosMsgParser.h"
#include "av/avqos/FECAdjust.h"
#include "av/avqos/FecEncoder.h"
#include "av/avqos/FramePacker.h"
#include "av/avqos/IAVQosClient.h"
#include "keystone/baselib/WLock.h"

namespace AVQOS_TRANSFER {

class CAVQosClientS final : public IAVQosClientS,
                            public IAVQosMsgProcessor,
                            public IFECAdjustNotify,
                            public IFramePacketCallback {
public:
    CAVQosClientS(int32_t mediaType, uint32_t toId, uint32_t toParam);
    ~CAVQosClientS() override;

    void SetCallback(IAVQosMsgCallback* msg, IAVQosStateCallback* state) override;
    int32_t WriteAudioSample(uint8_t* data, uint32_t length, uint32_t intervalHint) override;
    int32_t WriteVideoSample(uint8_t* data, uint32_t length, int8_t keyFrame) override;
    int32_t WriteQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) override;
    int32_t GetQosState(AVQosState* state) override;
    int32_t SetFEC(int8_t autoFec, int32_t k, int32_t r) override;

    // The FEC parameters in force, for tests and logs: K, K + R and the frame length.
    void GetFECParam(int& k, int& kr, int& frameLen);

private:
    // IAVQosMsgProcessor
    void OnDataUnit(int32_t k, int32_t r, uint16_t seq, uint8_t* frames, int32_t count, uint32_t frameSize,
                    uint32_t id, uint32_t param) override;
    void OnState(AVQosState& state, uint16_t seq, uint32_t id, uint32_t param) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t param) override;
    // IFECAdjustNotify
    void OnFECParam(int32_t k, int32_t r, int32_t frameLength) override;
    // IFramePacketCallback: encodes under the lock into the pending units.
    void OnFramePacket(uint8_t* frame, uint32_t length) override;

    // The FEC frames of one encoder call, waiting to leave as data units.
    struct Encoded {
        int32_t k = 0;
        int32_t r = 0;
        int32_t frames = 0;
        int32_t frameSize = 0;
        size_t offset = 0;
    };
    void sendPending();

    WBASELIB::WLock lock_;        // adjustment, packer, encoder, kept state, callbacks
    WBASELIB::WLock sampleLock_;  // one sample at a time; owns pending_ and the unit sequence
    const uint32_t toId_;
    const uint32_t toParam_;
    uint16_t unitSeq_ = 0;
    const int32_t mediaType_;
    IAVQosStateCallback* stateCallback_ = nullptr;
    CAVQosMsgParser parser_;
    CFECAdjust adjust_;
    WFecEncoder encoder_;
    CFramePacker packer_;
    uint8_t out_[2 * kMaxFecFrameSize];
    std::vector<Encoded> pending_;
    std::vector<uint8_t> pendingBytes_;
    AVQosState state_;
};

}  // namespace AVQOS_TRANSFER
