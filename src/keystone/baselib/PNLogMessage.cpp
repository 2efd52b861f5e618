/*
 * Builds one log line in a fixed buffer and hands it over when the message is deleted. The
 * constructor writes the header, taking clock, thread id and file name from a per-thread cache;
 * the Fill overloads and the stream then add text behind it, sharing one buffer and one length.
 * Text past the line limit is cut, and the destructor ends the line and calls WriteLog. A deleted
 * message's memory is kept for the thread's next one.
 */
#include "keystone/baselib/PNLogMessage.h"

#include "keystone/baselib/PNPlatform.h"
#include "keystone/baselib/WStringConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace Plenova {

namespace {

// What the headers of one thread's lines share: the local time of the current second (one
// conversion per local hour), the thread id and the last source file's name, each kept as
// text until it changes. Keyed by the table's functions, so a test's table is honoured.
struct HeaderCache {
    decltype(CPInterface::localTime) convert = nullptr;
    int64_t hourStart = 0;  // the first second of the cached local hour
    struct tm hour {};
    int64_t second = 0;
    bool secondValid = false;
    char clock[24];  // " H:MM:SS." of `second`
    uint32_t clockLength = 0;
    uint64_t tid = 0;
    bool tidValid = false;
    char tidText[16];  // "%5u "
    uint32_t tidLength = 0;
    const char* file = nullptr;
    decltype(CPInterface::baseName) baseName = nullptr;
    const char* base = "";
    size_t baseLength = 0;
};
thread_local HeaderCache t_header;

// Collects the digits lowest first, pads, then copies them in reverse: 7 with width 2 and '0'
// gives "07". Ten places hold any 32-bit value, and a number longer than `width` is written whole.
// Returns the new end and writes no terminator.
char* putDigits(char* p, uint32_t v, int width, char fill) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = n; i < width; ++i) *p++ = fill;
    while (n) *p++ = digits[--n];
    return p;
}

// Local calendar time of whole seconds, through the table's conversion. Within one local
// hour only the minutes and seconds move.
bool localTimeOf(HeaderCache& c, const CPInterface& cp, int64_t seconds, struct tm& out) {
    if (c.convert == cp.localTime && seconds >= c.hourStart && seconds - c.hourStart < 3600) {
        const int64_t into = seconds - c.hourStart;
        out = c.hour;
        out.tm_min = int(into / 60);
        out.tm_sec = int(into % 60);
        return true;
    }
    time_t t = time_t(seconds);
    out = tm{};
    cp.localTime(&t, &out);
    // A leap second or an odd conversion is not cached.
    if (out.tm_sec > 59 || out.tm_min > 59 || out.tm_min < 0 || out.tm_sec < 0 || out.tm_hour < 0) {
        c.convert = nullptr;
        return false;
    }
    c.convert = cp.localTime;
    // At 34 minutes 56 seconds past the hour this goes back 2096 seconds; a line ten seconds later
    // is then 2106 seconds into the hour and gets 35:06 without a conversion.
    c.hourStart = seconds - out.tm_min * 60 - out.tm_sec;
    c.hour = out;
    return true;
}

// A freed message kept for the thread's next statement.
struct SpareMessage {
    void* block = nullptr;
    ~SpareMessage() { std::free(block); }
};
thread_local SpareMessage t_spare;

}  // namespace

void* LogMessage::operator new(size_t size) {
    SpareMessage& spare = t_spare;
    // Each block is allocated with at least sizeof(LogMessage) bytes, so the spare fits any
    // request up to that size; a larger derived object goes to malloc.
    if (spare.block && size <= sizeof(LogMessage)) {
        void* p = spare.block;
        spare.block = nullptr;
        return p;
    }
    void* p = std::malloc(std::max(size, sizeof(LogMessage)));
    if (!p) throw std::bad_alloc();
    return p;
}

void LogMessage::operator delete(void* p) noexcept {
    if (!p) return;
    SpareMessage& spare = t_spare;
    if (!spare.block) {
        spare.block = p;
        return;
    }
    std::free(p);
}

// ---- stream ----

LogStreamBuf::LogStreamBuf(char* buffer, uint32_t* length, uint32_t limit)
    : m_buffer(buffer), m_length(length), m_limit(limit) {}

// No put area is set up, so single characters written to the stream arrive here. A full line drops
// the character but still returns it, since eof would put the stream in a bad state.
LogStreamBuf::int_type LogStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (*m_length < m_limit) m_buffer[(*m_length)++] = traits_type::to_char_type(c);
    return c;
}

