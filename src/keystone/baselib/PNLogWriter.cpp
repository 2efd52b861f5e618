/*
 * Turns finished log lines into bytes in dated files or on standard error, and makes the writers
 * that do so. A line bound for a file passes a date check, which also opens the first file, then a
 * size check, and is scrambled if asked before it is written and counted. The neutral class
 * decides when to change files; the Linux class names, opens and closes them. A factory publishes
 * itself in a shared atomic pointer, through which loggers ask for one writer per mode bit.
 */
#include "keystone/baselib/PNLogWriter.h"

#include "keystone/baselib/PNPlatform.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace Plenova {

LogWriterFactory* g_log_writer_factory = nullptr;

std::atomic<LogWriterFactory*> LogWriterFactory::instance{nullptr};

namespace {
// Stops at `size` when the array holds no terminator, so a completely filled field is still read
// within its bounds.
std::string fixedText(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LEVEL_INFO:
            return "INFO";
        case LEVEL_TRACE:
            return "TRACE";
        case LEVEL_WARNING:
            return "WARNING";
        case LEVEL_ERROR:
            return "ERROR";
        case LEVEL_FATAL:
            return "FATAL";
    }
    return "UNKNOWN";
}

// ---- file writer, platform-neutral part ----

CPFileLogWriter::CPFileLogWriter(const LoggerParam& param) : m_param(param) {}

// The date check comes first because it opens the first file. Size is checked before the write, so
// a file can pass kMaxFileBytes by part of one line: at 10485759 bytes the next line still goes
// into it whole.
void CPFileLogWriter::AppendLog(const char* text, uint32_t length, LogLevel) {
    CheckFileTime();
    if (IsOpen()) CheckFileSize();
    if (!IsOpen()) {
        // The failure was reported when the open failed; the line still reaches the
        // console unless the logger already writes there.
        if (!(m_param.mode & LOGGER_MODE_CONSOLE)) {
            fwrite(text, 1, length, stderr);
            fflush(stderr);
        }
        return;
    }
    if (m_param.scramble) {
        char buffer[4096];
        // A logger's line has at most 4095 bytes, so this bound cuts nothing from it. XOR with the
        // same byte undoes itself: with key 0x5A, 'A' (0x41) is stored as 0x1B.
        uint32_t n = std::min<uint32_t>(length, sizeof buffer);
        for (uint32_t i = 0; i < n; ++i) buffer[i] = char(uint8_t(text[i]) ^ m_param.scrambleKey);
        m_written += WriteFile(buffer, n);
    } else {
        m_written += WriteFile(text, length);
    }
}

void CPFileLogWriter::CheckFileSize() {
    if (m_written >= kMaxFileBytes) {
        // OpenFile keeps a file that is already open, so the old one has to be closed first.
        CloseFile();
        OpenFile();
    }
}

void CPFileLogWriter::CheckFileTime() {
    int64_t seconds = int64_t(CP().timeNow());
    if (seconds == m_lastCheckSeconds) return;
    time_t t = time_t(seconds);
    struct tm local {};
    CP().localTime(&t, &local);
    // 5 March 2024 gives 124 * 10000 + 2 * 100 + 5 = 1240205. Days start at 1, so the initial key
    // 0 differs and the first line opens a file.
    int32_t key = local.tm_year * 10000 + local.tm_mon * 100 + local.tm_mday;
    if (key != m_dateKey) {
        CloseFile();
        OpenFile();
    }
    // Both marks move only with a file open: after a failed open at a date change the key still
    // differs, so the next line tries again.
    if (IsOpen()) {
        m_dateKey = key;
        m_lastCheckSeconds = seconds;
    }
}

// ---- file writer, Linux part ----

LinuxFileLogWriter::LinuxFileLogWriter(const LoggerParam& param) : CPFileLogWriter(param) {}

// The base destructor could not do this, as the overrides of this class are gone by then.
LinuxFileLogWriter::~LinuxFileLogWriter() {
    CloseFile();
}

