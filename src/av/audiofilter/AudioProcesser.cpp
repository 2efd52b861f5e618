/*
 * Turns captured PCM into encoded packets that start with a small header. Start stores the input
 * format, SetCode picks the encoder and with it the codec format, and only then can Process
 * produce packets. SetAudioFormat compares the two rates and sets up a resampler with a staging
 * buffer when they differ; otherwise Process encodes straight from the caller's buffer. Silence
 * detection and level metering see each block before encoding. The public methods lock and also
 * call one another, so the lock must be recursive.
 */
#include "av/audiofilter/AudioProcesser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "av/audiofilter/AudioFilterLog.h"
#include "av/audiofilter/FilterHandle.h"
#include "keystone/baselib/WTime.h"

namespace WAUDIOFILTER {

CAudioProcesser::~CAudioProcesser() {
    Close();
}

bool CAudioProcesser::Start(const tWAVEFORMATEX& input) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_dwTimeStamp = 0;
    return SetAudioFormat(input, m_CodecFormat);
}

void CAudioProcesser::FreeResampler() {
    m_pResample.reset();
    m_pStaging.reset();
    m_dwStagingSize = 0;
    m_dwStaged = 0;
}

void CAudioProcesser::ResetVADLocked() {
    // Saved first because EnableVAD(false) clears m_bVAD. Reopening gives the detector the new
    // block size and rate.
    const bool on = m_bVAD;
    EnableVAD(false);
    EnableVAD(on);
}

bool CAudioProcesser::SetAudioFormat(const tWAVEFORMATEX& input, const tWAVEFORMATEX& codec) {
    if (input == m_InputFormat && codec == m_CodecFormat) return true;
    if (input != m_InputFormat) m_InputFormat = input;
    if (codec != m_CodecFormat) {
        m_CodecFormat = codec;
        // The detector follows the codec's rate and block.
        ResetVADLocked();
    }
    // One side is still unknown, as after Start and before the first SetCode. The formats are
    // stored, and the call from SetCode finishes the setup.
    if (m_InputFormat.nSamplesPerSec == 0 || m_CodecFormat.nSamplesPerSec == 0) return true;
    // Also drops staged PCM, which was made for the previous pair of rates.
    FreeResampler();
    if (m_InputFormat.nSamplesPerSec == m_CodecFormat.nSamplesPerSec) return true;
    auto resample = std::make_unique<libresample::CAudioResample>();
    if (!resample->Open(int(m_InputFormat.nSamplesPerSec), int(m_CodecFormat.nSamplesPerSec))) return false;
    // One second of codec audio.
    m_dwStagingSize = m_CodecFormat.nAvgBytesPerSec;
    m_pStaging.reset(new (std::nothrow) uint8_t[m_dwStagingSize]);
    if (!m_pStaging) {
        m_dwStagingSize = 0;
        return false;
    }
    m_pResample = std::move(resample);
    m_dwStaged = 0;
    return true;
}

bool CAudioProcesser::SetCode(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_Lock);
    FilterLog("SetCode,CodecID = %d.\n", int(id));
    if (id == m_dwCodecID && m_pEncoder) return true;
    int rate = 0, bits = 0, channels = 0;
    uint32_t pcmBytes = 0, encodedBytes = 0, ms = 0;
    // The range is checked before the cast: 260 would otherwise shrink to 4 and pick a real codec.
    if (id > 0xFF || !AudioCodec_GetFormat(uint8_t(id), rate, bits, channels, pcmBytes, encodedBytes, ms)) {
        FilterLog("AudioCodec_GetFormat failed,codecid = %d.\n", int(id));
        return false;
    }
    // Created before the old encoder is closed, so a failure leaves the previous codec working.
    IAudioEncoder* encoder = AudioEnc_Create(uint8_t(id), rate, bits, channels);
    if (!encoder) {
        FilterLog("AudioEnc_Create failed,codecid = %d.\n", int(id));
        return false;
    }
    AudioEnc_Close(m_pEncoder);
    m_pEncoder = encoder;
    // Must be set before SetAudioFormat below, because the detector it may reopen takes its block
    // length from here.
    m_dwBlockSize = pcmBytes;
    m_dwEncodedFrameSize = encodedBytes;
    m_dwFrameMs = ms;
    m_dwCodecID = id;
    tWAVEFORMATEX codec{};
    codec.wFormatTag = 1;
    codec.nChannels = uint16_t(channels);
    codec.nSamplesPerSec = uint32_t(rate);
    codec.nAvgBytesPerSec = uint32_t(rate * channels * bits / 8);
    codec.nBlockAlign = 0;
    codec.wBitsPerSample = uint16_t(bits);
    codec.cbSize = 0;
    SetAudioFormat(m_InputFormat, codec);
    return true;
}

