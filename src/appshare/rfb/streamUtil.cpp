/*
 * Skips, copies or counts bytes for unsigned 32-bit lengths, cutting each request to what the
 * stream's int arguments can hold.
 */
#include "appshare/rfb/streamUtil.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace rfb {

void skipBytes(rdr::InStream* is, rdr::U32 length) {
    while (length > 0) {
        // A length of 3000000000 is skipped as 2147483647 bytes and then 852516353.
        const rdr::U32 part = std::min<rdr::U32>(length, INT_MAX);
        is->skip(int(part));
        length -= part;
    }
}

void readBytesExact(rdr::InStream* is, void* data, rdr::U32 length) {
    rdr::U8* out = static_cast<rdr::U8*>(data);
    while (length > 0) {
        // Fewer bytes than asked may be offered; those are copied and the loop asks for the rest.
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

}  // namespace rfb
