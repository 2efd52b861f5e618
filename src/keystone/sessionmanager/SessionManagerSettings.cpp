/*
 * Keeps one process-wide copy of the settings behind a mutex; set and get copy the whole struct,
 * so no caller sees a half-written mix.
 */
#include "keystone/sessionmanager/SessionManagerSettings.h"

#include <mutex>

namespace SESSIONMGR {

namespace {
std::mutex g_SettingsLock;
SessionManagerSettings g_Settings;
}  // namespace

void SetSessionManagerSettings(const SessionManagerSettings& settings) {
    std::lock_guard<std::mutex> guard(g_SettingsLock);
    g_Settings = settings;
}

SessionManagerSettings GetSessionManagerSettings() {
    std::lock_guard<std::mutex> guard(g_SettingsLock);
    return g_Settings;
}

}  // namespace SESSIONMGR
