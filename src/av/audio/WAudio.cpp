/*
 * Puts plain functions around an audio manager object, so that callers hold only an opaque
 * pointer. Creation checks the format and builds the manager, later calls check the handle and
 * forward to it, and destruction ends both directions before freeing it. The handle carries all
 * the state, as nothing is kept here between calls.
 */
#include "av/audio/WAudio.h"

#include "av/audio/PlatformAudioManager.h"
#include "platform/audio/AudioDevice.h"

namespace {

WAudio::CAudioManagerBase* manager(void* handle) {
    return static_cast<WAudio::CAudioManagerBase*>(handle);
}

}  // namespace

void* WAudio_Create(const tWAVEFORMATEX& format) {
    WAudio::AudioLog("WAudio_Create,SampleRate:%d.\n", int(format.nSamplesPerSec));
    if (format.nSamplesPerSec != platform::kAudioSampleRate || format.nChannels != platform::kAudioChannels ||
        format.wBitsPerSample != 16)
        return nullptr;
    // Without a sound device the caller still gets a handle, and it is the starts that fail. No
    // processor is passed, so the manager makes its own.
    return new WAudio::CPlatformAudioManager(int(format.nSamplesPerSec), platform::createAudioDevice());
}

void WAudio_Destroy(void* handle) {
    if (!handle) return;
    // Both directions have to end, since the device streams run on while either is started.
    manager(handle)->StopPlay();
    manager(handle)->StopCapture();
    delete manager(handle);
}

bool WAudio_StartCapture(void* handle, int device, void* user, WAudio::AudioDataCallback callback) {
    return handle && manager(handle)->StartCapture(device, user, callback);
}

void WAudio_StopCapture(void* handle) {
    if (handle) manager(handle)->StopCapture();
}

bool WAudio_StartPlay(void* handle, int device, void* user, WAudio::AudioDataCallback callback) {
    return handle && manager(handle)->StartPlay(device, user, callback);
}

void WAudio_StopPlay(void* handle) {
    if (handle) manager(handle)->StopPlay();
}

bool WAudio_SetParam(void* handle, int id, void* value, int size) {
    return handle && manager(handle)->SetParam(id, value, size);
}

bool WAudio_GetParam(void* handle, int id, void* value, int size) {
    return handle && manager(handle)->GetParam(id, value, size);
}

int WAudio_GetCapDevicesCount(void* handle) {
    return handle ? manager(handle)->GetCapDevicesCount() : 0;
}

int WAudio_GetCapDeviceInfo(void* handle, uint32_t index, wchar_t* name, uint32_t capacity) {
    // A 0 can mean a null handle or too small a buffer: a capacity of 31 gives it too.
    return handle ? manager(handle)->GetCapDeviceInfo(index, name, capacity) : 0;
}

int WAudio_GetPlayDevicesCount(void* handle) {
    return handle ? manager(handle)->GetPlayDevicesCount() : 0;
}

int WAudio_GetPlayDeviceInfo(void* handle, uint32_t index, wchar_t* name, uint32_t capacity) {
    return handle ? manager(handle)->GetPlayDeviceInfo(index, name, capacity) : 0;
}
