// The function interface of the audio manager, as the audio engines use it. Every function
// takes the handle WAudio_Create returned; a null handle makes each a no-op that answers
// false, 0 or nothing. The manager runs on the platform's sound device (the selected or best
// registered backend) and its echo-cancelling processor.
#pragma once

#include <cstdint>

#include "av/audio/AudioLog.h"
#include "av/audio/AudioManagerBase.h"
#include "interfaces/WaveFormat.h"

// A manager for the format's sample rate; null for a format other than 16000 Hz, mono,
// 16-bit, the one the sound device speaks.
void* WAudio_Create(const tWAVEFORMATEX& format);
// Stops play and capture, then destroys the manager.
void WAudio_Destroy(void* handle);
bool WAudio_StartCapture(void* handle, int device, void* user, WAudio::AudioDataCallback callback);
void WAudio_StopCapture(void* handle);
bool WAudio_StartPlay(void* handle, int device, void* user, WAudio::AudioDataCallback callback);
void WAudio_StopPlay(void* handle);
bool WAudio_SetParam(void* handle, int id, void* value, int size);
bool WAudio_GetParam(void* handle, int id, void* value, int size);
int WAudio_GetCapDevicesCount(void* handle);
int WAudio_GetCapDeviceInfo(void* handle, uint32_t index, wchar_t* name, uint32_t capacity);
int WAudio_GetPlayDevicesCount(void* handle);
int WAudio_GetPlayDeviceInfo(void* handle, uint32_t index, wchar_t* name, uint32_t capacity);
