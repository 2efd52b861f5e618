/*
 * Finds the home, program and runtime folders and offers helpers to join paths, make folders and
 * measure files. The three lookups check their override first, then ask the system afresh on each
 * call, so nothing found is cached. Overrides are stored with trailing slashes already stripped,
 * so lookups return them as they are. documentsDir() builds on homeDir(), and runtimeDir() falls
 * back to it.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::mutex g_mutex;
std::string g_homeOverride;
std::string g_exeOverride;
std::string g_runtimeOverride;

// Keeps a lone "/" so that the root never becomes an empty path: "/home/a//" gives "/home/a", "//"
// gives "/".
std::string stripSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}
}  // namespace

std::string homeDir() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_homeOverride.empty()) return g_homeOverride;
    }
    if (const char* h = std::getenv("HOME"); h && *h) return stripSlash(h);
    passwd pw{};
    passwd* res = nullptr;
    // The strings in `pw` point into this buffer, so the result is copied into a std::string
    // before returning.
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return stripSlash(res->pw_dir);
    return "/tmp";
}

std::string documentsDir() { return homeDir() + "/Documents/"; }

std::string executableDir() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_exeOverride.empty()) return g_exeOverride;
    }
    char buf[PATH_MAX];
    // readlink() adds no terminating zero; the text is built from the returned length instead.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

std::string runtimeDir() {
    {
        // The lock must end with this block: homeDir() below takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_runtimeOverride.empty()) return g_runtimeOverride;
    }
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return stripSlash(r);
    // A shared folder: use it only when it is a real folder of this user's.
    const std::string dir = "/tmp/runtime-" + std::to_string(getuid());
    // The result is ignored because the folder may already exist; the check below decides.
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    // lstat() does not follow links, so a symbolic link of this name is refused even when it leads
    // to a folder.
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
        if ((st.st_mode & 0777) != 0700) chmod(dir.c_str(), 0700);
        return dir;
    }
    return homeDir();
}

void setHomeDirOverride(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_homeOverride = dir.empty() ? dir : stripSlash(dir);
}

void setExecutableDirOverride(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exeOverride = dir.empty() ? dir : stripSlash(dir);
}

void setRuntimeDirOverride(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_runtimeOverride = dir.empty() ? dir : stripSlash(dir);
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool as = a.back() == '/', bs = b.front() == '/';
    if (as && bs) return a + b.substr(1);
    if (as || bs) return a + b;
    return a + "/" + b;
}

bool makeDirs(const std::string& dir, unsigned mode) {
    if (dir.empty()) return false;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Parents are made first, by recursion: "/a/b/" is stripped to "/a/b", whose last slash is at
    // 2, so "/a" is next. A slash at 0 ends it, as the root needs no making.
    auto slash = stripSlash(dir).rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash), mode)) return false;
    // Another process may create the folder after the stat() above, so EEXIST is accepted,
    // provided that what exists is a folder.
    if (mkdir(dir.c_str(), mode_t(mode)) == 0 || errno == EEXIST)
        return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

int64_t getFileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

}  // namespace platform
