/*
 * Carries unsigned 32-bit wire lengths over to streams that take int lengths, by working in parts
 * of at most INT_MAX, and builds the cut-text body on top of that.
 */
#include "appshare/rfb/connection/streamUtil.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace rfb {

void skipBytes(rdr::InStream* is, rdr::U32 length) {
    while (length > 0) {
        const rdr::U32 part = std::min<rdr::U32>(length, INT_MAX);
        is->skip(int(part));
        length -= part;
    }
}

void readBytesExact(rdr::InStream* is, void* data, rdr::U32 length) {
    rdr::U8* out = static_cast<rdr::U8*>(data);
    while (length > 0) {
        // Takes what is available, at least one byte, and loops for the rest: 10 bytes arriving as
        // 4 and 6 need two turns.
        const int n = is->check(1, int(std::min<rdr::U32>(length, INT_MAX)));
        if (n <= 0) throw rdr::EndOfStream();
        std::memcpy(out, is->getptr(), size_t(n));
        is->setptr(is->getptr() + n);
        out += n;
        length -= rdr::U32(n);
    }
}

rdr::U32 bytesAvailable(rdr::InStream* is, rdr::U32 limit) {
    if (limit == 0) return 0;
    const int n = is->check(1, int(std::min<rdr::U32>(limit, INT_MAX)), false);
    return n > 0 ? rdr::U32(n) : 0;
}

std::unique_ptr<char[]> readCutText(rdr::InStream* is, rdr::U32 maxLength, rdr::U32* length) {
    is->skip(3);
    const rdr::U32 len = is->readU32();
    if (len > maxLength) {
        std::fprintf(stderr, "cut text too long (%d bytes) - ignoring\n", int(len));
        // The oversized text is still consumed, so the stream stands at the next message.
        // `*length` is left untouched on this path.
        skipBytes(is, len);
        return nullptr;
    }
    // The extra byte holds the terminator, so an empty text still gives a valid string rather than
    // null.
    std::unique_ptr<char[]> text(new char[size_t(len) + 1]);
    readBytesExact(is, text.get(), len);
    text[len] = 0;
    *length = len;
    return text;
}

void writeCutText(rdr::OutStream* os, const char* text, int length) {
    os->pad(3);
    os->writeU32(rdr::U32(length));
    os->writeBytes(text, length);
}

}  // namespace rfb