void CAudioProcesser::EnableVAD(bool on) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_bVAD = on;
    if (on && !m_pVAD) {
        m_pVAD = std::make_unique<CSilenceDetectionWebRTC>();
        // When the detector does not open, m_bVAD stays set without a detector. Preprocess then
        // reports each block as not silent, and a later EnableVAD(true) tries again.
        if (!m_pVAD->Open(int(m_dwBlockSize / 2), int(m_CodecFormat.nSamplesPerSec))) m_pVAD.reset();
    } else if (!on && m_pVAD) {
        m_pVAD->Close();
        m_pVAD.reset();
    }
    FilterLog("Enable VAD %d.\n", on ? 1 : 0);
}

void CAudioProcesser::EnableCalEnergy(bool on) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (on != m_bCalEnergy) {
        m_bCalEnergy = on;
        SwitchMeter(m_pEnergy, on);
    }
    FilterLog("Enable CalEnergy %d.\n", on ? 1 : 0);
}

void CAudioProcesser::Close() {
    WBASELIB::WAutoLock guard(&m_Lock);
    AudioEnc_Close(m_pEncoder);
    m_pEncoder = nullptr;
    m_dwCodecID = 0;
    // Called only when there is something to switch off, which also spares the log line.
    if (m_bVAD || m_pVAD) EnableVAD(false);
    if (m_bCalEnergy) EnableCalEnergy(false);
    FreeResampler();
}

uint32_t CAudioProcesser::InputBytesPerFrame() const {
    const uint32_t codecPer10Ms = m_CodecFormat.nAvgBytesPerSec / 100;
    if (codecPer10Ms == 0) return m_dwBlockSize;
    // Counts the codec block in 10 ms units and takes as many units of input. A 640-byte block at
    // 32000 bytes/s is 2 units of 320, so 48 kHz mono 16-bit input needs 960 x 2 = 1920 bytes.
    return (m_InputFormat.nAvgBytesPerSec / 100) * (m_dwBlockSize / codecPer10Ms);
}

uint32_t CAudioProcesser::GetInputBlockSize() {
    WBASELIB::WAutoLock guard(&m_Lock);
    return m_pResample ? InputBytesPerFrame() : m_dwBlockSize;
}

int CAudioProcesser::GetEnergy() {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (!m_pEnergy) {
        // The first query switches measuring on and answers 0; real levels come once Process has
        // run a block.
        EnableCalEnergy(true);
        return 0;
    }
    return m_pEnergy->GetEnergy();
}

// Returns true only when the detector runs and finds silence. The meter is fed either way.
bool CAudioProcesser::Preprocess(const uint8_t* block, uint32_t length) {
    bool silent = false;
    if (m_bVAD && m_pVAD)
        silent = m_pVAD->DetectSilence(reinterpret_cast<const int16_t*>(block), int(length / 2));
    if (m_bCalEnergy && m_pEnergy) m_pEnergy->Process(block, length);
    return silent;
}

