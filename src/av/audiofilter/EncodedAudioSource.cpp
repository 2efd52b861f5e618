/*
 * Checks encoded packets as they are written, queues them, and decodes them frame by frame when
 * the reading side asks for PCM. The decoder follows the codec id carried by each packet, so a
 * change of id in mid-stream rebuilds the decoder and, if the rates differ, the resampler. A codec
 * that cannot be opened is remembered as failed, and its packets are dropped without a new attempt
 * until the id changes or the source is stopped.
 */
#include "av/audiofilter/EncodedAudioSource.h"

#include <endian.h>

#include <cstring>

#include "av/audiofilter/AudioFilterLog.h"
#include "interfaces/IPlaySyncTime.h"

namespace WAUDIOFILTER {

EncodedAudioSource::~EncodedAudioSource() {
    FreeDecoder();
}

void EncodedAudioSource::FreeDecoder() {
    AudioDec_Close(m_pDecoder);
    m_pDecoder = nullptr;
    m_pResample.reset();
}

void EncodedAudioSource::Stop() {
    // The decoder is used by the reading thread without the source lock, so that thread must be
    // quiet here.
    FreeDecoder();
    m_dwCodecID = 0;
    m_bCodecFailed = false;
    AudioSource::Stop();
}

bool EncodedAudioSource::Write(const uint8_t* data, uint32_t length) {
    if (!data || length <= kHeaderBytes || !Started()) return false;
    const AudioCodecInfo* codec = AudioCodec_GetInfo(data[0] & 0x0F);
    if (!codec) return false;
    const uint32_t duration = data[1];
    // Rounds up, so a partial last frame counts: with 40-byte frames a 100-byte payload is 3
    // frames, and at 20 ms each the duration byte must be 60.
    const uint32_t frames =
        (length - kHeaderBytes + codec->EncodedBytesPerFrame - 1) / codec->EncodedBytesPerFrame;
    if (duration == 0 || duration > kMaxDurationMs || duration != frames * codec->FrameDurationMs)
        return false;
    uint32_t stamp;
    std::memcpy(&stamp, data + 2, 4);
    return Enqueue(data, length, duration, le32toh(stamp));
}

bool EncodedAudioSource::SwitchDecoder(uint8_t codec) {
    FreeDecoder();
    m_dwCodecID = codec;
    // Set before any attempt so that both failure returns leave it standing; only full success
    // clears it.
    m_bCodecFailed = true;
    int rate = 0, bits = 0, channels = 0;
    uint32_t pcmBytes = 0, encodedBytes = 0, ms = 0;
    if (AudioCodec_GetFormat(codec, rate, bits, channels, pcmBytes, encodedBytes, ms))
        m_pDecoder = AudioDec_Create(codec);
    if (!m_pDecoder) {
        FilterLog("WAR:Audio codec %d cannot be decoded here, its packets are dropped.\n", int(codec));
        return false;
    }
    m_dwEncodedFrameSize = encodedBytes;
    m_dwDecodedFrameSize = pcmBytes;
    if (uint32_t(rate) != OutputFormat().nSamplesPerSec) {
        m_pResample = std::make_unique<libresample::CAudioResample>();
        if (!m_pResample->Open(rate, int(OutputFormat().nSamplesPerSec))) {
            FreeDecoder();
            FilterLog("WAR:Audio codec %d cannot be resampled to %d Hz, its packets are dropped.\n",
                      int(codec), int(OutputFormat().nSamplesPerSec));
            return false;
        }
    }
    m_bCodecFailed = false;
    return true;
}

uint32_t EncodedAudioSource::ReadData(uint8_t* output, uint32_t available) {
    if (!Started() || available < m_dwDecodedFrameSize) return 0;
    AudioPacket* packet = TakePacket();
    if (!packet) return 0;
    const uint8_t* data = packet->GetData();
    const uint32_t length = packet->GetDataLen();
    if (IPlaySyncTime* clock = SyncTime()) clock->SetTimeStamp(packet->stamp);

    const uint8_t codec = data[0] & 0x0F;
    // The second test covers an id that matches while no decoder exists, as when id 0 arrives
    // after Stop has reset the id to 0.
    if (codec != m_dwCodecID || (!m_pDecoder && !m_bCodecFailed)) SwitchDecoder(codec);
    const uint32_t payload = length - kHeaderBytes;
    // The decoder test comes first because after a failed switch the frame size is stale or still
    // 0, and the modulo would divide by it.
    if (!m_pDecoder || payload % m_dwEncodedFrameSize != 0) {
        DonePacket(packet);
        return 0;
    }

    // The room one frame takes in the output, resampled or not.
    const uint32_t frameOut =
        m_pResample ? uint32_t(m_dwDecodedFrameSize * m_pResample->GetFactor()) + 2 : m_dwDecodedFrameSize;
    const uint32_t frames = payload / m_dwEncodedFrameSize;
    uint32_t produced = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // Tested before each decode. The 2 extra bytes leave room for one more sample than the
        // truncated product: 640 bytes at a factor of 1.5 reserve 962.
        if (produced + frameOut > available) {
            FilterLog("WAR:Decode room too small,%d of %d frames dropped.\n", int(frames - i), int(frames));
            break;
        }
        AudioStreamPacket frame{};
        frame.pInData = const_cast<uint8_t*>(data + kHeaderBytes + i * m_dwEncodedFrameSize);
        frame.dwInLen = m_dwEncodedFrameSize;
        frame.pOutData = m_pResample ? m_ResampleBuffer : output + produced;
        frame.dwOutSize = m_pResample ? kResampleBytes : 0;
        if (!AudioDec_Decode(m_pDecoder, frame, 0)) {
            FilterLog("Decode audio data failed,codeid = %d,inlen = %d,outsize = %d.\n", int(codec),
                      int(m_dwEncodedFrameSize), 0);
            // A failed frame adds no silence; the output is just shorter, and later frames are
            // still decoded.
            continue;
        }
        if (m_pResample)
            produced += uint32_t(m_pResample->Resample(m_ResampleBuffer, int(frame.dwOutLen),
                                                       output + produced, int(available - produced)));
        else
            produced += frame.dwOutLen;
    }
    // Handed back only now, since the frames pointed into the packet's own data.
    DonePacket(packet);
    return produced;
}

}  // namespace WAUDIOFILTER
