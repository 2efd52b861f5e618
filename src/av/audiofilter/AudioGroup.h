// The mixing group: one play-out source per remote stream (and the local loop-back), mixed
// with saturation into the PCM that goes to the speaker, in the group's format (PCM, mono,
// 16-bit; the audio device uses 16000 Hz).
//
// Threads: writes come from the media transport's threads, ReadData from the output queue's
// thread, the rest from the device's callers. Every operation takes the group lock (recursive),
// so a write waits while one pull is mixed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "av/audiofilter/AudioSource.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/WaveFormat.h"
#include "keystone/baselib/WLock.h"

class IPlaySyncTime;

namespace WAUDIOFILTER {

class CAudioGroup {
public:
    // Packet copies are made this many at a time.
    static constexpr uint32_t kPacketBatch = 5;

    CAudioGroup();
    virtual ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    // Accepts PCM, mono, 16-bit, block align 2 only.
    bool Start(const tWAVEFORMATEX& format);
    // Destroys every source.
    void Close();
    // Kind 1 encoded packets, kind 2 raw PCM of `input`. The new id (never 0), or 0.
    uint32_t AddSource(_AudioSourceType kind, const tWAVEFORMATEX* input);
    bool RemoveSource(uint32_t id);
    bool SourceIsExist(uint32_t id);
    bool SetSyncTime(uint32_t id, IPlaySyncTime* clock);
    // True when the source exists, whatever it made of the packet.
    bool WriteSource(uint32_t id, const uint8_t* data, uint32_t length);
    uint32_t ReadSource(uint32_t id, uint8_t* buffer, uint32_t length);
    bool SetSourceVolume(uint32_t id, int volume);
    int GetSourceVolume(uint32_t id);
    bool EnableSourceCalEnergy(uint32_t id, bool on);
    int GetSourceEnergy(uint32_t id);
    // The mix of every source into `length` bytes; answers `length` (silence without sources).
    uint32_t ReadData(uint8_t* buffer, uint32_t length);
    void EnableCalEnergy(bool on);
    int GetEnergy();
    // For tests and statistics; a default state for an unknown id.
    AudioSourceState GetSourceState(uint32_t id);
    // Every source's state by id, for the development probe.
    std::vector<std::pair<uint32_t, AudioSourceState>> GetSourceStates();

private:
    // f(source) under the group lock, or `none` for an unknown id.
    template <class R, class F>
    R OnSource(uint32_t id, R none, F&& f) {
        WBASELIB::WAutoLock guard(&m_Lock);
        auto it = m_Sources.find(id);
        return it == m_Sources.end() ? none : f(*it->second);
    }

    std::unique_ptr<CEnergyFilter> m_pEnergy;  // level measuring is on while it exists
    std::vector<uint8_t> m_Scratch;            // only grows
    bool m_bStarted = false;
    tWAVEFORMATEX m_Format{};
    WBASELIB::WLock m_Lock;
    // Declared before the sources so that it outlives them.
    AudioPacketAllocator m_Allocator;
    std::map<uint32_t, std::unique_ptr<AudioSource>> m_Sources;
    uint32_t m_dwNextID = 1;
};

}  // namespace WAUDIOFILTER

// The group's function interface; a null handle answers false, 0 or nothing.
using HAUDIOGROUP = WAUDIOFILTER::CAudioGroup*;
HAUDIOGROUP WAudio_SourceGroup_Create(const tWAVEFORMATEX& format);
void WAudio_SourceGroup_Destroy(HAUDIOGROUP& handle);
uint32_t WAudio_SourceGroup_AddSource(HAUDIOGROUP handle, _AudioSourceType kind, const tWAVEFORMATEX* input);
bool WAudio_SourceGroup_RemoveSource(HAUDIOGROUP handle, uint32_t id);
bool WAudio_SourceGroup_SourceIsExist(HAUDIOGROUP handle, uint32_t id);
bool WAudio_SourceGroup_SetSyncTime(HAUDIOGROUP handle, uint32_t id, IPlaySyncTime* clock);
bool WAudio_SourceGroup_WriteSource(HAUDIOGROUP handle, uint32_t id, const uint8_t* data, uint32_t length);
uint32_t WAudio_SourceGroup_ReadSource(HAUDIOGROUP handle, uint32_t id, uint8_t* buffer, uint32_t length);
bool WAudio_SourceGroup_SetSourceVolume(HAUDIOGROUP handle, uint32_t id, int volume);
int WAudio_SourceGroup_GetSourceVolume(HAUDIOGROUP handle, uint32_t id);
bool WAudio_SourceGroup_EnableSourceCalEnergy(HAUDIOGROUP handle, uint32_t id, int8_t on);
int WAudio_SourceGroup_GetSourceEnergy(HAUDIOGROUP handle, uint32_t id);
uint32_t WAudio_SourceGroup_ReadData(HAUDIOGROUP handle, uint8_t* buffer, uint32_t length);
void WAudio_SourceGroup_EnableCalEnergy(HAUDIOGROUP handle, int8_t on);
int WAudio_SourceGroup_GetEnergy(HAUDIOGROUP handle);