bool LinuxFileLogWriter::OpenFile() {
    if (m_file) return true;
    std::string folder =
        m_param.folder[0] ? fixedText(m_param.folder, sizeof m_param.folder) : CP().modulePath();
    if (folder.back() != '/') folder += '/';
    folder += "log/";
    platform::makeDirs(folder);

    time_t now = time_t(int64_t(CP().timeNow()));
    struct tm local {};
    CP().localTime(&now, &local);
    char part[64];
    snprintf(part, sizeof part, "%04d-%02d-%02d/", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    folder += part;
    platform::makeDirs(folder);

    char host[257] = {};
    // The last byte stays 0, so a host name cut short is still terminated.
    gethostname(host, sizeof host - 1);
    snprintf(part, sizeof part, "-%02d-%02d-%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
    std::string path = folder + fixedText(m_param.name, sizeof m_param.name) + "-" + host + part;

    // Append mode keeps the earlier content when two opens fall in the same second and get the
    // same name.
    m_file = fopen(path.c_str(), "a+");
    if (!m_file) {
        if (!m_failureReported) {
            printf("Open file %s failed\n", path.c_str());
            fflush(stdout);
            m_failureReported = true;
        }
        return false;
    }
    m_failureReported = false;
    m_path = path;
    m_written = 0;
    return true;
}

void LinuxFileLogWriter::CloseFile() {
    if (!m_file) return;
    fflush(m_file);
    fclose(m_file);
    m_file = nullptr;
    m_path.clear();
    m_written = 0;
}

uint32_t LinuxFileLogWriter::WriteFile(const char* data, uint32_t length) {
    if (!m_file) return 0;
    size_t n = fwrite(data, 1, length, m_file);
    // Hands the line to the system before the logger releases a thread waiting on an ERROR or
    // FATAL line.
    fflush(m_file);
    return uint32_t(n);
}

// ---- console ----

void LinuxConsoleLogWriter::AppendLog(const char* text, uint32_t length, LogLevel level) {
    const char* colour = nullptr;
    if (level == LEVEL_WARNING)
        colour = GetAnsiColorCode(LOG_COLOR_YELLOW);
    else if (level == LEVEL_ERROR || level == LEVEL_FATAL)
        colour = GetAnsiColorCode(LOG_COLOR_RED);
    // The digit completes the foreground code: "1" for red makes ESC[0;31m.
    if (colour) fprintf(stderr, "\33[0;3%sm", colour);
    fwrite(text, 1, length, stderr);
    if (colour) fwrite("\33[m", 1, 3, stderr);
    fflush(stderr);
}

const char* LinuxConsoleLogWriter::GetAnsiColorCode(LogColor color) {
    switch (color) {
        case LOG_COLOR_RED:
            return "1";
        case LOG_COLOR_GREEN:
            return "2";
        case LOG_COLOR_YELLOW:
            return "3";
    }
    return "";
}

// ---- factory ----

LogWriterFactory::LogWriterFactory() {
    LogWriterFactory* none = nullptr;
    instance.compare_exchange_strong(none, this);
}

LogWriterFactory::~LogWriterFactory() {
    LogWriterFactory* self = this;
    // Clears the pointer only if it names this factory, so destroying another one changes nothing.
    instance.compare_exchange_strong(self, nullptr);
}

// The base creates no writers; a logger skips a null one, so a derived factory overrides just the
// modes it offers.
ILogWriter* LogWriterFactory::CreateFileLogWriter(const LoggerParam&) {
    return nullptr;
}
ILogWriter* LogWriterFactory::CreateConsoleLogWriter(const LoggerParam&) {
    return nullptr;
}
ILogWriter* LogWriterFactory::CreateDebugeLogWriter(const LoggerParam&) {
    return nullptr;
}

// Takes a single bit: a combination such as 3 matches no case and gives null.
ILogWriter* LogWriterFactory::CreateLogWriter(uint32_t mode, const LoggerParam& param) {
    switch (mode) {
        case LOGGER_MODE_FILE:
            return CreateFileLogWriter(param);
        case LOGGER_MODE_CONSOLE:
            return CreateConsoleLogWriter(param);
        case LOGGER_MODE_DEBUG:
            return CreateDebugeLogWriter(param);
    }
    return nullptr;
}

LogWriterFactory* LogWriterFactory::GetInstance() {
    return instance.load(std::memory_order_acquire);
}

ILogWriter* LinuxLogWriterFactory::CreateFileLogWriter(const LoggerParam& param) {
    return new LinuxFileLogWriter(param);
}
ILogWriter* LinuxLogWriterFactory::CreateConsoleLogWriter(const LoggerParam&) {
    return new LinuxConsoleLogWriter();
}
ILogWriter* LinuxLogWriterFactory::CreateDebugeLogWriter(const LoggerParam& param) {
    return new LinuxDebugLogWriter(param);
}

}  // namespace Plenova
