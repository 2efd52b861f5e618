// An outside capture plug-in (no IUnknown part). The device manager reads its device type;
// the audio plug-in engine sets a stream's format and sample callback and starts and stops
// the stream. No plug-in exists in this client; the table keeps the slots of the ones that
// might (0, 4, 5 and 9 are used, the others are reserved).
#pragma once

#include <cstdint>

#include "keystone/framework/Guid.h"
#include "keystone/framework/ResultCodes.h"

inline constexpr _GUID IID_IAVPlugin = {
    0xA0EE6ACD, 0xD15B, 0x4829, {0xB0, 0x3F, 0x77, 0x49, 0xAC, 0xBF, 0x02, 0x45}};

// What a plug-in hands over with each captured sample.
struct AVPluginSample {
    const void* format;   // the sample's format record, or null
    uint32_t formatSize;  // its size in bytes
    const uint8_t* data;
    uint32_t length;  // bytes of data
};

// Called by the plug-in on its own thread for each sample of a stream.
using AVPluginSampleCallback = void (*)(AVPluginSample* sample, void* user);

// The format record of a sound stream (20 bytes, little-endian on the wire of a plug-in).
struct AVPluginAudioFormat {
    uint32_t size;
    uint32_t formatTag;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
};
static_assert(sizeof(AVPluginAudioFormat) == 20, "the record is five 32-bit fields");

class IAVPlugin {
public:
    // Slot 0: the device type; a plug-in device is non-zero.
    virtual int32_t GetDeviceType() = 0;
    virtual HRESULT Reserved1() { return E_NOTIMPL; }
    virtual HRESULT Reserved2() { return E_NOTIMPL; }
    virtual HRESULT Reserved3() { return E_NOTIMPL; }
    // Slot 4: starts (non-zero) or stops a stream.
    virtual HRESULT EnableStream(uint32_t stream, int8_t on) = 0;
    // Slot 5: the stream's sample callback (null clears it). Once this returns with null the
    // plug-in makes no further call with the callback it replaced.
    virtual HRESULT SetStreamCallback(uint32_t stream, AVPluginSampleCallback callback, void* user) = 0;
    virtual HRESULT Reserved6() { return E_NOTIMPL; }
    virtual HRESULT Reserved7() { return E_NOTIMPL; }
    virtual HRESULT Reserved8() { return E_NOTIMPL; }
    // Slot 9: the stream's format; negative when the plug-in cannot deliver it.
    virtual HRESULT SetStreamFormat(uint32_t stream, const void* format, uint32_t size) = 0;

protected:
    ~IAVPlugin() = default;
};
