/*
 * Keeps a process-wide table of sound backends by name and makes devices from it. Registration,
 * selection and creation share one mutex, and creation copies the chosen factory out so that it
 * runs without the lock.
 */
#include "platform/audio/AudioDevice.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct Backend {
    int priority = 0;
    AudioDeviceFactory factory;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Backend> backends;
    std::string selected;
};

Registry& registry() {
    // Built on first use, so a backend may register while static objects are still being set up.
    static Registry r;
    return r;
}

}  // namespace

void registerAudioBackend(const std::string& name, int priority, AudioDeviceFactory factory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.backends[name] = Backend{priority, std::move(factory)};
}

void unregisterAudioBackend(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.backends.erase(name);
}

void selectAudioBackend(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.selected = name;
}

std::unique_ptr<AudioDevice> createAudioDevice() {
    AudioDeviceFactory factory;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const Backend* best = nullptr;
        // A selected name that is not registered gives null; there is no fall back to the best of
        // the others.
        if (!r.selected.empty()) {
            auto it = r.backends.find(r.selected);
            if (it != r.backends.end()) best = &it->second;
        } else {
            // Only a higher priority replaces the candidate, so among equals the first name in the
            // map's sorted order wins.
            for (const auto& [name, b] : r.backends)
                if (!best || b.priority > best->priority) best = &b;
        }
        if (!best || !best->factory) return nullptr;
        factory = best->factory;
    }
    // Outside the lock: a factory may connect to a sound server.
    return factory();
}

}  // namespace platform
