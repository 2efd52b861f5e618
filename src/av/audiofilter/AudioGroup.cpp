/*
 * Owns a set of play-out sources keyed by id and mixes them into one PCM buffer on demand. Start
 * must accept a format before AddSource works; packets then enter through WriteSource and leave as
 * PCM through ReadData, which pulls from each source in turn. The per-source calls go through
 * OnSource, which finds the source and runs the action under the group lock, so a source cannot be
 * removed in the middle of a call. The functions at the end forward to the group and add the null
 * handle check.
 */
#include "av/audiofilter/AudioGroup.h"

#include <cstring>
#include <new>

#include "av/audiofilter/AudioMix.h"
#include "av/audiofilter/EncodedAudioSource.h"
#include "av/audiofilter/FilterHandle.h"
#include "av/audiofilter/RawAudioSource.h"

namespace WAUDIOFILTER {

CAudioGroup::CAudioGroup() : m_Allocator(kPacketBatch) {}

CAudioGroup::~CAudioGroup() {
    Close();
}

bool CAudioGroup::Start(const tWAVEFORMATEX& format) {
    // AddSource passes this format to each source and ReadData mixes whole int16_t samples, so
    // other layouts are refused here. The rate is free, but not zero.
    if (format.wFormatTag != 1 || format.nChannels != 1 || format.wBitsPerSample != 16 ||
        format.nBlockAlign != 2 || format.nSamplesPerSec == 0)
        return false;
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Format = format;
    m_bStarted = true;
    return true;
}

void CAudioGroup::Close() {
    // Takes the lock by itself before the guard below does.
    EnableCalEnergy(false);
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Sources.clear();
}

uint32_t CAudioGroup::AddSource(_AudioSourceType kind, const tWAVEFORMATEX* input) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (!m_bStarted) return 0;
    std::unique_ptr<AudioSource> source;
    if (kind == AUDIO_SOURCE_RAW) {
        // The block duration divides by both.
        if (!input || input->nSamplesPerSec == 0 || input->wBitsPerSample == 0) return 0;
        source.reset(new (std::nothrow) RawAudioSource);
        if (source) source->SetInputFormat(*input);
    } else if (kind == AUDIO_SOURCE_ENCODED) {
        source.reset(new (std::nothrow) EncodedAudioSource);
    }
    if (!source) return 0;
    uint32_t id;
    // Ids start at 1 and skip 0, which means failure: after 0xFFFFFFFF comes 1. Once the counter
    // has wrapped, an old source may still hold an id, so ids in use are passed over.
    do {
        id = m_dwNextID;
        m_dwNextID = m_dwNextID == 0xFFFFFFFF ? 1 : m_dwNextID + 1;
    } while (m_Sources.count(id));
    // The source enters the map only after it has started, so ReadData never meets an unstarted
    // one. On failure the unique_ptr destroys it, and the id drawn above is simply not used this
    // round.
    if (!source->Start(m_Format, &m_Allocator)) return 0;
    m_Sources.emplace(id, std::move(source));
    return id;
}

bool CAudioGroup::RemoveSource(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_Lock);
    return m_Sources.erase(id) > 0;
}

bool CAudioGroup::SourceIsExist(uint32_t id) {
    return OnSource(id, false, [](AudioSource&) { return true; });
}

bool CAudioGroup::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    // The reference captures are fine because OnSource runs the lambda before it returns.
    return OnSource(id, false, [&](AudioSource& s) {
        s.SetSyncTime(clock);
        return true;
    });
}

bool CAudioGroup::WriteSource(uint32_t id, const uint8_t* data, uint32_t length) {
    return OnSource(id, false, [&](AudioSource& s) {
        s.Write(data, length);
        return true;
    });
}

// Reads one source alone, outside the mix. It calls the same Read as ReadData, on the same source
// object.
uint32_t CAudioGroup::ReadSource(uint32_t id, uint8_t* buffer, uint32_t length) {
    return OnSource(id, 0u, [&](AudioSource& s) { return s.Read(buffer, length); });
}

bool CAudioGroup::SetSourceVolume(uint32_t id, int volume) {
    return OnSource(id, false, [&](AudioSource& s) {
        s.SetVolume(volume);
        return true;
    });
}

int CAudioGroup::GetSourceVolume(uint32_t id) {
    return OnSource(id, 0, [](AudioSource& s) { return s.GetVolume(); });
}

bool CAudioGroup::EnableSourceCalEnergy(uint32_t id, bool on) {
    return OnSource(id, false, [&](AudioSource& s) {
        s.EnableCalEnergy(on);
        return true;
    });
}

int CAudioGroup::GetSourceEnergy(uint32_t id) {
    return OnSource(id, 0, [](AudioSource& s) { return s.GetEnergy(); });
}

AudioSourceState CAudioGroup::GetSourceState(uint32_t id) {
    return OnSource(id, AudioSourceState{}, [](AudioSource& s) { return s.GetState(); });
}

