// The codec table of every audio packet that crosses the network (the packet's codec byte and
// the values of the encoder parameter 4102), the function interface over it, and the encoder
// and decoder wrappers it creates. G.722.1 rows (ids 4-7) stay in the table so that settings
// and packets keep their meaning, but they are created only when this build has a G.722.1
// backend (AudioCodec_CanCreate); AMR-WB (ids 8-11) always is.
//
// No locks: each encoder and decoder belongs to one owner; the table is constant.
#pragma once

#include <cstdint>

#include "av/audiofilter/AudioStreamPacket.h"

struct tWAVEFORMATEX;

// One row of the codec table.
struct AudioCodecInfo {
    uint8_t CodecID;
    uint32_t BitRate;  // bit/s
    wchar_t Name[64];
    int32_t SampleRate;
    int32_t BitsPerSample;
    int32_t Channels;
    uint32_t PCMBytesPerFrame;
    uint32_t EncodedBytesPerFrame;
    uint32_t FrameDurationMs;
};

namespace WAUDIOFILTER {

class IAudioEncoder {
public:
    virtual ~IAudioEncoder() = default;
    virtual bool Open(const AudioCodecInfo& info) = 0;
    // Encodes one frame of PCM from pInData into pOutData.
    virtual bool Encode(AudioStreamPacket& packet) = 0;
    virtual void Close() = 0;
};

class IAudioDecoder {
public:
    virtual ~IAudioDecoder() = default;
    virtual bool Open(const AudioCodecInfo& info) = 0;
    // Decodes one encoded frame; badFrame non-zero asks the codec to conceal a lost frame.
    virtual bool Decode(AudioStreamPacket& packet, int badFrame) = 0;
    virtual void Close() = 0;
};

}  // namespace WAUDIOFILTER

// 8 rows.
int AudioCodec_GetCount();
// The index of the row with `id`, -1 when none.
int AudioCodec_CodecIDToIndex(uint8_t id);
// The row with `id`, or null.
const AudioCodecInfo* AudioCodec_GetInfo(uint8_t id);
// Row `index`: its id and bit rate; the name is copied (with its end) only when `capacity`
// characters exceed its length. Answers the name's length, 0 for an index above 7.
uint32_t AudioCodec_GetInfo(uint8_t index, uint8_t& id, uint32_t& bitRate, wchar_t* name, uint32_t capacity);
// False when `id` is not in the table.
bool AudioCodec_GetFormat(uint8_t id, int& rate, int& bits, int& channels, uint32_t& pcmBytes,
                          uint32_t& encodedBytes, uint32_t& ms);
// True when the id is in the table and this build can create its encoder and decoder.
bool AudioCodec_CanCreate(uint8_t id);

int WAudio_GetEncoderCount();
uint32_t WAudio_GetEncoderInfo(uint8_t index, uint8_t& id, uint32_t& bitRate, wchar_t* name,
                               uint32_t capacity);
// The codec's PCM format {1, channels, rate, bytes/s, block align untouched, bits, 0} and its
// PCM bytes per frame; false for an unknown id.
bool WAudio_GetEncoderParam(uint8_t id, tWAVEFORMATEX& format, uint32_t& pcmBytes);

// Null for an unknown id, a format other than the row's, or a codec this build cannot create.
WAUDIOFILTER::IAudioEncoder* AudioEnc_Create(uint8_t id, int rate, int bits, int channels);
bool AudioEnc_Encode(WAUDIOFILTER::IAudioEncoder* encoder, AudioStreamPacket& packet);
// Closes and destroys; null is ignored.
void AudioEnc_Close(WAUDIOFILTER::IAudioEncoder* encoder);

// Null for an unknown id or a codec this build cannot create.
WAUDIOFILTER::IAudioDecoder* AudioDec_Create(uint8_t id);
bool AudioDec_Decode(WAUDIOFILTER::IAudioDecoder* decoder, AudioStreamPacket& packet, int badFrame);
void AudioDec_Close(WAUDIOFILTER::IAudioDecoder* decoder);
