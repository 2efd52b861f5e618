// The names of the system's inputs and of its default output for the device lists, named as
// the sound system names them, in at most 64 bytes of UTF-8.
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

    // The inputs the system lists; 1 when it names a default output, else 0.
    int GetAudioCapDevicesCount();
    int GetAudioPlayDevicesCount();
    // Input `index`'s name (the default output's) into `name` (at least kMaxNameBytes + 1
    // bytes), cut at a character boundary; "" when there is none. The play index is not used.
    // Always 0.
    int GetAudioCapDevicesName(int index, char* name);
    int GetAudioPlayDevicesName(int index, char* name);

private:
    platform::AudioDevice* device_;
};

}  // namespace WAudio
