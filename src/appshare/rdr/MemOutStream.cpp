/*
 * Keeps all output in one contiguous array, which overrun replaces with a larger one when a write
 * does not fit.
 */
#include "appshare/rdr/MemOutStream.h"

#include <algorithm>
#include <cstring>

namespace rdr {

MemOutStream::MemOutStream(int len) {
    const size_t capacity = len > 0 ? size_t(len) : 1;
    start = ptr = new U8[capacity];
    end = start + capacity;
}

MemOutStream::~MemOutStream() {
    delete[] start;
}

void MemOutStream::writeBytes(const void* data, int length) {
    if (length <= 0) return;
    check(length);
    std::memcpy(ptr, data, size_t(length));
    ptr += length;
}

int MemOutStream::overrun(int itemSize, int nItems) {
    const size_t used = size_t(ptr - start);
    // With 1000 of 1024 bytes used, a request for 100 gives 2048, and one for 3000 gives 4000.
    const size_t capacity = std::max(size_t(end - start) * 2, used + size_t(itemSize) * size_t(nItems));
    U8* grown = new U8[capacity];
    std::memcpy(grown, start, used);
    // Pointers taken earlier from getptr or data are invalid from here on.
    delete[] start;
    start = grown;
    ptr = start + used;
    end = start + capacity;
    return nItems;
}

}  // namespace rdr
