// AMR-WB (3GPP TS 26.204) encoder and decoder of ids 8-11: vo-amrwbenc encodes and
// opencore-amrwb decodes frames in the storage format (one header byte carrying the mode,
// then the speech bits), 320 samples of 16 kHz mono PCM per 20 ms frame.
#pragma once

#include <cstdint>

#include "av/audiofilter/AudioCodec.h"

namespace WAUDIOFILTER {

// Bytes of a storage-format frame (header included) for each 4-bit frame type of the header:
// the nine speech modes, the comfort-noise frame (9), and header-only frames (10-15).
uint32_t AMRWBStorageFrameBytes(uint8_t header);

class CAMRWBEncoder final : public IAudioEncoder {
public:
    ~CAMRWBEncoder() override;
    // 16000 Hz, 16 bits, mono at 6600, 12650, 18250 or 23850 bit/s (modes 0, 2, 5, 8).
    bool Open(const AudioCodecInfo& info) override;
    // One 640-byte frame; the output needs room for the mode's whole frame.
    bool Encode(AudioStreamPacket& packet) override;
    void Close() override;

private:
    void* m_pState = nullptr;
    int32_t m_nMode = 0;
    int32_t m_nDtx = 0;  // discontinuous transmission, always off
};

class CAMRWBDecoder final : public IAudioDecoder {
public:
    ~CAMRWBDecoder() override;
    bool Open(const AudioCodecInfo& info) override;
    // One frame of dwInLen bytes into 640 bytes (dwOutSize 0 means not limited). A frame whose
    // header announces more bytes than it holds is decoded as a lost frame.
    bool Decode(AudioStreamPacket& packet, int badFrame) override;
    void Close() override;

private:
    void* m_pState = nullptr;
};

}  // namespace WAUDIOFILTER
