/*
 * Supplies the Linux functions behind the platform table and keeps the pointer to the table in
 * use. CP() loads that pointer on each call and falls back to the Linux table while it is null.
 * Initialisation installs the table and then makes the writer factory, whose constructor registers
 * it for loggers; the reverse step deletes the factory before it removes the table.
 */
#include "keystone/baselib/PNPlatform.h"

#include "keystone/baselib/PNLogWriter.h"
#include "keystone/baselib/WDirectory.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Plenova {

namespace {
std::atomic<const CPInterface*> g_cp_interface{nullptr};

int formatNarrow(char* out, size_t size, const char* format, va_list args) {
    return vsnprintf(out, size, format, args);
}

// Unlike vsnprintf, vswprintf returns a negative value when the text does not fit, not the length
// needed.
int formatWide(wchar_t* out, size_t size, const wchar_t* format, va_list args) {
    return vswprintf(out, size, format, args);
}
}  // namespace

double CP_TimeNow() {
    // A double near 1.7e9 has steps of about 0.00000024, so whole microseconds survive the
    // conversion.
    return double(platform::clock().wallUs()) / 1e6;
}

const char* LinuxBaseName(const char* path) {
    if (!path) return "";
    // The result points into `path` and lives only as long; "a/b.cpp" gives "b.cpp" and "a/" an
    // empty string.
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

uint64_t LinuxGetTID() {
    // This is the pthread handle, not the kernel's thread number, and it can be reused after a
    // thread has ended.
    return uint64_t(pthread_self());
}

std::string LinuxGetModulePath() {
    // The levelled log's folder "log/" goes under it.
    std::string dir = platform::programFolders().state;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

bool LinuxTerminalSupportsColor() {
    const char* term = getenv("TERM");
    if (!term || !*term) return false;
    static const char* const kTerms[] = {"xterm",  "xterm-color", "xterm-256color",
                                         "screen", "linux",       "cygwin"};
    // Names must match whole, so a TERM outside the list, such as "xterm-kitty", counts as
    // colourless.
    for (const char* t : kTerms)
        if (strcmp(term, t) == 0) return true;
    return false;
}

void LinuxGetDirsUnderDir(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a folder is left out. The plain
        // concatenation relies on the trailing '/' of `folder`.
        if (lstat((folder + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            names.emplace_back(e->d_name);
    }
    closedir(dir);
}

void LinuxRemoveDir(const char* path) {
    if (!path || !*path) return;
    WBASELIB::WRemoveDirectoryEx(path);
}

void LinuxSleep(uint32_t ms) {
    usleep(useconds_t(ms) * 1000);
}

// The entries are positional and must keep the order of the fields in CPInterface.
const CPInterface g_linux_interface = {
    CP_TimeNow,           localtime_r,    LinuxBaseName,      LinuxGetTID,
    formatNarrow,         formatWide,     LinuxGetModulePath, LinuxTerminalSupportsColor,
    LinuxGetDirsUnderDir, LinuxRemoveDir, LinuxSleep,
};

const CPInterface& CP() {
    const CPInterface* t = g_cp_interface.load(std::memory_order_acquire);
    return t ? *t : g_linux_interface;
}

void SetCrossPlatformInterface(const CPInterface* table) {
    g_cp_interface.store(table, std::memory_order_release);
}

void InitCrossPlatformInterface() {
    SetCrossPlatformInterface(&g_linux_interface);
    if (!g_log_writer_factory) g_log_writer_factory = new LinuxLogWriterFactory();
}

void UninitCrossPlatformInterface() {
    delete g_log_writer_factory;
    g_log_writer_factory = nullptr;
    SetCrossPlatformInterface(nullptr);
}

}  // namespace Plenova
