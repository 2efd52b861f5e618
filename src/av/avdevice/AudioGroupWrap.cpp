/*
 * Offers a mixing group of the audio filter library as a component. Nearly every call goes
 * straight to the library with the one group handle, and the library's bool comes back as S_OK or
 * E_FAIL. A caller first uses Create with a format, then adds sources, addresses each by its id to
 * write, read or adjust it, and reads from the group as a whole with ReadData. The two Mix16 calls
 * need no group.
 */
#include "av/avdevice/AudioGroupWrap.h"

#include <new>

#include "av/audiofilter/AudioFilterLog.h"
#include "av/audiofilter/AudioMix.h"

namespace WAVDevice {

using WAUDIOFILTER::FilterLog;

namespace {
// The cause of a refusal is lost here: the caller sees the same E_FAIL whatever made the library
// answer false.
HRESULT Result(bool ok) {
    return ok ? S_OK : E_FAIL;
}
}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CAudioGroupWrap::CreateInstance(IUnknown* outer,
                                                                     IComponentFactory* factory,
                                                                     HRESULT* result) {
    if (!result) return nullptr;
    FilterLog("Call Interface CAudioGroupWrap::CreateInstance\n");
    // The nothrow form turns a failed allocation into null, which the next line reports as
    // E_OUTOFMEMORY. The new component has no group until Create is called.
    auto* object = new (std::nothrow) CAudioGroupWrap(outer, factory);
    *result = object ? S_OK : E_OUTOFMEMORY;
    return object;
}

CAudioGroupWrap::CAudioGroupWrap(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("AudioGroupWrap", outer, factory) {}

CAudioGroupWrap::~CAudioGroupWrap() {
    WAudio_SourceGroup_Destroy(m_hGroup);
}

HRESULT CAudioGroupWrap::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    // The cast picks the IAudioGroup base, whose address can differ from that of the CFrameUnknown
    // base. Other ids, and a null out pointer, are left to CFrameUnknown.
    if (out && iid == IID_IAudioGroup) return GetComponentInterface(static_cast<IAudioGroup*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CAudioGroupWrap::Mix16(int16_t* a, int16_t* b, int n) {
    // Null buffers or a count of zero or less skip the mix but still give S_OK, so the result does
    // not tell whether anything was mixed.
    if (a && b && n > 0) WAudio_Mix16(a, b, n);
    return S_OK;
}

HRESULT CAudioGroupWrap::Mix16_2(int16_t* a, int16_t* b, int16_t* out, int n) {
    if (a && b && out && n > 0) WAudio_Mix16_2(a, b, out, n);
    return S_OK;
}

HRESULT CAudioGroupWrap::Create(const tWAVEFORMATEX* format) {
    FilterLog("Call Interface CAudioGroupWrap::Create\n");
    if (!format) return E_POINTER;
    // There is room for one handle, so a repeated Create gives up the old group before storing the
    // new one. A null format has returned by now and leaves the old group in place.
    WAudio_SourceGroup_Destroy(m_hGroup);
    m_hGroup = WAudio_SourceGroup_Create(*format);
    return Result(m_hGroup != nullptr);
}

HRESULT CAudioGroupWrap::Destroy() {
    FilterLog("Call Interface CAudioGroupWrap::Destroy\n");
    WAudio_SourceGroup_Destroy(m_hGroup);
    return S_OK;
}

HRESULT CAudioGroupWrap::SourceIsExist(uint32_t id) {
    return Result(WAudio_SourceGroup_SourceIsExist(m_hGroup, id));
}

uint32_t CAudioGroupWrap::AddSource(_AudioSourceType kind, const tWAVEFORMATEX* input) {
    FilterLog("Call Interface CAudioGroupWrap::AddSource nType[%d]\n", int(kind));
    // This is the library's own value and not an HRESULT, so SUCCEEDED and FAILED say nothing
    // about it.
    return WAudio_SourceGroup_AddSource(m_hGroup, kind, input);
}

HRESULT CAudioGroupWrap::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    FilterLog("Call Interface CAudioGroupWrap::SetSyncTime dwSourceID[%d]\n", int(id));
    return Result(WAudio_SourceGroup_SetSyncTime(m_hGroup, id, clock));
}

HRESULT CAudioGroupWrap::RemoveSource(uint32_t id) {
    FilterLog("Call Interface CAudioGroupWrap::RemoveSource dwSourceID[%d]\n", int(id));
    return Result(WAudio_SourceGroup_RemoveSource(m_hGroup, id));
}

HRESULT CAudioGroupWrap::WriteSource(uint32_t id, uint8_t* data, uint32_t length) {
    return Result(WAudio_SourceGroup_WriteSource(m_hGroup, id, data, length));
}

uint32_t CAudioGroupWrap::ReadSource(uint32_t id, uint8_t* buffer, uint32_t length) {
    return WAudio_SourceGroup_ReadSource(m_hGroup, id, buffer, length);
}

HRESULT CAudioGroupWrap::SetSourceVolume(uint32_t id, int volume) {
    FilterLog("Call Interface CAudioGroupWrap::SetSourceVolume dwSourceID[%d] nVolume[%d]\n", int(id),
              volume);
    return Result(WAudio_SourceGroup_SetSourceVolume(m_hGroup, id, volume));
}

int CAudioGroupWrap::GetSourceVolume(uint32_t id) {
    FilterLog("Call Interface CAudioGroupWrap::GetSourceVolume dwSourceID[%d]\n", int(id));
    return WAudio_SourceGroup_GetSourceVolume(m_hGroup, id);
}

HRESULT CAudioGroupWrap::EnableSourceCalEnergy(uint32_t id, int8_t on) {
    FilterLog("Call Interface CAudioGroupWrap::EnableSourceCalEnergy dwSourceID[%d] bEnable[%d]\n", int(id),
              int(on));
    return Result(WAudio_SourceGroup_EnableSourceCalEnergy(m_hGroup, id, on));
}

int CAudioGroupWrap::GetSourceEnergy(uint32_t id) {
    return WAudio_SourceGroup_GetSourceEnergy(m_hGroup, id);
}

uint32_t CAudioGroupWrap::ReadData(uint8_t* buffer, uint32_t length) {
    return WAudio_SourceGroup_ReadData(m_hGroup, buffer, length);
}

int CAudioGroupWrap::GetEnergy() {
    return WAudio_SourceGroup_GetEnergy(m_hGroup);
}

HRESULT CAudioGroupWrap::EnableCalEnergy(int8_t on) {
    FilterLog("Call Interface CAudioGroupWrap::EnableCalEnergy bEnable[%d]\n", int(on));
    // The library call below yields no result that is used, so this check alone decides between
    // E_FAIL and S_OK.
    if (!m_hGroup) return E_FAIL;
    WAudio_SourceGroup_EnableCalEnergy(m_hGroup, on);
    return S_OK;
}

}  // namespace WAVDevice