bool CAudioProcesser::Process(AudioStreamPacket& packet) {
    WBASELIB::WAutoLock guard(&m_Lock);
    packet.dwInUsed = 0;
    packet.dwOutLen = 0;
    if (!m_pEncoder || !packet.pOutData || !packet.pInData || m_dwBlockSize == 0) return false;
    // There must be room for the header and at least one frame; this also keeps the subtraction
    // below from wrapping.
    if (packet.dwOutSize < kHeaderBytes + m_dwEncodedFrameSize) return false;
    const uint32_t room =
        std::min((packet.dwOutSize - kHeaderBytes) / m_dwEncodedFrameSize, kMaxFramesPerPacket);

    const uint8_t* pcm = nullptr;
    uint32_t count = 0;
    if (!m_pResample) {
        // Whole frames only: a partial frame would be left behind.
        if (packet.dwInLen < m_dwBlockSize || packet.dwInLen % m_dwBlockSize != 0) return false;
        // Limited by output room, so the caller must read dwInUsed and offer the rest again.
        count = std::min(room, packet.dwInLen / m_dwBlockSize);
        packet.dwInUsed = m_dwBlockSize * count;
        pcm = packet.pInData;
    } else {
        const uint32_t f = InputBytesPerFrame();
        if (f == 0 || packet.dwInLen < f) return false;
        // The resampler takes at most kMaxInputBytes a call.
        const uint32_t frames =
            std::min({room, (m_dwStagingSize - m_dwStaged) / m_dwBlockSize, packet.dwInLen / f,
                      uint32_t(libresample::CAudioResample::kMaxInputBytes) / f});
        if (frames > 0) {
            const int made =
                m_pResample->Resample(packet.pInData, int(frames * f), m_pStaging.get() + m_dwStaged,
                                      int(m_dwStagingSize - m_dwStaged));
            m_dwStaged += uint32_t(made);
        }
        packet.dwInUsed = frames * f;
        pcm = m_pStaging.get();
        // Counted from what is staged, which may include a remainder of earlier calls, not from
        // the frames just read.
        count = std::min(room, m_dwStaged / m_dwBlockSize);
    }
    // The input is already resampled and staged, so this is a success with dwOutLen 0 and dwInUsed
    // set.
    if (count == 0) return true;

    uint8_t* out = packet.pOutData;
    // The header holds the duration in one byte, so kMaxFramesPerPacket frames must stay within
    // 255 ms; 3 frames of 20 ms give 60.
    const uint8_t duration = uint8_t(count * m_dwFrameMs);
    out[0] = uint8_t(m_dwCodecID & 0x0F);
    out[1] = duration;
    const uint32_t now = WBASELIB::GetTickCount();
    // Zero marks a counter not yet started. The stamp is the start of the packet, hence the
    // duration is taken off the clock.
    if (m_dwTimeStamp == 0) m_dwTimeStamp = now - duration;
    uint32_t stamp = m_dwTimeStamp;
    m_dwTimeStamp += duration;
    // A counter more than one packet behind the clock is pulled back to it.
    if (m_dwTimeStamp < now - duration) {
        m_dwTimeStamp = now;
        stamp = now - duration;
    }
    // Least significant byte first, in bytes 2 to 5 of the header.
    for (int i = 0; i < 4; ++i) out[2 + i] = uint8_t(stamp >> (8 * i));

    bool ok = true;
    bool allSilent = true;
    // No early exit, so the detector and the meter get each block. One block with sound is enough
    // to encode the whole packet.
    for (uint32_t i = 0; i < count; ++i)
        if (!Preprocess(pcm + i * m_dwBlockSize, m_dwBlockSize)) allSilent = false;
    // A silent packet returns true with dwOutLen 0, although the header bytes were written and the
    // time stamp moved on.
    if (!allSilent) {
        uint32_t written = 0;
        for (uint32_t i = 0; i < count && ok; ++i) {
            AudioStreamPacket frame{};
            frame.pInData = const_cast<uint8_t*>(pcm + i * m_dwBlockSize);
            frame.dwInLen = m_dwBlockSize;
            frame.pOutData = out + kHeaderBytes + written;
            frame.dwOutSize = packet.dwOutSize - kHeaderBytes - written;
            if (!AudioEnc_Encode(m_pEncoder, frame)) {
                FilterLog("Encode audio failed,codecid = %d,inlen = %d,outsize = %d.\n", int(m_dwCodecID),
                          int(m_dwBlockSize), int(frame.dwOutSize));
                ok = false;
            }
            written += frame.dwOutLen;
        }
        // A failed frame discards the whole packet; its input still counts as used.
        packet.dwOutLen = ok ? written + kHeaderBytes : 0;
    }
    if (m_pResample) {
        const uint32_t used = count * m_dwBlockSize;
        m_dwStaged -= used;
        // Moves the unused tail to the front for the next call. The ranges can overlap, so memcpy
        // would not do.
        std::memmove(m_pStaging.get(), m_pStaging.get() + used, m_dwStaged);
    }
    return ok;
}

