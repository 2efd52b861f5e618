// The capture processor: turns captured PCM into encoded audio packets of whole codec frames.
// It owns the encoder of the current codec, an optional voice detector that suppresses packets
// during long silences, an optional level meter, and a resampler when the input rate differs
// from the codec's.
//
// Encoded audio packet (all integers little-endian):
//   offset 0  u8   codec id (low 4 bits; the high 4 bits are 0)
//   offset 1  u8   duration in ms: frames x the codec's frame duration (at most 12 frames)
//   offset 2  u32  time stamp in ms on the sender's clock
//   offset 6  n x the codec's encoded frame size
//
// Threads: Process runs on the device's worker thread, parameter changes and level queries
// come from other threads; every operation takes the processor's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "av/audiofilter/AudioCodec.h"
#include "av/audiofilter/AudioResample.h"
#include "av/audiofilter/EnergyFilter.h"
#include "av/audiofilter/SilenceDetection.h"
#include "interfaces/WaveFormat.h"
#include "keystone/baselib/WLock.h"

namespace WAUDIOFILTER {

// Parameter ids of the processor's SetParam and GetParam (values are 4 bytes).
enum AudioProcesserParam : int {
    AUDIO_PROCESSER_PARAM_VAD = 4099,
    AUDIO_PROCESSER_PARAM_CODEC = 4102,
    AUDIO_PROCESSER_PARAM_CALENERGY = 4104,
    AUDIO_PROCESSER_PARAM_RESERVED = 4105,
};

class CAudioProcesser {
public:
    static constexpr uint32_t kHeaderBytes = 6;
    // The duration byte holds 12 frames of 20 ms.
    static constexpr uint32_t kMaxFramesPerPacket = 12;

    CAudioProcesser() = default;
    virtual ~CAudioProcesser();
    CAudioProcesser(const CAudioProcesser&) = delete;
    CAudioProcesser& operator=(const CAudioProcesser&) = delete;

    // Resets the time stamps and takes the input format.
    bool Start(const tWAVEFORMATEX& input);
    // Switches the encoder. The new encoder is opened first: on failure the previous encoder
    // and id stay in force and the answer is false.
    bool SetCode(uint32_t id);
    void EnableVAD(bool on);
    void EnableCalEnergy(bool on);
    // Encodes the input's frames that the output has room for (see the header). Input at the
    // codec's rate must be whole frames; resampled input is staged, so any length of at least
    // one frame's worth is taken.
    bool Process(AudioStreamPacket& packet);
    // Input bytes of one encoded frame.
    uint32_t GetInputBlockSize();
    // The meter's level; without a meter it switches measuring on and answers 0.
    int GetEnergy();
    bool SetParam(int id, const void* value, int size);
    bool GetParam(int id, void* value, int size);
    // Releases encoder, detector, meter and resampler.
    void Close();

private:
    bool SetAudioFormat(const tWAVEFORMATEX& input, const tWAVEFORMATEX& codec);
    bool Preprocess(const uint8_t* block, uint32_t length);
    uint32_t InputBytesPerFrame() const;
    void ResetVADLocked();
    void FreeResampler();

    WBASELIB::WLock m_Lock;
    bool m_bVAD = false;
    std::unique_ptr<CSilenceDetectionWebRTC> m_pVAD;
    std::unique_ptr<libresample::CAudioResample> m_pResample;
    std::unique_ptr<uint8_t[]> m_pStaging;
    uint32_t m_dwStagingSize = 0;
    uint32_t m_dwStaged = 0;
    bool m_bCalEnergy = false;
    std::unique_ptr<CEnergyFilter> m_pEnergy;
    tWAVEFORMATEX m_CodecFormat{};
    tWAVEFORMATEX m_InputFormat{};
    IAudioEncoder* m_pEncoder = nullptr;
    uint32_t m_dwBlockSize = 0;
    uint32_t m_dwFrameMs = 20;
    uint32_t m_dwEncodedFrameSize = 0;
    uint32_t m_dwCodecID = 0;
    uint32_t m_dwTimeStamp = 0;
};

}  // namespace WAUDIOFILTER

// The processor's function interface; a null handle answers false or 0.
using HAUDIOPROCESSER = WAUDIOFILTER::CAudioProcesser*;
HAUDIOPROCESSER WAudio_Processer_Create(const tWAVEFORMATEX& input);
bool WAudio_Processer_SetParam(HAUDIOPROCESSER handle, int id, void* value, int size);
bool WAudio_Processer_GetParam(HAUDIOPROCESSER handle, int id, void* value, int size);
int WAudio_Processer_GetEnergy(HAUDIOPROCESSER handle);
bool WAudio_Processer_Process(HAUDIOPROCESSER handle, AudioStreamPacket& packet);
uint32_t WAudio_Processer_GetInputBlockSize(HAUDIOPROCESSER handle);
void WAudio_Processer_Destroy(HAUDIOPROCESSER& handle);
