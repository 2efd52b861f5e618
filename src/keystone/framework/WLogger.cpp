/*
 * Turns formatted prints into narrow text and writes them to a dated file, the console or both.
 * The print calls that take a level filter by it, then meet the Real ones in RealPrintA2 or
 * RealPrintW2, which format into stack buffers and call PrintText. PrintText holds the lock while
 * it adds the time line and prefix, and ReallyPrintLine sends each piece to the outputs. OpenFile,
 * CloseFile, PrintText and ReallyPrintLine share the file state and expect that lock, so they must
 * not take it themselves.
 */
#include "keystone/framework/WLogger.h"

#include "keystone/baselib/WDirectory.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/PNLogGlobals.h"
#include "platform/Clock.h"

#include <cstring>
#include <ctime>
#include <cwchar>

namespace {

// Text and path buffers of a component log, terminator included.
constexpr size_t kTextBytes = 4096;
// Formats stop this far into the buffer, leaving room for a CR before the final LF.
constexpr size_t kFormatLimit = 4094;
constexpr size_t kPathBytes = 257;

int64_t wallSeconds() {
    int64_t us = platform::clock().wallUs();
    // Rounds down for times before 1970 as well: -1 microsecond gives second -1, where plain
    // division would give 0.
    return us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
}

// Narrow (ASCII) text of a wide text; a character outside ASCII ends it.
std::string narrowText(const wchar_t* text) {
    char buffer[kPathBytes] = {};
    WBASELIB::ConvertUnicodeToAnsi(text, buffer, int(kPathBytes - 1));
    return std::string(buffer, strnlen(buffer, kPathBytes - 1));
}

// The lines of one print end in CR LF; a text without a final LF continues the line.
void endWithCrLf(char* text) {
    size_t n = strlen(text);
    // The text grows by one character, so the new terminator lands at n + 1, still inside the 4096
    // bytes for the largest n let through, 4094.
    if (n >= 1 && n <= kFormatLimit && text[n - 1] == '\n') {
        text[n - 1] = '\r';
        text[n] = '\n';
        text[n + 1] = '\0';
    }
}

void reportOpenFailure(const std::string& path) {
    // Without a log manager and logger id the framework's own log cannot take the message, so it
    // goes to stderr.
    if (g_pn_log_mgr.load() && g_pn_logger_id.load())
        FW_PN_LOG(Plenova::LEVEL_TRACE, "Failed to fopen %s.\n", path.c_str());
    else
        fprintf(stderr, "Failed to fopen %s.\n", path.c_str());
}

}  // namespace

// Shared with the allocator's clean-up, so that it looks in the folder the logs are written to. A
// converted path is cut at 256 bytes.
std::string ComponentLogFolder(const std::wstring& logPath) {
    std::string folder;
    if (!logPath.empty()) {
        char buffer[kPathBytes] = {};
        WBASELIB::ConvertUnicodeToUtf8(logPath.c_str(), buffer, int(kPathBytes - 1));
        folder = std::string(buffer, strnlen(buffer, kPathBytes - 1)) + "/";
    } else {
        folder = WBASELIB::GetModulePath();
    }
    return folder + "log/";
}

WLogger::WLogger(WLogAllocator* allocator, const wchar_t* name, int level, int mode, signed char flag,
                 const std::wstring& logPath)
    : CFrameUnknown("WLogger", nullptr, nullptr),
      m_allocator(allocator),
      m_name(name ? name : L""),
      m_narrowName(narrowText(m_name.c_str())),
      m_prefix(m_narrowName + "  :  "),
      m_level(level),
      m_mode(mode),
      m_flag(flag),
      m_logPath(logPath) {
    // Opens the file at once when the mode asks for one, so a log that is never printed to still
    // has its file.
    SetMode(mode);
}

WLogger::~WLogger() {
    WBASELIB::WAutoLock guard(&m_lock);
    CloseFile();
}

HRESULT WLogger::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IWLog) return GetComponentInterface(static_cast<IWLog*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Reaching zero destroys nothing, and the answer is held at 0 should the count drop below it.
uint32_t WLogger::NonDelegatingRelease() {
    int32_t n = DecrementReference();
    return n > 0 ? uint32_t(n) : 0;
}

HRESULT WLogger::SetLevel(int level) {
    m_level.store(level);
    return S_OK;
}

HRESULT WLogger::SetMode(int mode) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_debugOut = (mode & kWLogModeDebug) != 0;
    m_fileOut = (mode & kWLogModeFile) != 0;
    m_consoleOut = (mode & kWLogModeConsole) != 0;
    // Setting the file mode again keeps a file that is already open, since OpenFile then returns
    // at once. After a failed open, this is the way to try the file again.
    if (m_fileOut)
        OpenFile();
    else
        CloseFile();
    return S_OK;
}

