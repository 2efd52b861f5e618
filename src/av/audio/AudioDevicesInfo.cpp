#include "av/audio/AudioDevicesInfo.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "av/audio/AudioLog.h"
#include "platform/audio/AudioDevice.h"

namespace WAudio {
namespace {

// Runs `ask` on `device`, or on a new device of the platform's backend; `none` without one.
template <class T, class Ask>
T askDevice(platform::AudioDevice* device, Ask ask, T none) {
    std::unique_ptr<platform::AudioDevice> own;
    if (!device) {
        own = platform::createAudioDevice();
        device = own.get();
    }
    return device ? ask(*device) : none;
}

std::string defaultName(platform::AudioDevice* device, bool input) {
    return askDevice<std::string>(
        device, [input](platform::AudioDevice& d) { return input ? d.defaultInputName() : d.defaultOutputName(); },
        "");
}

std::vector<std::string> inputNames(platform::AudioDevice* device) {
    return askDevice<std::vector<std::string>>(
        device, [](platform::AudioDevice& d) { return d.inputNames(); }, {});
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
    return int(inputNames(device_).size());
}

int CAudioDevicesInfo::GetAudioPlayDevicesCount() {
    return defaultName(device_, false).empty() ? 0 : 1;
}

int CAudioDevicesInfo::GetAudioCapDevicesName(int index, char* name) {
    const std::vector<std::string> names = inputNames(device_);
    const bool listed = index >= 0 && size_t(index) < names.size();
    copyName(listed ? names[size_t(index)] : std::string(), name, "GetAudioCapDevicesName");
    return 0;
}

int CAudioDevicesInfo::GetAudioPlayDevicesName(int, char* name) {
    copyName(defaultName(device_, false), name, "GetAudioPlayDevicesName");
    return 0;
}

}  // namespace WAudio
