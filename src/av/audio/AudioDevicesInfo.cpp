#include "av/audio/AudioDevicesInfo.h"

#include <cstring>
#include <memory>
#include <string>

#include "av/audio/AudioLog.h"
#include "platform/audio/AudioDevice.h"

namespace WAudio {
namespace {

std::string defaultName(platform::AudioDevice* device, bool input) {
    std::unique_ptr<platform::AudioDevice> own;
    if (!device) {
        own = platform::createAudioDevice();
        device = own.get();
    }
    if (!device) return "";
    return input ? device->defaultInputName() : device->defaultOutputName();
}

// At most `limit` bytes of `text`, never ending inside a UTF-8 sequence.
size_t cutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t n = limit;
    // Back off continuation bytes (10xxxxxx) to the start of the character that does not fit.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void copyName(const std::string& text, char* name, const char* what) {
    if (!name) return;
    const size_t n = cutUtf8(text, CAudioDevicesInfo::kMaxNameBytes);
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    AudioLog(" %s   Name: %s\n", what, name);
}

}  // namespace

int CAudioDevicesInfo::GetAudioCapDevicesCount() {
    return defaultName(device_, true).empty() ? 0 : 1;
}

int CAudioDevicesInfo::GetAudioPlayDevicesCount() {
    return defaultName(device_, false).empty() ? 0 : 1;
}

int CAudioDevicesInfo::GetAudioCapDevicesName(int, char* name) {
    copyName(defaultName(device_, true), name, "GetAudioCapDevicesName");
    return 0;
}

int CAudioDevicesInfo::GetAudioPlayDevicesName(int, char* name) {
    copyName(defaultName(device_, false), name, "GetAudioPlayDevicesName");
    return 0;
}

}  // namespace WAudio