HRESULT WLogger::PrintA(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = PrintA2(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintW(int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = PrintW2(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintA2(int level, const char* format, va_list args) {
    // A higher number is less important: with the level at 3, a print at 3 passes and one at 4 is
    // dropped with E_FAIL.
    if (m_level.load() < level) return E_FAIL;
    return RealPrintA2(format, args);
}

HRESULT WLogger::PrintW2(int level, const wchar_t* format, va_list args) {
    if (m_level.load() < level) return E_FAIL;
    return RealPrintW2(format, args);
}

// The Real variants skip the level check, so their text is printed whatever the level is.
HRESULT WLogger::RealPrintA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = RealPrintA2(format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::RealPrintW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = RealPrintW2(format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::RealPrintA2(const char* format, va_list args) {
    if (!format) return E_POINTER;
    char text[kTextBytes];
    // An overlong text is cut to 4093 characters and loses its final LF with the rest, so the next
    // print continues on the same line. A format error leaves only the prefix to be printed.
    if (vsnprintf(text, kFormatLimit, format, args) < 0) text[0] = '\0';
    text[kFormatLimit] = '\0';
    endWithCrLf(text);
    PrintText(text);
    return S_OK;
}

HRESULT WLogger::RealPrintW2(const wchar_t* format, va_list args) {
    if (!format) return E_POINTER;
    wchar_t wide[kTextBytes];
    wide[0] = L'\0';
    // Unlike vsnprintf, this returns a negative value when the text does not fit, so the result
    // cannot tell a cut from an error and is not used.
    vswprintf(wide, kFormatLimit, format, args);
    wide[kFormatLimit - 1] = L'\0';  // a cut text is still terminated
    size_t n = wcslen(wide);
    // The wide text holds at most 4093 characters here, so index n + 1 stays inside the buffer.
    if (n >= 1 && wide[n - 1] == L'\n') {
        wide[n - 1] = L'\r';
        wide[n] = L'\n';
        wide[n + 1] = L'\0';
    }
    char text[kTextBytes];
    text[0] = '\0';
    // Text outside ASCII ends the narrow text; what came before it is kept.
    WBASELIB::ConvertUnicodeToAnsi(wide, text, int(kTextBytes - 1));
    text[kTextBytes - 1] = '\0';
    PrintText(text);
    return S_OK;
}

void WLogger::PrintText(const char* text) {
    WBASELIB::WAutoLock guard(&m_lock);
    const int64_t now = wallSeconds();
    if (now != m_lastTime) {
        // A last time of 0 marks the first print, which has no earlier day to compare with. The
        // day is local time, as in the folder name.
        if (m_lastTime != 0 && m_fileOut) {
            time_t before = time_t(m_lastTime), after = time_t(now);
            struct tm a {
            }, b{};
            localtime_r(&before, &a);
            localtime_r(&after, &b);
            if (a.tm_mday != b.tm_mday) {
                // Has to close first, because OpenFile does nothing while a file is open.
                CloseFile();
                OpenFile();
            }
        }
        m_lastTime = now;
        time_t t = time_t(now);
        char stamp[64] = {};
        ctime_r(&t, stamp);
        // ctime_r ends its 24 characters with an LF, which is cut here so that CR LF can follow.
        stamp[24] = '\0';
        ReallyPrintLine((std::string(stamp) + "\r\n").c_str());
    }
    ReallyPrintLine(m_prefix.c_str());
    ReallyPrintLine(text);
}

void WLogger::ReallyPrintLine(const char* piece) {
    const size_t n = strlen(piece);
    if (m_fileOut && m_file) {
        // Checked before writing, so a file can pass the limit by up to one piece, and a prefix
        // and its text can land in different files.
        if (m_written >= m_limit) {
            CloseFile();
            OpenFile();
        }
        // The reopening may have failed; the console output is then on, and this same piece goes
        // there.
        if (m_file) {
            m_written += uint32_t(fwrite(piece, 1, n, m_file));
            fflush(m_file);
        }
    }
    if (m_consoleOut) {
        fwrite(piece, 1, n, stdout);
        fflush(stdout);
    }
}

void WLogger::OpenFile() {
    if (m_file) return;
    std::string folder = ComponentLogFolder(m_logPath);
    WBASELIB::WCreateDirectoryEx(folder.c_str());
    time_t now = time_t(wallSeconds());
    struct tm local {};
    localtime_r(&now, &local);
    char part[64];
    // This is the name pattern that the allocator's clean-up looks for when it removes old
    // folders.
    snprintf(part, sizeof part, "%04d-%02d-%02d/", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    folder += part;
    WBASELIB::WCreateDirectoryEx(folder.c_str());
    snprintf(part, sizeof part, "-%02d-%02d-%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
    const std::string path = folder + m_narrowName + part;

    m_written = 0;
    m_fileOut = true;
    // Appends, so opening the same name twice within one second keeps what the first opening
    // wrote.
    m_file = fopen(path.c_str(), "a+");
    if (!m_file) {
        reportOpenFailure(path);
        // Stops further attempts, so a folder that cannot be written does not cost an open on each
        // piece.
        m_fileOut = false;
        m_debugOut = true;
        // The debug output has no destination here: the console keeps the lines.
        m_consoleOut = true;
    }
}

void WLogger::CloseFile() {
    if (m_file) {
        fflush(m_file);
        fclose(m_file);
        m_file = nullptr;
    }
    m_written = 0;
}
