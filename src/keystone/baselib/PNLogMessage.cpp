#include "keystone/baselib/PNLogMessage.h"

#include "keystone/baselib/PNPlatform.h"
#include "keystone/baselib/WStringConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace Plenova {

// ---- stream ----

LogStreamBuf::LogStreamBuf(char* buffer, uint32_t* length, uint32_t limit)
    : m_buffer(buffer), m_length(length), m_limit(limit) {}

LogStreamBuf::int_type LogStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (*m_length < m_limit) m_buffer[(*m_length)++] = traits_type::to_char_type(c);
    return c;
}

std::streamsize LogStreamBuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    uint32_t room = m_limit - std::min(*m_length, m_limit);
    uint32_t take = uint32_t(std::min<std::streamsize>(n, room));
    memcpy(m_buffer + *m_length, s, take);
    *m_length += take;
    return n;
}

LogStream::LogStream(LogStreamBuf* buffer) : std::ostream(buffer) {}

LogStream& operator<<(LogStream& stream, IPrintableObject& object) {
    const char* text = object.GetText();
    if (text) stream << text;
    return stream;
}

void FillLogMessage(ILogMessage** message, const char* format, ...) {
    if (!message || !*message) return;
    va_list args;
    va_start(args, format);
    (*message)->Fill(format, args);
    va_end(args);
}

// ---- message ----

LogMessage::LogMessage(ILogMgr* mgr, int64_t id, LogLevel level, const char* identity, const char* file,
                       uint32_t line)
    : m_mgr(mgr), m_id(id), m_level(level) {
    Init(identity, file, line);
}

void LogMessage::Init(const char* identity, const char* file, uint32_t line) {
    const CPInterface& cp = CP();
    // Whole microseconds first: truncating the fraction of a double loses one now and then.
    int64_t us = llround(cp.timeNow() * 1e6);
    int64_t seconds = us / 1000000;
    int64_t micros = us % 1000000;
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    time_t t = time_t(seconds);
    struct tm local {};
    cp.localTime(&t, &local);
    const uint32_t tid = uint32_t(cp.getTid());
    int n = snprintf(m_buffer, kLineLimit + 1, "%s %d:%02d:%02d.%06d %c %5u %s %u] ",
                     identity ? identity : "", local.tm_hour, local.tm_min, local.tm_sec, int(micros),
                     LogLevelName(m_level)[0], tid, cp.baseName(file ? file : ""), line);
    m_length = n < 0 ? 0 : std::min<uint32_t>(uint32_t(n), kLineLimit);
    m_headerLength = m_length;
}

LogMessage::~LogMessage() {
    uint32_t n = m_length;
    m_buffer[n] = '\0';
    if (n >= 1 && n <= kLineLimit) {
        if (m_buffer[n - 1] == '\n') --n;
        m_buffer[n] = '\r';
        m_buffer[n + 1] = '\n';
        m_buffer[n + 2] = '\0';
        n += 2;
    }
    if (m_mgr) m_mgr->WriteLog(m_id, m_buffer, n, m_level);
}

void LogMessage::Append(const char* text, uint32_t length) {
    uint32_t take = std::min(length, kLineLimit - std::min(m_length, kLineLimit));
    memcpy(m_buffer + m_length, text, take);
    m_length += take;
}

void LogMessage::Fill(const char* format, va_list args) {
    if (!format || m_length >= kLineLimit) return;
    // The limit counts the terminator, so the text ends one byte before the line limit.
    uint32_t room = kLineLimit - m_length;
    int n = CP().format(m_buffer + m_length, room, format, args);
    if (n < 0) {
        m_buffer[m_length] = '\0';
        return;
    }
    m_length += std::min<uint32_t>(uint32_t(n), room - 1);
}

void LogMessage::Fill(const wchar_t* format, va_list args) {
    if (!format || m_headerLength >= kLineLimit) return;
    uint32_t room = kLineLimit - m_headerLength;
    wchar_t wide[kLineLimit];
    wide[0] = L'\0';
    CP().wideFormat(wide, room, format, args);
    wide[room - 1] = L'\0';  // a cut text is still terminated
    if (!wide[0]) return;
    char utf8[kBufferSize];
    utf8[0] = '\0';
    int n = WBASELIB::ConvertUnicodeToUtf8(wide, utf8, int(sizeof utf8));
    // A conversion that ran out of room keeps what it converted.
    uint32_t length = n > 0 ? uint32_t(n) : uint32_t(strnlen(utf8, sizeof utf8));
    Append(utf8, uint32_t(strnlen(utf8, length)));
}

void LogMessage::Fill(IPrintableObject& object) {
    const char* text = object.GetText();
    if (text) Append(text, uint32_t(strlen(text)));
}

LogStream& LogMessage::Stream() {
    if (!m_stream) {
        m_streamBuf.emplace(m_buffer, &m_length, kLineLimit);
        m_stream.emplace(&*m_streamBuf);
        m_stream->fill('0');
    }
    return *m_stream;
}

}  // namespace Plenova
