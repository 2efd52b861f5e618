// The table of platform functions through which all levelled-log code reads the time, the
// thread id, the module folder and the file system. Tests install a table of their own to fix
// the time or the thread id; every other caller uses the Linux table.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

namespace Plenova {

struct CPInterface {
    // Seconds since 1970 with microsecond resolution.
    double (*timeNow)();
    // Converts seconds to local calendar time.
    struct tm* (*localTime)(const time_t* seconds, struct tm* out);
    // The part of a path after its last '/', or the whole path.
    const char* (*baseName)(const char* path);
    // The calling thread's handle.
    uint64_t (*getTid)();
    int (*format)(char* out, size_t size, const char* format, va_list args);
    int (*wideFormat)(wchar_t* out, size_t size, const wchar_t* format, va_list args);
    // The folder of the running executable, with a trailing '/'.
    std::string (*modulePath)();
    bool (*terminalSupportsColor)();
    // Names of the sub-folders of `folder` (which ends with '/'), "." and ".." excluded.
    void (*getDirsUnderDir)(const std::string& folder, std::vector<std::string>& names);
    // Deletes `path` with everything below it; errors are ignored.
    void (*removeDir)(const char* path);
    void (*sleepMs)(uint32_t ms);
};

double CP_TimeNow();
const char* LinuxBaseName(const char* path);
uint64_t LinuxGetTID();
std::string LinuxGetModulePath();
bool LinuxTerminalSupportsColor();
void LinuxGetDirsUnderDir(const std::string& folder, std::vector<std::string>& names);
void LinuxRemoveDir(const char* path);
void LinuxSleep(uint32_t ms);

extern const CPInterface g_linux_interface;

// The table in use: the one installed by InitCrossPlatformInterface (or a test), and the
// Linux table while none is installed, so a stray statement never meets a null table.
const CPInterface& CP();

// Installs `table` (borrowed; null uninstalls). Used by InitCrossPlatformInterface and tests.
void SetCrossPlatformInterface(const CPInterface* table);

// Installs the Linux table and, when none exists, the Linux writer factory.
void InitCrossPlatformInterface();
// Deletes the writer factory and uninstalls the table.
void UninitCrossPlatformInterface();

}  // namespace Plenova
