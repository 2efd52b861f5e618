// Sample framing, sending side: cuts encoded video samples into segments and packs them back
// to back into frames of exactly the current frame length, the equal-length units that FEC
// works on. A sample starts with an 8-byte first segment (type 1 for a key frame, 2 for
// another; index 0; u16 segment length; u32 sample length) and goes on in 4-byte-headed
// continuation segments (type 3, index 1, 2, ..; u16 length); a single byte 4 ends a frame
// that its segments do not fill. Little-endian.
//
// Used by one thread at a time (the sender client's lock); frames go out during WriteSample.
#pragma once

#include <cstdint>

#include "av/avqos/AVQosTypes.h"

namespace AVQOS_TRANSFER {

class IFramePacketCallback {
public:
    // One whole frame of the frame length; valid during the call only.
    virtual void OnFramePacket(uint8_t* frame, uint32_t length) = 0;

protected:
    ~IFramePacketCallback() = default;
};

enum FrameSegmentType : uint8_t {
    kSegKeyFirst = 1,
    kSegFirst = 2,
    kSegContinuation = 3,
    kSegEnd = 4,
};
constexpr int kFirstSegmentHeaderLen = 8;
constexpr int kContinuationHeaderLen = 4;
// A frame must hold a first-segment header and one byte of data.
constexpr int kMinPackerFrameLen = kFirstSegmentHeaderLen + 1;

class CFramePacker {
public:
    explicit CFramePacker(IFramePacketCallback* callback = nullptr);
    virtual ~CFramePacker();
    CFramePacker(const CFramePacker&) = delete;
    CFramePacker& operator=(const CFramePacker&) = delete;

    void SetCallback(IFramePacketCallback* callback) { callback_ = callback; }
    // Takes `len` when it is 9..1000, otherwise keeps the old length. A shorter length re-cuts
    // the partly filled frame at the next WriteSample.
    void SetFrameLen(int32_t len);
    int32_t FrameLen() const { return frameLen_; }
    // Packs one sample; full frames go to the callback during the call.
    void WriteSample(int8_t keyFrame, const uint8_t* sample, uint32_t length);
    // Drops the partly filled frame.
    void Release();
    // Bytes in the partly filled frame.
    int32_t FillLevel() const { return fill_; }

private:
    // Writes the segments of `n` bytes that start with a segment of `type` and `index`
    // (`total` is the sample length of a first segment), closing frames as they fill.
    void writeSegments(uint8_t type, uint8_t index, uint32_t total, const uint8_t* data, uint32_t n);
    // Closes the frame when 8 bytes or fewer are left in it.
    void closeIfFull();
    void recut();

    IFramePacketCallback* callback_;
    int32_t frameLen_ = 0;
    int32_t fill_ = 0;
    uint8_t frame_[kMaxFrameLen];
    uint8_t scratch_[kMaxFrameLen];
};

}  // namespace AVQOS_TRANSFER
