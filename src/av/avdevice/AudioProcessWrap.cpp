/*
 * Offers one processor of the audio filter library as a component, forwarding each call with the
 * handle it holds. Create must come first with the input format; after that a caller sets
 * parameters, passes packets to Process one at a time and may ask for the energy or the input
 * block size. Refusals by the library come back as E_FAIL, and null formats or packets as
 * E_POINTER.
 */
#include "av/avdevice/AudioProcessWrap.h"

#include <new>

#include "av/audiofilter/AudioFilterLog.h"

namespace WAVDevice {

using WAUDIOFILTER::FilterLog;

FRAMEWORKSDK::INonDelegatingUnknown* CAudioProcessWrap::CreateInstance(IUnknown* outer,
                                                                       IComponentFactory* factory,
                                                                       HRESULT* result) {
    if (!result) return nullptr;
    FilterLog("Call Interface CAudioProcessWrap::CreateInstance\n");
    auto* object = new (std::nothrow) CAudioProcessWrap(outer, factory);
    *result = object ? S_OK : E_OUTOFMEMORY;
    return object;
}

CAudioProcessWrap::CAudioProcessWrap(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("AudioProcessWrap", outer, factory) {}

CAudioProcessWrap::~CAudioProcessWrap() {
    WAudio_Processer_Destroy(m_hProcesser);
}

HRESULT CAudioProcessWrap::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    // Only this one interface is answered here; any other id, or a null out pointer, goes to
    // CFrameUnknown.
    if (out && iid == IID_IAudioProcessor)
        return GetComponentInterface(static_cast<IAudioProcessor*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CAudioProcessWrap::Create(const tWAVEFORMATEX* input) {
    FilterLog("Call Interface CAudioProcessWrap::Create\n");
    if (!input) return E_POINTER;
    // The old processor goes before the new handle overwrites it, so parameters set on it have to
    // be set again after a repeated Create.
    WAudio_Processer_Destroy(m_hProcesser);
    m_hProcesser = WAudio_Processer_Create(*input);
    return m_hProcesser ? S_OK : E_FAIL;
}

HRESULT CAudioProcessWrap::Destroy() {
    FilterLog("Call Interface CAudioProcessWrap::Destroy\n");
    WAudio_Processer_Destroy(m_hProcesser);
    return S_OK;
}

HRESULT CAudioProcessWrap::SetParam(int id, void* value, int size) {
    FilterLog("Call Interface CAudioProcessWrap::SetParam nParamType[%d]\n", id);
    // Neither the pointer nor the size is checked here; size must be the byte size of what value
    // points to.
    return WAudio_Processer_SetParam(m_hProcesser, id, value, size) ? S_OK : E_FAIL;
}

HRESULT CAudioProcessWrap::GetParam(int id, void* value, int size) {
    FilterLog("Call Interface CAudioProcessWrap::GetParam nParamType[%d]\n", id);
    return WAudio_Processer_GetParam(m_hProcesser, id, value, size) ? S_OK : E_FAIL;
}

int CAudioProcessWrap::GetEnergy() {
    FilterLog("Call Interface CAudioProcessWrap::GetEnergy\n");
    return WAudio_Processer_GetEnergy(m_hProcesser);
}

HRESULT CAudioProcessWrap::Process(AudioStreamPacket* packet) {
    // The library takes the packet by reference, so null has to be turned away before the
    // dereference below.
    if (!packet) return E_POINTER;
    return WAudio_Processer_Process(m_hProcesser, *packet) ? S_OK : E_FAIL;
}

uint32_t CAudioProcessWrap::GetInputBlockSize() {
    return WAudio_Processer_GetInputBlockSize(m_hProcesser);
}

}  // namespace WAVDevice