// Each value is a 4-byte integer, copied with memcpy so that the pointer needs no alignment. No
// lock is taken here because the setters take it themselves.
bool CAudioProcesser::SetParam(int id, const void* value, int size) {
    if (size != 4 || !value) return false;
    int32_t v;
    std::memcpy(&v, value, 4);
    switch (id) {
        case AUDIO_PROCESSER_PARAM_VAD:
            EnableVAD(v != 0);
            return true;
        case AUDIO_PROCESSER_PARAM_CODEC:
            // Only the low byte counts, so the upper bits of the value are ignored.
            return SetCode(uint32_t(v) & 0xFF);
        case AUDIO_PROCESSER_PARAM_CALENERGY:
            EnableCalEnergy(v != 0);
            return true;
        case AUDIO_PROCESSER_PARAM_RESERVED:
            return true;
        default:
            return false;
    }
}

bool CAudioProcesser::GetParam(int id, void* value, int size) {
    if (size != 4 || !value) return false;
    WBASELIB::WAutoLock guard(&m_Lock);
    int32_t v;
    switch (id) {
        case AUDIO_PROCESSER_PARAM_VAD:
            v = m_bVAD ? 1 : 0;
            break;
        case AUDIO_PROCESSER_PARAM_CODEC:
            v = int32_t(m_dwCodecID);
            break;
        case AUDIO_PROCESSER_PARAM_CALENERGY:
            v = m_bCalEnergy ? 1 : 0;
            break;
        // The reserved parameter ends here too: it can be set without effect but not read.
        default:
            return false;
    }
    std::memcpy(value, &v, 4);
    return true;
}

}  // namespace WAUDIOFILTER

HAUDIOPROCESSER WAudio_Processer_Create(const tWAVEFORMATEX& input) {
    return WAUDIOFILTER::NewStarted<WAUDIOFILTER::CAudioProcesser>(input);
}

bool WAudio_Processer_SetParam(HAUDIOPROCESSER handle, int id, void* value, int size) {
    return handle && handle->SetParam(id, value, size);
}

bool WAudio_Processer_GetParam(HAUDIOPROCESSER handle, int id, void* value, int size) {
    return handle && handle->GetParam(id, value, size);
}

int WAudio_Processer_GetEnergy(HAUDIOPROCESSER handle) {
    return handle ? handle->GetEnergy() : 0;
}

bool WAudio_Processer_Process(HAUDIOPROCESSER handle, AudioStreamPacket& packet) {
    return handle && handle->Process(packet);
}

uint32_t WAudio_Processer_GetInputBlockSize(HAUDIOPROCESSER handle) {
    return handle ? handle->GetInputBlockSize() : 0;
}

void WAudio_Processer_Destroy(HAUDIOPROCESSER& handle) {
    WAUDIOFILTER::CloseAndDelete(handle);
}