std::vector<std::pair<uint32_t, AudioSourceState>> CAudioGroup::GetSourceStates() {
    WBASELIB::WAutoLock guard(&m_Lock);
    std::vector<std::pair<uint32_t, AudioSourceState>> out;
    // The lock is held over the whole loop, so the list matches one set of sources; the map makes
    // it ascend by id.
    for (const auto& [id, source] : m_Sources) out.emplace_back(id, source->GetState());
    return out;
}

uint32_t CAudioGroup::ReadData(uint8_t* buffer, uint32_t length) {
    if (!buffer) return 0;
    WBASELIB::WAutoLock guard(&m_Lock);
    // Sized before the loop, so the pointer handed to each Read stays valid for the whole pull.
    if (m_Scratch.size() < length) m_Scratch.resize(length);
    // The first source that fills the pull is read straight into it, the others into the
    // scratch buffer and added with saturation.
    bool first = true;
    const int samples = int(length / 2);
    for (auto& entry : m_Sources) {
        if (first) {
            // Stays true while no source has delivered the full length. Whatever a short read left
            // in the buffer is then overwritten by the next source or by the silence below.
            first = entry.second->Read(buffer, length) != length;
            continue;
        }
        // A source that cannot fill the whole pull is left out of this mix rather than added in
        // part. With a pull of 640 bytes, a source answering 320 contributes nothing.
        if (entry.second->Read(m_Scratch.data(), length) != length) continue;
        WAudio_Mix16(reinterpret_cast<int16_t*>(buffer), reinterpret_cast<const int16_t*>(m_Scratch.data()),
                     samples);
    }
    // No source filled the pull, so the caller gets zeros and still the full length.
    if (first) std::memset(buffer, 0, length);
    // Measures the finished mix, silence included, so the group level is separate from the levels
    // of the sources.
    if (m_pEnergy) m_pEnergy->Process(buffer, length);
    return length;
}

void CAudioGroup::EnableCalEnergy(bool on) {
    WBASELIB::WAutoLock guard(&m_Lock);
    SwitchMeter(m_pEnergy, on);
}

int CAudioGroup::GetEnergy() {
    WBASELIB::WAutoLock guard(&m_Lock);
    return MeterLevel(m_pEnergy);
}

}  // namespace WAUDIOFILTER

HAUDIOGROUP WAudio_SourceGroup_Create(const tWAVEFORMATEX& format) {
    return WAUDIOFILTER::NewStarted<WAUDIOFILTER::CAudioGroup>(format);
}

void WAudio_SourceGroup_Destroy(HAUDIOGROUP& handle) {
    WAUDIOFILTER::CloseAndDelete(handle);
}

uint32_t WAudio_SourceGroup_AddSource(HAUDIOGROUP handle, _AudioSourceType kind, const tWAVEFORMATEX* input) {
    // Id 0 is never given to a source, so it serves as the failure answer for a null handle too.
    return handle ? handle->AddSource(kind, input) : 0;
}

bool WAudio_SourceGroup_RemoveSource(HAUDIOGROUP handle, uint32_t id) {
    return handle && handle->RemoveSource(id);
}

bool WAudio_SourceGroup_SourceIsExist(HAUDIOGROUP handle, uint32_t id) {
    return handle && handle->SourceIsExist(id);
}

bool WAudio_SourceGroup_SetSyncTime(HAUDIOGROUP handle, uint32_t id, IPlaySyncTime* clock) {
    return handle && handle->SetSyncTime(id, clock);
}

bool WAudio_SourceGroup_WriteSource(HAUDIOGROUP handle, uint32_t id, const uint8_t* data, uint32_t length) {
    return handle && handle->WriteSource(id, data, length);
}

uint32_t WAudio_SourceGroup_ReadSource(HAUDIOGROUP handle, uint32_t id, uint8_t* buffer, uint32_t length) {
    return handle ? handle->ReadSource(id, buffer, length) : 0;
}

bool WAudio_SourceGroup_SetSourceVolume(HAUDIOGROUP handle, uint32_t id, int volume) {
    return handle && handle->SetSourceVolume(id, volume);
}

int WAudio_SourceGroup_GetSourceVolume(HAUDIOGROUP handle, uint32_t id) {
    return handle ? handle->GetSourceVolume(id) : 0;
}

bool WAudio_SourceGroup_EnableSourceCalEnergy(HAUDIOGROUP handle, uint32_t id, int8_t on) {
    return handle && handle->EnableSourceCalEnergy(id, on != 0);
}

int WAudio_SourceGroup_GetSourceEnergy(HAUDIOGROUP handle, uint32_t id) {
    return handle ? handle->GetSourceEnergy(id) : 0;
}

uint32_t WAudio_SourceGroup_ReadData(HAUDIOGROUP handle, uint8_t* buffer, uint32_t length) {
    return handle ? handle->ReadData(buffer, length) : 0;
}

void WAudio_SourceGroup_EnableCalEnergy(HAUDIOGROUP handle, int8_t on) {
    if (handle) handle->EnableCalEnergy(on != 0);
}

int WAudio_SourceGroup_GetEnergy(HAUDIOGROUP handle) {
    return handle ? handle->GetEnergy() : 0;
}
