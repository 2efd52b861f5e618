// The stand-alone capture processor component "AudioProcessor": the audio filter library's
// processor behind a component interface. Results are 0 or 0x80004005 unless an operation
// says otherwise.
#pragma once

#include <cstdint>

#include "keystone/framework/Unknown.h"

struct tWAVEFORMATEX;
struct AudioStreamPacket;

inline constexpr _GUID CLSID_AudioProcessor = {
    0xA18A0F2B, 0x0503, 0x4DA0, {0x95, 0x95, 0x02, 0x61, 0x14, 0x4A, 0x72, 0xEA}};
inline constexpr _GUID IID_IAudioProcessor = {
    0x49DC2814, 0x76DD, 0x47FF, {0xA3, 0x82, 0x2A, 0x4A, 0x7C, 0x6C, 0xC3, 0xEA}};

class IAudioProcessor : public IUnknown {
public:
    // Replaces any processor by a new one for `input`; 0x80004003 for null.
    virtual HRESULT Create(const tWAVEFORMATEX* input) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    // The level 0..100; 0 without processor.
    virtual int GetEnergy() = 0;
    // 0x80004003 for null.
    virtual HRESULT Process(AudioStreamPacket* packet) = 0;
    // Input bytes of one encoded frame; 0 without processor.
    virtual uint32_t GetInputBlockSize() = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;

protected:
    ~IAudioProcessor() = default;
};
