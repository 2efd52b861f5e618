// The three QoS messages, little-endian, message type in bits 0-3 of the first byte:
//   AV data unit (type 1, media-channel kind 5):
//     u16 type | frames << 4 | (K - 1) << 8 | (R - 1) << 12, u16 unit sequence, then the
//     frames, all of one size (FecFrame.h); K and R are written as 0 when they are 1 or less.
//   State (type 2, kind 6), exactly 14 bytes:
//     u8 2, plr, pld, fplr, bovr, bplr, bpld, bfplr; u16 bc, bitrate (kbit/s), sequence.
//   Window size (type 3, sub-type 1 in bits 4-7: 0x13; kind 6), 7 bytes:
//     u8 0x13, u16 length 7, u16 width, u16 height.
// The parser reads them for a processor (a client or a server) and writes them to the owner's
// message callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "av/avqos/AVQosTypes.h"

class IAVQosMsgCallback;

namespace AVQOS_TRANSFER {

enum AVQosMsgType : uint8_t {
    kQosMsgDataUnit = 1,
    kQosMsgState = 2,
    kQosMsgWnd = 3,
};
constexpr uint8_t kQosWndSubTypeSize = 1;

class IAVQosMsgProcessor {
public:
    // `frames` holds `count` frames of `frameSize` bytes each (not checked against 2..1002).
    virtual void OnDataUnit(int32_t k, int32_t r, uint16_t seq, uint8_t* frames, int32_t count,
                            uint32_t frameSize, uint32_t id, uint32_t param) = 0;
    virtual void OnState(AVQosState& state, uint16_t seq, uint32_t id, uint32_t param) = 0;
    // Only sizes within 80..4096 x 60..2160 arrive here.
    virtual void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t param) = 0;

protected:
    ~IAVQosMsgProcessor() = default;
};

class CAVQosMsgParser {
public:
    void Init(IAVQosMsgProcessor* processor) { processor_ = processor; }
    // The callback may be set while another thread writes a message.
    void SetCallback(IAVQosMsgCallback* callback) { callback_.store(callback); }
    IAVQosMsgCallback* Callback() const { return callback_.load(); }

    // Builds a data unit and hands it to OnDataUnit. Refused (logged, false) unless
    // 1 <= count <= 15 and count x frameSize < 1400.
    bool WriteDataUnit(int32_t mediaType, int32_t k, int32_t r, uint16_t seq, const uint8_t* frames,
                       int32_t count, uint32_t frameSize, uint32_t id, uint32_t param);
    // Builds a state message and hands it to OnQosData; values beyond a field saturate.
    void WriteState(const AVQosState& state, uint16_t seq, uint32_t id, uint32_t param);
    void WriteVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t param);

    // Reads one message into the processor. False (and a log line) for a message that is too
    // short, the wrong length or of an unknown type; empty data and ignored messages are true.
    bool Parse(uint8_t* data, uint32_t length, uint32_t id, uint32_t param);

private:
    IAVQosMsgProcessor* processor_ = nullptr;
    std::atomic<IAVQosMsgCallback*> callback_{nullptr};
};

}  // namespace AVQOS_TRANSFER
