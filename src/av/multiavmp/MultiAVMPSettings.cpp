/*
 * Keeps one process-wide copy of the transport settings; the setter replaces it and the getter
 * copies it whole under one lock.
 */
#include "av/multiavmp/MultiAVMPSettings.h"

#include <mutex>

namespace WMultiAVMP {

namespace {
std::mutex g_settingsLock;
MultiAVMPSettings g_settings;
}  // namespace

void SetMultiAVMPSettings(const MultiAVMPSettings& settings) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settings = settings;
}

MultiAVMPSettings GetMultiAVMPSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_settings;
}

}  // namespace WMultiAVMP
