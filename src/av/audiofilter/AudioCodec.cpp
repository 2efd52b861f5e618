/*
 * Keeps one constant table of codecs and answers questions about it by id or by row index, then
 * uses the same rows to create encoders and decoders. Creation looks the row up, asks
 * AudioCodec_CanCreate whether the codec can be built, and hands the row to the new object as its
 * settings. The pointers that lookups return point into the table, so callers do not free them.
 * The encode, decode and close functions are thin and keep no state here.
 */
#include "av/audiofilter/AudioCodec.h"

#include <cwchar>
#include <new>

#include "av/audiofilter/AMRWBCodec.h"
#include "av/audiofilter/FilterHandle.h"
#include "av/audiofilter/G7221Codec.h"
#include "interfaces/WaveFormat.h"

namespace {

// PCMBytesPerFrame is 16000 Hz x 20 ms x 2 bytes = 640. The encoded size follows from the bit
// rate: id 4 gives 8000 x 0.02 / 8 = 20 bytes. The AMR-WB rows round up to whole bytes and add the
// header byte: 6600 x 0.02 = 132 bits, 17 bytes, plus 1 = 18.
constexpr AudioCodecInfo kCodecs[] = {
    {4, 8000, L"G7221,8 kbps", 16000, 16, 1, 640, 20, 20},
    {5, 12000, L"G7221,12 kbps", 16000, 16, 1, 640, 30, 20},
    {6, 24000, L"G7221,24 kbps", 16000, 16, 1, 640, 60, 20},
    {7, 32000, L"G7221,32 kbps", 16000, 16, 1, 640, 80, 20},
    {8, 6600, L"amr-wb 6.6kbps", 16000, 16, 1, 640, 18, 20},
    {9, 12650, L"amr-wb 12.65kbps", 16000, 16, 1, 640, 33, 20},
    {10, 18250, L"amr-wb 18.25kbps", 16000, 16, 1, 640, 47, 20},
    {11, 23850, L"amr-wb 23.85kbps", 16000, 16, 1, 640, 61, 20},
};
constexpr int kCodecCount = int(sizeof kCodecs / sizeof kCodecs[0]);

bool IsG7221(uint8_t id) {
    return id >= 4 && id <= 7;
}

}  // namespace

int AudioCodec_GetCount() {
    return kCodecCount;
}

int AudioCodec_CodecIDToIndex(uint8_t id) {
    for (int i = 0; i < kCodecCount; ++i)
        if (kCodecs[i].CodecID == id) return i;
    return -1;
}

const AudioCodecInfo* AudioCodec_GetInfo(uint8_t id) {
    const int index = AudioCodec_CodecIDToIndex(id);
    return index < 0 ? nullptr : &kCodecs[index];
}

uint32_t AudioCodec_GetInfo(uint8_t index, uint8_t& id, uint32_t& bitRate, wchar_t* name, uint32_t capacity) {
    if (index >= kCodecCount) return 0;
    const AudioCodecInfo& row = kCodecs[index];
    id = row.CodecID;
    bitRate = row.BitRate;
    const uint32_t length = uint32_t(std::wcslen(row.Name));
    // The name is copied whole or not at all: a 14-character name needs a capacity of 15. The
    // length is returned either way, so a call with a null name can size the buffer.
    if (name && capacity > length) std::wmemcpy(name, row.Name, length + 1);
    return length;
}

bool AudioCodec_GetFormat(uint8_t id, int& rate, int& bits, int& channels, uint32_t& pcmBytes,
                          uint32_t& encodedBytes, uint32_t& ms) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row) return false;
    rate = row->SampleRate;
    bits = row->BitsPerSample;
    channels = row->Channels;
    pcmBytes = row->PCMBytesPerFrame;
    encodedBytes = row->EncodedBytesPerFrame;
    ms = row->FrameDurationMs;
    return true;
}

bool AudioCodec_CanCreate(uint8_t id) {
    if (!AudioCodec_GetInfo(id)) return false;
    return !IsG7221(id) || WAUDIOFILTER::G7221Available();
}

int WAudio_GetEncoderCount() {
    return AudioCodec_GetCount();
}

uint32_t WAudio_GetEncoderInfo(uint8_t index, uint8_t& id, uint32_t& bitRate, wchar_t* name,
                               uint32_t capacity) {
    return AudioCodec_GetInfo(index, id, bitRate, name, capacity);
}

bool WAudio_GetEncoderParam(uint8_t id, tWAVEFORMATEX& format, uint32_t& pcmBytes) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row) return false;
    format.wFormatTag = 1;
    format.nChannels = uint16_t(row->Channels);
    format.nSamplesPerSec = uint32_t(row->SampleRate);
    // 16000 x 1 x 16 / 8 = 32000 bytes per second. nBlockAlign keeps the caller's value, and
    // CAudioGroup::Start accepts only 2 there.
    format.nAvgBytesPerSec = uint32_t(row->SampleRate * row->Channels * row->BitsPerSample / 8);
    format.wBitsPerSample = uint16_t(row->BitsPerSample);
    format.cbSize = 0;
    pcmBytes = row->PCMBytesPerFrame;
    return true;
}

WAUDIOFILTER::IAudioEncoder* AudioEnc_Create(uint8_t id, int rate, int bits, int channels) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row || !AudioCodec_CanCreate(id)) return nullptr;
    // Nothing converts PCM on this path, so the format must equal the row's exactly.
    if (rate != row->SampleRate || bits != row->BitsPerSample || channels != row->Channels) return nullptr;
    // The nothrow allocation can give null, which goes into OpenedOrNone unchecked here.
    return WAUDIOFILTER::OpenedOrNone<WAUDIOFILTER::IAudioEncoder>(
        IsG7221(id) ? WAUDIOFILTER::NewG7221Encoder() : new (std::nothrow) WAUDIOFILTER::CAMRWBEncoder, *row);
}

bool AudioEnc_Encode(WAUDIOFILTER::IAudioEncoder* encoder, AudioStreamPacket& packet) {
    return encoder && encoder->Encode(packet);
}

void AudioEnc_Close(WAUDIOFILTER::IAudioEncoder* encoder) {
    WAUDIOFILTER::CloseAndDelete(encoder);
}

// Takes no format, unlike AudioEnc_Create, because the row alone fixes what the decoder is opened
// with.
WAUDIOFILTER::IAudioDecoder* AudioDec_Create(uint8_t id) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row || !AudioCodec_CanCreate(id)) return nullptr;
    return WAUDIOFILTER::OpenedOrNone<WAUDIOFILTER::IAudioDecoder>(
        IsG7221(id) ? WAUDIOFILTER::NewG7221Decoder() : new (std::nothrow) WAUDIOFILTER::CAMRWBDecoder, *row);
}

bool AudioDec_Decode(WAUDIOFILTER::IAudioDecoder* decoder, AudioStreamPacket& packet, int badFrame) {
    return decoder && decoder->Decode(packet, badFrame);
}

void AudioDec_Close(WAUDIOFILTER::IAudioDecoder* decoder) {
    WAUDIOFILTER::CloseAndDelete(decoder);
}