std::streamsize LogStreamBuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    // The inner min keeps the unsigned subtraction from wrapping.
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
    // Before the epoch the remainder is negative: -250000 microseconds become second -1 and
    // 750000.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    HeaderCache& c = t_header;
    // After a conversion that localTimeOf refused to cache, `secondValid` is false and the next
    // line converts again.
    if (!c.secondValid || c.second != seconds || c.convert != cp.localTime) {
        struct tm local {};
        c.secondValid = localTimeOf(c, cp, seconds, local);
        c.second = seconds;
        char* p = c.clock;
        *p++ = ' ';
        if (local.tm_hour < 0 || local.tm_hour > 99) {
            c.secondValid = false;
            p += snprintf(p, sizeof c.clock - 1, "%d:%02d:%02d.", local.tm_hour, local.tm_min, local.tm_sec);
        } else {
            p = putDigits(p, uint32_t(local.tm_hour), 1, '0');
            *p++ = ':';
            p = putDigits(p, uint32_t(local.tm_min), 2, '0');
            *p++ = ':';
            p = putDigits(p, uint32_t(local.tm_sec), 2, '0');
            *p++ = '.';
        }
        *p = '\0';
        c.clockLength = uint32_t(p - c.clock);
    }
    const uint64_t tid = cp.getTid();
    if (!c.tidValid || c.tid != tid) {
        // Pads to five places: 4711 becomes " 4711 ". The id is cut to 32 bits, so ten digits, the
        // space and the terminator fit the 16 bytes.
        char* p = putDigits(c.tidText, uint32_t(tid), 5, ' ');
        *p++ = ' ';
        *p = '\0';
        c.tidLength = uint32_t(p - c.tidText);
        c.tid = tid;
        c.tidValid = true;
    }
    // Names are compared by address, which suits the __FILE__ literals of PN_LOG. Only a pointer
    // to the base name is kept, so it must stay valid while the thread logs from that file.
    if (c.file != file || c.baseName != cp.baseName || !file) {
        c.base = cp.baseName(file ? file : "");
        c.baseLength = strlen(c.base);
        c.file = file;
        c.baseName = cp.baseName;
    }
    const size_t identityLength = identity ? strlen(identity) : 0;
    // Identity and name as long as they come, the numbers and separators within 64 bytes.
    if (identityLength + c.baseLength + 64 > kLineLimit) {
        // snprintf returns the length it wanted, so the min below counts a cut header as 4093
        // bytes; later text then finds no room.
        int n = snprintf(m_buffer, kLineLimit + 1, "%s%s%06d %c %s%s %u] ", identity ? identity : "", c.clock,
                         int(micros), LogLevelName(m_level)[0], c.tidText, c.base, line);
        m_length = n < 0 ? 0 : std::min<uint32_t>(uint32_t(n), kLineLimit);
        m_headerLength = m_length;
        return;
    }
    char* p = m_buffer;
    if (identityLength) memcpy(p, identity, identityLength);
    p += identityLength;
    memcpy(p, c.clock, c.clockLength);
    p += c.clockLength;
    p = putDigits(p, uint32_t(micros), 6, '0');
    *p++ = ' ';
    *p++ = LogLevelName(m_level)[0];
    *p++ = ' ';
    memcpy(p, c.tidText, c.tidLength);
    p += c.tidLength;
    memcpy(p, c.base, c.baseLength);
    p += c.baseLength;
    *p++ = ' ';
    p = putDigits(p, line, 1, '0');
    *p++ = ']';
    *p++ = ' ';
    *p = '\0';
    m_length = uint32_t(p - m_buffer);
    m_headerLength = m_length;
}

// One trailing newline is replaced, so 20 bytes ending in a newline are passed on as 21. A full
// line of 4093 puts CR, LF and the terminator at 4093, 4094 and 4095, the last bytes of the
// buffer. The length given to WriteLog leaves out the terminator.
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
        // Puts the terminator back, so a failed format adds nothing to the line.
        m_buffer[m_length] = '\0';
        return;
    }
    // With 10 bytes of room and a result of 50, 9 are counted, as the tenth holds the terminator.
    m_length += std::min<uint32_t>(uint32_t(n), room - 1);
}

void LogMessage::Fill(const wchar_t* format, va_list args) {
    if (!format || m_headerLength >= kLineLimit) return;
    // Reckoned from the header alone, not from text added since; Append makes the final cut
    // against the current length.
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
    // The inner strnlen drops a terminator that the converter may have counted.
    Append(utf8, uint32_t(strnlen(utf8, length)));
}

void LogMessage::Fill(IPrintableObject& object) {
    const char* text = object.GetText();
    if (text) Append(text, uint32_t(strlen(text)));
}

// The stream advances the same length as Fill, so both can be mixed on one line. The buffer object
// is made first because the stream holds a pointer to it. With '0' as the fill character, a width
// of 4 prints 42 as 0042.
LogStream& LogMessage::Stream() {
    if (!m_stream) {
        m_streamBuf.emplace(m_buffer, &m_length, kLineLimit);
        m_stream.emplace(&*m_streamBuf);
        m_stream->fill('0');
    }
    return *m_stream;
}

}  // namespace Plenova
