/*
 * Takes each XDG base folder from its environment variable, else from a default below homeDir(),
 * with an override in front for the configuration folder only.
 */
#include "platform/XdgDirs.h"

#include <cstdlib>
#include <mutex>

#include "platform/Paths.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_configOverride;

std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string fromEnvironment(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    // Testing the first character rules out an empty value as well as a relative one. With the
    // home folder "/home/a", a data variable of "share" is passed over and gives
    // "/home/a/.local/share".
    if (value && value[0] == '/') return withoutTrailingSlash(value);
    return joinPath(homeDir(), underHome);
}

}  // namespace

std::string configHomeDir() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_configOverride.empty()) return g_configOverride;
    }
    return fromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string dataHomeDir() {
    return fromEnvironment("XDG_DATA_HOME", ".local/share");
}

std::string stateHomeDir() {
    return fromEnvironment("XDG_STATE_HOME", ".local/state");
}

void setConfigHomeOverride(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_configOverride = dir.empty() ? dir : withoutTrailingSlash(dir);
}

}  // namespace platform
