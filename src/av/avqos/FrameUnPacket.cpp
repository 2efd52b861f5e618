/*
 * Walks the segments of each incoming frame and appends their data to one growing buffer until a
 * sample has all its bytes, then hands it to the callback. The state carries over between frames,
 * so frames must arrive in order. A wrong index or surplus data marks the stream broken, and from
 * then on segments are parsed but dropped until a key first segment starts afresh.
 */
#include "av/avqos/FrameUnPacket.h"

#include <cstring>
#include <new>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/AVQosTypes.h"
#include "av/avqos/FramePacker.h"

namespace AVQOS_TRANSFER {

CFrameUnPacket::CFrameUnPacket(IFrameUnPackCallback* callback)
    : callback_(callback), buffer_(kInitialCapacity) {}

bool CFrameUnPacket::checkBuffer(uint32_t total) {
    if (total <= buffer_.size()) return true;
    try {
        // Rounds up to a multiple of 256 strictly above the total: 70000 becomes 70144.
        buffer_.resize((total + 256) & ~255u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CFrameUnPacket::WriteFrame(const uint8_t* frame, uint32_t length) {
    if (!frame) return;
    uint32_t pos = 0;
    while (length - pos > uint32_t(kContinuationHeaderLen)) {
        const uint8_t* seg = frame + pos;
        const uint32_t remain = length - pos;
        const uint8_t type = seg[0];
        const uint8_t index = seg[1];
        const uint32_t segLen = uint32_t(seg[2]) | uint32_t(seg[3]) << 8;
        if (type == kSegEnd) break;  // the usual end of a frame that is not full
        // The length includes the header, so a minimum of 5 also guarantees that the loop
        // advances.
        if (segLen < 5 || segLen > remain) {
            QosLog("WAR:CFrameUnPacket::WriteFrame SegType[%d] SegLen[%d] RemainLen[%d].\n", type,
                   int(segLen), int(remain));
            break;
        }
        const bool held = expected_ > 0 && received_ < expected_;
        // The index wraps from 255 to 0. The 64-bit sum keeps the copy below within the size
        // reserved by the first segment; with no sample open, expected_ is 0 and a continuation
        // breaks the stream.
        if (type == kSegContinuation && (index != uint8_t(lastIndex_ + 1) ||
                                         uint64_t(received_) + segLen - kContinuationHeaderLen > expected_))
            broken_ = 1;
        // A new delta sample while another is incomplete means that its tail was lost.
        if (type == kSegFirst && held) broken_ = 1;
        if ((type == kSegKeyFirst || (type == kSegFirst && !broken_)) &&
            segLen >= uint32_t(kFirstSegmentHeaderLen)) {
            const uint32_t total =
                uint32_t(seg[4]) | uint32_t(seg[5]) << 8 | uint32_t(seg[6]) << 16 | uint32_t(seg[7]) << 24;
            const uint32_t part = segLen - kFirstSegmentHeaderLen;
            if (part > total) {
                QosLog("ERR:CFrameUnPacket::WriteFrame:bad err.seglen[%d-%d>%d] too big.\n", int(segLen),
                       kFirstSegmentHeaderLen, int(total));
                break;
            }
            if (total >= kMaxSampleLen) {
                QosLog("ERR:CFrameUnPacket::WriteFrame:sample len[%d] too big.\n", int(total));
                break;
            }
            if (!checkBuffer(total)) {
                QosLog("ERR:CFrameUnPacket::WriteFrame:CheckBuffer fail.\n");
                break;
            }
            expected_ = total;
            firstType_ = type;
            lastIndex_ = 0;
            broken_ = 0;
            std::memcpy(buffer_.data(), seg + kFirstSegmentHeaderLen, part);
            received_ = part;
        } else if (type == kSegContinuation && !broken_) {
            const uint32_t part = segLen - kContinuationHeaderLen;
            std::memcpy(buffer_.data() + received_, seg + kContinuationHeaderLen, part);
            received_ += part;
            lastIndex_ = index;
        }
        if (received_ > expected_)
            QosLog("ERR:CFrameUnPacket::WriteFrame bad err over len[%d>%d]\n", int(received_),
                   int(expected_));
        // Testing expected_ first keeps the idle state, 0 of 0 bytes, from delivering an empty
        // sample.
        if (expected_ && received_ == expected_) {
            if (callback_) callback_->OnSample(firstType_ == kSegKeyFirst ? 1 : 0, buffer_.data(), expected_);
            expected_ = received_ = 0;
        }
        pos += segLen;
    }
}

}  // namespace AVQOS_TRANSFER
