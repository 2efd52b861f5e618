/*
 * Turns QoS messages into bytes and bytes back into calls. The write methods fill a buffer on the
 * stack and pass it to the callback, which must use it before returning. Parse goes the other way:
 * the low four bits of the first byte choose the message, its length is checked before fields are
 * read, and the processor is called on the same thread with pointers into the caller's buffer.
 */
#include "av/avqos/AVQosMsgParser.h"

#include <algorithm>
#include <cstring>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/IAVQosClient.h"

namespace AVQOS_TRANSFER {
namespace {

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint8_t sat8(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}
uint16_t sat16(int32_t v) {
    return uint16_t(std::clamp(v, 0, 65535));
}
// Stores v - 1 in four bits, so 4 becomes 3 and 20 is held at 15. Both 0 and 1 become 0, which
// Parse reads back as 1.
uint32_t field4(int32_t v) {
    return v > 1 ? uint32_t(std::min(v, 16) - 1) : 0;
}

}  // namespace

bool CAVQosMsgParser::WriteDataUnit(int32_t mediaType, int32_t k, int32_t r, uint16_t seq,
                                    const uint8_t* frames, int32_t count, uint32_t frameSize, uint32_t id,
                                    uint32_t param) {
    // The count is tested first, so the cast never sees a negative, and the 64-bit product cannot
    // wrap. The bound is strict: 2 frames of 700 bytes are refused.
    if (count < 1 || count > kMaxUnitFrames || uint64_t(count) * frameSize >= kMaxUnitFrameBytes) {
        QosLog("ERR:CAVQosMsgParser::WriteDataUnit frames[%d x %u] too long.\n", count, frameSize);
        return false;
    }
    uint8_t unit[kDataUnitHeaderLen + kMaxUnitFrameBytes];
    const uint32_t bytes = uint32_t(count) * frameSize;
    // With 3 frames, K 4 and R 2 this gives 0x1331, sent as the bytes 31 13.
    put16(unit, kQosMsgDataUnit | uint32_t(count) << 4 | field4(k) << 8 | field4(r) << 12);
    put16(unit + 2, seq);
    std::memcpy(unit + kDataUnitHeaderLen, frames, bytes);
    // The pointer is loaded once, so a change by another thread cannot come between the test and
    // the call. Without a callback the unit is dropped and the result is still true.
    if (IAVQosMsgCallback* cb = callback_.load())
        cb->OnDataUnit(mediaType, unit, kDataUnitHeaderLen + bytes, id, param);
    return true;
}

void CAVQosMsgParser::WriteState(const AVQosState& s, uint16_t seq, uint32_t id, uint32_t param) {
    uint8_t msg[kStateMsgLen];
    msg[0] = kQosMsgState;
    msg[1] = sat8(s.lossRate);
    msg[2] = sat8(s.lossRun);
    msg[3] = sat8(s.fecLossRate);
    msg[4] = sat8(s.receiversOverloaded);
    msg[5] = sat8(s.receiversLossRate);
    msg[6] = sat8(s.receiversLossRun);
    msg[7] = sat8(s.receiversFecLossRate);
    put16(msg + 8, sat16(s.receivers));
    put16(msg + 10, sat16(s.bitrate));
    put16(msg + 12, seq);
    if (IAVQosMsgCallback* cb = callback_.load()) cb->OnQosData(msg, kStateMsgLen, id, param);
}

void CAVQosMsgParser::WriteVideoWndWidth(uint16_t width, uint16_t height, uint32_t id, uint32_t param) {
    uint8_t msg[kWndSizeMsgLen];
    msg[0] = uint8_t(kQosMsgWnd | kQosWndSubTypeSize << 4);
    put16(msg + 1, kWndSizeMsgLen);
    put16(msg + 3, width);
    put16(msg + 5, height);
    if (IAVQosMsgCallback* cb = callback_.load()) cb->OnQosData(msg, kWndSizeMsgLen, id, param);
}

bool CAVQosMsgParser::Parse(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) {
    if (!data || length == 0) return true;
    const int type = data[0] & 0x0F;
    switch (type) {
        case kQosMsgDataUnit: {
            if (length <= kDataUnitHeaderLen) break;
            const uint16_t h = get16(data);
            const int32_t count = (h >> 4) & 0x0F;
            if (count == 0) return true;
            const int32_t k = ((h >> 8) & 0x0F) + 1;
            const int32_t r = ((h >> 12) & 0x0F) + 1;
            // The frame size is a rounded-down quotient: 100 bytes for 3 frames give 33 each and
            // the last byte is ignored. Fewer bytes than frames give size 0, so the processor has
            // to check it.
            if (processor_)
                processor_->OnDataUnit(k, r, get16(data + 2), data + kDataUnitHeaderLen, count,
                                       (length - kDataUnitHeaderLen) / uint32_t(count), id, param);
            return true;
        }
        case kQosMsgState: {
            // The exact length is what makes the fixed offsets below, up to byte 13, readable.
            if (length != kStateMsgLen) break;
            AVQosState s;
            s.lossRate = data[1];
            s.lossRun = data[2];
            s.fecLossRate = data[3];
            s.receiversOverloaded = data[4];
            s.receiversLossRate = data[5];
            s.receiversLossRun = data[6];
            s.receiversFecLossRate = data[7];
            s.receivers = get16(data + 8);
            s.bitrate = get16(data + 10);
            if (processor_) processor_->OnState(s, get16(data + 12), id, param);
            return true;
        }
        case kQosMsgWnd: {
            if (length <= 2) break;
            // A length field that disagrees with the real length drops the message without a log
            // line.
            if (get16(data + 1) != length) return true;
            const int sub = data[0] >> 4;
            // Height ends at byte 6, hence at least 7 bytes; a longer message is accepted and its
            // tail ignored.
            if (sub == kQosWndSubTypeSize && length > 6) {
                const uint16_t w = get16(data + 3), h = get16(data + 5);
                if (w >= kMinWndWidth && w <= kMaxWndWidth && h >= kMinWndHeight && h <= kMaxWndHeight &&
                    processor_)
                    processor_->OnVideoWndWidth(w, h, id, param);
            }
            return true;
        }
        default:
            break;
    }
    QosLog("ERR:CAVQosMsgParser::Parse type[%d] data len[%d] err.\n", type, int(length));
    return false;
}

}  // namespace AVQOS_TRANSFER
