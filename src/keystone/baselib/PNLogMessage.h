// One levelled-log line: header (identity, local time, level letter, thread id, source file
// and line), then text from printf-style formats, printable objects or stream operators.
// Deleting the message ends the line with one CR LF and hands it to the manager.
// A message belongs to the thread that created it.
#pragma once

#include "keystone/baselib/PNLog.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>

namespace Plenova {

// Writes into the first bytes of a line buffer; what does not fit is dropped and writing
// still reports success, so it never fails and never grows the buffer.
class LogStreamBuf : public std::streambuf {
public:
    LogStreamBuf(char* buffer, uint32_t* length, uint32_t limit);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    char* m_buffer;
    uint32_t* m_length;
    uint32_t m_limit;
};

class LogStream : public std::ostream {
public:
    explicit LogStream(LogStreamBuf* buffer);
};

// Writes an object's text to a log stream.
LogStream& operator<<(LogStream& stream, IPrintableObject& object);

class LogMessage : public ILogMessage {
public:
    static constexpr uint32_t kBufferSize = 4096;
    // Header and text together; CR LF and the terminator take the last bytes.
    static constexpr uint32_t kLineLimit = 4093;

    // `mgr` receives the line when the message is deleted (may be null: the line is dropped).
    LogMessage(ILogMgr* mgr, int64_t id, LogLevel level, const char* identity, const char* file,
               uint32_t line);
    ~LogMessage() override;
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    void Fill(const char* format, va_list args) override;
    void Fill(const wchar_t* format, va_list args) override;
    void Fill(IPrintableObject& object) override;
    LogStream& Stream() override;

    uint32_t HeaderLength() const { return m_headerLength; }

    // A statement makes and deletes one message: the thread keeps a freed one for its next.
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

private:
    // Writes the header, the bytes of "%s %d:%02d:%02d.%06d %c %5u %s %u] " with the identity,
    // local time, microseconds, level letter, thread id, file name and line.
    void Init(const char* identity, const char* file, uint32_t line);
    void Append(const char* text, uint32_t length);

    ILogMgr* m_mgr;
    int64_t m_id;
    LogLevel m_level;
    uint32_t m_length = 0;
    uint32_t m_headerLength = 0;
    // Made on the first Stream(): most statements only format.
    std::optional<LogStreamBuf> m_streamBuf;
    std::optional<LogStream> m_stream;
    char m_buffer[kBufferSize];
};

}  // namespace Plenova
