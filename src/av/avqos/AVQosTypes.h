// Records and limits shared by the QoS layer and the media transport above it: the reception
// state that receivers report and senders adapt to, media types, and the wire bounds.
#pragma once

#include <cstdint>

// Media types of a QoS stream.
constexpr int32_t kAVQosMediaAudio = 1;
constexpr int32_t kAVQosMediaVideo = 2;

// The record behind a state message, in wire order after the overload flag. Percentages are
// 0..100, runs count data units, the bitrate is in kbit/s; the receivers' fields summarise
// the receivers behind a relay and are 0 from a receiver client.
struct AVQosState {
    int32_t bOverload = 0;  // low byte only; not carried on the wire
    int32_t bitrate = 0;
    int32_t lossRate = 0;              // plr
    int32_t lossRun = 0;               // pld
    int32_t fecLossRate = 0;           // fplr: data frames lost after FEC
    int32_t receivers = 0;             // bc
    int32_t receiversOverloaded = 0;   // bovr, percent
    int32_t receiversLossRate = 0;     // bplr
    int32_t receiversLossRun = 0;      // bpld
    int32_t receiversFecLossRate = 0;  // bfplr
};

namespace AVQOS_TRANSFER {

// Frame length of the sample framing: the largest FEC data length a frame may have.
constexpr int32_t kMaxFrameLen = 1000;
// A FEC frame is a 2-byte header and the frame data.
constexpr int32_t kFecHeaderLen = 2;
// Largest FEC frame a data unit may carry (header and 1000 data bytes).
constexpr int32_t kMaxFecFrameSize = kMaxFrameLen + kFecHeaderLen;
// Smallest FEC frame size a receiver accepts (the header alone).
constexpr int32_t kMinFecFrameSize = 2;
// K and R of a FEC group are 4-bit fields plus one on the wire.
constexpr int32_t kMaxFecK = 16;
constexpr int32_t kMaxFecR = 16;
// A data unit holds at most 15 frames (4-bit count), and a sender keeps the frames of one
// below 1400 bytes so that the unit and the media-channel kind byte fit one 1431-byte
// session packet.
constexpr int32_t kMaxUnitFrames = 15;
constexpr uint32_t kMaxUnitFrameBytes = 1400;
constexpr uint32_t kDataUnitHeaderLen = 4;
// A state message is exactly this long.
constexpr uint32_t kStateMsgLen = 14;
// A window-size message.
constexpr uint32_t kWndSizeMsgLen = 7;
// Window sizes outside these are ignored when read.
constexpr uint16_t kMinWndWidth = 80, kMaxWndWidth = 4096;
constexpr uint16_t kMinWndHeight = 60, kMaxWndHeight = 2160;
// A sample announcing this many bytes or more is refused by the receiver's framing; it is
// far above any encoded video frame and keeps a hostile length from reserving memory.
constexpr uint32_t kMaxSampleLen = 2097152;

}  // namespace AVQOS_TRANSFER
