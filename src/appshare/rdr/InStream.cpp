/*
 * Moves runs of any length in pieces, taking what check reports as available and letting it refill
 * the buffer between rounds.
 */
#include "appshare/rdr/InStream.h"

#include "appshare/rdr/Exception.h"

#include <cstring>
#include <memory>

namespace rdr {

U32 InStream::maxStringLength = 65535;

void InStream::skip(int bytes) {
    while (bytes > 0) {
        const int n = check(1, bytes);
        if (n <= 0) return;
        ptr += n;
        bytes -= n;
    }
}

void InStream::readBytes(void* data, int length) {
    U8* out = static_cast<U8*>(data);
    while (length > 0) {
        const int n = check(1, length);
        if (n <= 0) return;
        std::memcpy(out, ptr, size_t(n));
        ptr += n;
        out += n;
        length -= n;
    }
}

char* InStream::readString() {
    const U32 len = readU32();
    // At the default limit this also keeps the length within int for the readBytes call.
    if (len > maxStringLength) throw Exception("InStream max string length exceeded");
    // Zero-filled, so that a stream that ends early leaves zeros, not old heap bytes.
    std::unique_ptr<char[]> str(new char[size_t(len) + 1]());
    // If this throws, str frees the array; the caller owns it only after release.
    readBytes(str.get(), int(len));
    str[len] = 0;
    return str.release();
}

}  // namespace rdr
