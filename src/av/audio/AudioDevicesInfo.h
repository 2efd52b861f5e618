// The names of the system's default input and output for the device lists: one device each
// way, named as the sound system names it, in at most 64 bytes of UTF-8.
#pragma once

#include <cstddef>

namespace platform {
class AudioDevice;
}

namespace WAudio {

class CAudioDevicesInfo {
public:
    // The longest name handed out, in bytes; callers' buffers hold it and a zero.
    static constexpr size_t kMaxNameBytes = 64;

    // `device` is borrowed; null asks a new device of the platform's backend each time.
    explicit CAudioDevicesInfo(platform::AudioDevice* device = nullptr) : device_(device) {}

    // 1 when the system names a default input (output), else 0.
    int GetAudioCapDevicesCount();
    int GetAudioPlayDevicesCount();
    // The default device's name into `name` (at least kMaxNameBytes + 1 bytes), cut at a
    // character boundary; "" when there is none. The index is not used. Always 0.
    int GetAudioCapDevicesName(int index, char* name);
    int GetAudioPlayDevicesName(int index, char* name);

private:
    platform::AudioDevice* device_;
};

}  // namespace WAudio
