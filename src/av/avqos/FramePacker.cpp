#include "av/avqos/FramePacker.h"

#include <cstring>

#include "av/avqos/AVQosLog.h"

namespace AVQOS_TRANSFER {
namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

CFramePacker::CFramePacker(IFramePacketCallback* callback) : callback_(callback) {
    std::memset(frame_, 0, sizeof frame_);
}

CFramePacker::~CFramePacker() = default;

void CFramePacker::SetFrameLen(int32_t len) {
    if (len >= kMinPackerFrameLen && len <= kMaxFrameLen) frameLen_ = len;
}

void CFramePacker::Release() {
    fill_ = 0;
}

void CFramePacker::WriteSample(int8_t keyFrame, const uint8_t* sample, uint32_t length) {
    if (!frameLen_ || !callback_ || (!sample && length)) {
        QosLog("ERR:CFramePacker::WriteSample args[%d %p] err.\n", frameLen_, static_cast<void*>(callback_));
        return;
    }
    if (fill_ + kFirstSegmentHeaderLen >= frameLen_) recut();
    writeSegments(keyFrame ? kSegKeyFirst : kSegFirst, 0, length, sample, length);
}

void CFramePacker::writeSegments(uint8_t type, uint8_t index, uint32_t total, const uint8_t* data,
                                 uint32_t n) {
    bool first = type != kSegContinuation;
    do {
        const uint32_t header = first ? kFirstSegmentHeaderLen : kContinuationHeaderLen;
        const uint32_t room = uint32_t(frameLen_ - fill_);
        const uint32_t segLen = n + header < room ? n + header : room;
        uint8_t* at = frame_ + fill_;
        at[0] = first ? type : uint8_t(kSegContinuation);
        at[1] = index;
        put16(at + 2, segLen);
        if (first) put32(at + 4, total);
        const uint32_t part = segLen - header;
        if (part) std::memcpy(at + header, data, part);
        data += part;
        n -= part;
        fill_ += int32_t(segLen);
        closeIfFull();
        first = false;
        ++index;
    } while (n > 0);
}

void CFramePacker::closeIfFull() {
    if (fill_ + kFirstSegmentHeaderLen < frameLen_) return;
    if (fill_ < frameLen_) {
        frame_[fill_] = kSegEnd;
        std::memset(frame_ + fill_ + 1, 0, size_t(frameLen_ - fill_ - 1));
    }
    fill_ = 0;
    if (callback_) callback_->OnFramePacket(frame_, uint32_t(frameLen_));
}

// The frame length went down under a partly filled frame: its segments are written again
// into frames of the new length. Every segment in the buffer ends its sample, so a segment
// cut at a frame boundary goes on in a continuation with the next index, and the indices of
// that sample stay consecutive. A segment never starts where 8 bytes or fewer are left.
void CFramePacker::recut() {
    const int32_t used = fill_;
    std::memcpy(scratch_, frame_, size_t(used));
    fill_ = 0;
    int32_t pos = 0;
    while (pos + kContinuationHeaderLen <= used) {
        const uint8_t* seg = scratch_ + pos;
        const uint8_t type = seg[0];
        const int32_t segLen = int32_t(get16(seg + 2));
        if (type == kSegEnd || segLen < kContinuationHeaderLen || pos + segLen > used) break;
        if (type == kSegContinuation) {
            writeSegments(kSegContinuation, seg[1], 0, seg + kContinuationHeaderLen,
                          uint32_t(segLen - kContinuationHeaderLen));
        } else if (segLen >= kFirstSegmentHeaderLen) {
            writeSegments(type, 0, get32(seg + 4), seg + kFirstSegmentHeaderLen,
                          uint32_t(segLen - kFirstSegmentHeaderLen));
        }
        pos += segLen;
    }
    closeIfFull();
}

}  // namespace AVQOS_TRANSFER
