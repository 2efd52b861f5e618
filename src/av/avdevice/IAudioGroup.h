// The stand-alone mixing group component "AudioGroup": the audio filter library's group of
// play-out sources behind a component interface. Operations with a truth answer give 0 or
// 0x80004005; the others answer their value (0 without group).
#pragma once

#include <cstdint>

#include "interfaces/IAudioDevice.h"
#include "keystone/framework/Unknown.h"

struct tWAVEFORMATEX;
class IPlaySyncTime;

inline constexpr _GUID CLSID_AudioGroup = {
    0xA1557819, 0x07D6, 0x4392, {0xA9, 0xDB, 0xF3, 0xD5, 0x8A, 0x8C, 0x0F, 0x9A}};
inline constexpr _GUID IID_IAudioGroup = {
    0x20259CFC, 0xC0AB, 0x458E, {0xA7, 0xCF, 0xEA, 0x70, 0x18, 0xC9, 0xE1, 0x4B}};

class IAudioGroup : public IUnknown {
public:
    // a[i] := a[i] + b[i], limited to -32767..32767; always 0.
    virtual HRESULT Mix16(int16_t* a, int16_t* b, int n) = 0;
    // out[i] := a[i] + b[i], same limits; always 0.
    virtual HRESULT Mix16_2(int16_t* a, int16_t* b, int16_t* out, int n) = 0;
    // Replaces any group by a new one in `format`; 0x80004003 for null.
    virtual HRESULT Create(const tWAVEFORMATEX* format) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT SourceIsExist(uint32_t id) = 0;
    // The new source's id, 0 on failure.
    virtual uint32_t AddSource(_AudioSourceType kind, const tWAVEFORMATEX* input) = 0;
    virtual HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveSource(uint32_t id) = 0;
    virtual HRESULT WriteSource(uint32_t id, uint8_t* data, uint32_t length) = 0;
    virtual uint32_t ReadSource(uint32_t id, uint8_t* buffer, uint32_t length) = 0;
    virtual HRESULT SetSourceVolume(uint32_t id, int volume) = 0;
    virtual int GetSourceVolume(uint32_t id) = 0;
    virtual HRESULT EnableSourceCalEnergy(uint32_t id, int8_t on) = 0;
    virtual int GetSourceEnergy(uint32_t id) = 0;
    // The mix; answers the bytes written.
    virtual uint32_t ReadData(uint8_t* buffer, uint32_t length) = 0;
    virtual int GetEnergy() = 0;
    virtual HRESULT EnableCalEnergy(int8_t on) = 0;

protected:
    ~IAudioGroup() = default;
};
