#include "av/audiofilter/AMRWBCodec.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <algorithm>
#include <cstring>

namespace WAUDIOFILTER {
namespace {

constexpr uint32_t kFrameSamples = 320;
constexpr uint32_t kFrameBytes = kFrameSamples * 2;
// The longest storage frame: mode 8 (23.85 kbit/s), 477 bits in 60 bytes plus the header.
constexpr uint32_t kMaxStorageFrame = 61;

// Bytes after the header per frame type: speech modes 0-8, comfort noise 9, then header-only.
constexpr uint8_t kPayloadBytes[16] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5, 0, 0, 0, 0, 0, 0};

int ModeFromBitRate(uint32_t bitRate) {
    switch (bitRate) {
        case 6600:
            return 0;
        case 12650:
            return 2;
        case 18250:
            return 5;
        case 23850:
            return 8;
        default:
            return -1;
    }
}

}  // namespace

uint32_t AMRWBStorageFrameBytes(uint8_t header) {
    return 1u + kPayloadBytes[(header >> 3) & 0x0F];
}

CAMRWBEncoder::~CAMRWBEncoder() {
    Close();
}

bool CAMRWBEncoder::Open(const AudioCodecInfo& info) {
    Close();
    if (info.SampleRate != 16000 || info.BitsPerSample != 16 || info.Channels != 1) return false;
    m_nMode = ModeFromBitRate(info.BitRate);
    if (m_nMode < 0) return false;
    m_pState = E_IF_init();
    return m_pState != nullptr;
}

bool CAMRWBEncoder::Encode(AudioStreamPacket& packet) {
    if (!m_pState || packet.dwInLen < kFrameBytes || !packet.pInData || !packet.pOutData) return false;
    // The reference writes the whole frame without knowing the room.
    if (packet.dwOutSize < AMRWBStorageFrameBytes(uint8_t(m_nMode << 3))) return false;
    const int n = E_IF_encode(m_pState, m_nMode, reinterpret_cast<const short*>(packet.pInData),
                              packet.pOutData, m_nDtx);
    if (n <= 0) return false;
    packet.dwOutLen = uint32_t(n);
    packet.dwInUsed = kFrameBytes;
    return true;
}

void CAMRWBEncoder::Close() {
    if (m_pState) E_IF_exit(m_pState);
    m_pState = nullptr;
}

CAMRWBDecoder::~CAMRWBDecoder() {
    Close();
}

bool CAMRWBDecoder::Open(const AudioCodecInfo&) {
    Close();
    m_pState = D_IF_init();
    return m_pState != nullptr;
}

bool CAMRWBDecoder::Decode(AudioStreamPacket& packet, int badFrame) {
    if (!m_pState || !packet.pInData || !packet.pOutData) return false;
    if (packet.dwOutSize != 0 && packet.dwOutSize < kFrameBytes) return false;
    // The reference reads as many bytes as the frame's own header says. The frame is copied
    // into a zeroed area of the longest frame, and a header that claims more than the frame
    // holds turns the frame into a lost one.
    uint8_t frame[kMaxStorageFrame + 3] = {};
    const uint32_t held = std::min<uint32_t>(packet.dwInLen, kMaxStorageFrame);
    if (held) std::memcpy(frame, packet.pInData, held);
    int bad = badFrame ? 1 : 0;
    if (packet.dwInLen == 0 || AMRWBStorageFrameBytes(frame[0]) > packet.dwInLen) bad = 1;
    D_IF_decode(m_pState, frame, reinterpret_cast<short*>(packet.pOutData), bad);
    packet.dwInUsed = packet.dwInLen;
    packet.dwOutLen = kFrameBytes;
    return true;
}

void CAMRWBDecoder::Close() {
    if (m_pState) D_IF_exit(m_pState);
    m_pState = nullptr;
}

}  // namespace WAUDIOFILTER
