/*
 * Holds one process-wide settings object behind a mutex and copies it whole in both directions, so
 * a reader gets no mix of two updates.
 */
#include "file/filemp/FileMPSettings.h"

#include <mutex>

namespace {

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}

FileMPSettings& current() {
    static FileMPSettings settings;
    return settings;
}

}  // namespace

void SetFileMPSettings(const FileMPSettings& settings) {
    std::lock_guard<std::mutex> guard(settingsLock());
    current() = settings;
}

FileMPSettings GetFileMPSettings() {
    std::lock_guard<std::mutex> guard(settingsLock());
    return current();
}
