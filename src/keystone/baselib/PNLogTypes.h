// Types shared by the whole levelled log: levels, writer modes, logger parameters and the
// writer interface. A logger copies its parameters into every writer it creates.
#pragma once

#include <cstdint>

namespace Plenova {

// A logger with level L writes the lines of levels L to 5; higher is more severe.
enum LogLevel : int32_t {
    LEVEL_INFO = 1,
    LEVEL_TRACE = 2,
    LEVEL_WARNING = 3,
    LEVEL_ERROR = 4,
    LEVEL_FATAL = 5,
};

// "INFO", "TRACE", "WARNING", "ERROR" or "FATAL"; "UNKNOWN" outside 1 to 5.
const char* LogLevelName(LogLevel level);

// Bit flags selecting a logger's writers; any combination is allowed.
enum LoggerMode : uint32_t {
    LOGGER_MODE_FILE = 1,
    LOGGER_MODE_CONSOLE = 2,
    LOGGER_MODE_DEBUG = 4,
};

// Console colours; the ANSI colour digit is the value itself.
enum LogColor : int32_t {
    LOG_COLOR_RED = 1,
    LOG_COLOR_GREEN = 2,
    LOG_COLOR_YELLOW = 3,
};

// Default of the one-byte key the file writer scrambles log files with. Tools that read the
// files undo it with the same key, so it stays fixed unless the settings give another.
constexpr uint8_t kDefaultLogScrambleKey = 0x5A;

struct LoggerParam {
    // Folder under which the file writer creates "log/"; empty means the module folder.
    // When set it ends with '/'.
    char folder[256] = {};
    // Logger name; file names start with it.
    char name[64] = {};
    // LoggerMode bits.
    uint32_t mode = LOGGER_MODE_FILE;
    // The file writer XORs every byte it writes with scrambleKey.
    bool scramble = false;
    uint8_t scrambleKey = kDefaultLogScrambleKey;
};

// Puts finished lines somewhere. Called only on its logger's thread, one whole line
// (ending in CR LF) at a time.
class ILogWriter {
public:
    virtual ~ILogWriter() = default;
    virtual void AppendLog(const char* text, uint32_t length, LogLevel level) = 0;
};

// An object that can print itself into a log line.
class IPrintableObject {
public:
    virtual ~IPrintableObject() = default;
    // The object's text, NUL-terminated; valid until the object changes.
    virtual const char* GetText() = 0;
};

}  // namespace Plenova
