// The sound format record of the audio engine (PCM only). Inside the engine all sound is
// 16000 Hz, mono, 16-bit: {1, 1, 16000, 32000, 2, 16, 0}.
#pragma once

#include <cstdint>

struct tWAVEFORMATEX {
    uint16_t wFormatTag;  // 1 = PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;  // bytes per sample frame
    uint16_t wBitsPerSample;
    uint16_t cbSize;  // extra bytes after the record; always 0 here
};

inline bool operator==(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.nAvgBytesPerSec == b.nAvgBytesPerSec &&
           a.nBlockAlign == b.nBlockAlign && a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}
inline bool operator!=(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b) {
    return !(a == b);
}
