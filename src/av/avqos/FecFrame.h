// The 2-byte header of a FEC frame, a little-endian u16: bits 0-9 the group sequence number
// modulo 1024, bit 10 the last frame of its group (index K + R - 1), bits 11-15 the index in
// the group (0..K-1 data, K..K+R-1 repair). The L data bytes follow.
#pragma once

#include <cstdint>

namespace AVQOS_TRANSFER {

constexpr uint16_t kFecSeqMask = 0x3FF;
constexpr uint16_t kFecSeqModulo = 1024;
constexpr uint16_t kFecLastBit = 0x400;

struct FecFrameHeader {
    uint16_t seq = 0;  // 0..1023
    bool last = false;
    uint8_t index = 0;  // 0..31
};

inline void WriteFecHeader(uint8_t* frame, uint16_t seq, bool last, int index) {
    const uint16_t v = uint16_t((seq & kFecSeqMask) | (last ? kFecLastBit : 0) | (uint16_t(index) << 11));
    frame[0] = uint8_t(v);
    frame[1] = uint8_t(v >> 8);
}

inline FecFrameHeader ReadFecHeader(const uint8_t* frame) {
    const uint16_t v = uint16_t(frame[0] | (frame[1] << 8));
    FecFrameHeader h;
    h.seq = v & kFecSeqMask;
    h.last = (v & kFecLastBit) != 0;
    h.index = uint8_t(v >> 11);
    return h;
}

// The window of the last two groups that both FEC decoders keep. `d` is the sequence of the
// last finished group: a frame of group e belongs to a finished group when e is d or up to
// `depth` groups before it, modulo 1024.
inline bool IsFinishedFecGroup(int e, int d, int depth) {
    return (e <= d || e - d >= 1023 - depth) && (e >= d || d - e <= depth);
}

// The window slot of group e after the finished group d.
inline int FecWindowSlot(int e, int d) {
    return ((e - d - 1) % kFecSeqModulo + kFecSeqModulo) % kFecSeqModulo;
}

// The depth of interleaving for K data frames and up to maxR repair frames per group: the
// repair frames of a group travel with the data frames of the next one, so the window spans
// that many groups.
inline int FecDepth(int k, int maxR) {
    return (2 * k + maxR - 1) / k;
}

}  // namespace AVQOS_TRANSFER
