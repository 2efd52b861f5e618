// The abstract buffered input stream of the RFB code: big-endian integer reads inline over a
// buffer, one virtual hook (`overrun`) that refills it. Every transport or transform is a small
// subclass; a stream that reads from another one never owns it.
//
// "Have I got n bytes?" is `check(n, 1, false)`: it answers 0 until the bytes are there on a
// stream that may not wait. No read ever goes past `end`: every primitive checks first.
#pragma once

#include "appshare/rdr/types.h"

#include <cassert>
#include <cstddef>
#include <cstring>

namespace rdr {

class InStream {
public:
    virtual ~InStream() = default;

    // How many whole items of `itemSize` bytes can be read at the current position, at most
    // `nItems`; calls `overrun` when not even one is buffered. 0 only when `wait` is false and
    // nothing could be had without waiting.
    int check(int itemSize, int nItems = 1, bool wait = true) {
        const size_t avail = size_t(end - ptr);
        if (avail < size_t(itemSize)) return overrun(itemSize, nItems, wait);
        return wholeItems(avail, itemSize, nItems);
    }

    U8 readU8() {
        check(1);
        return *ptr++;
    }
    U16 readU16() {
        check(2);
        const U16 v = U16(ptr[0] << 8 | ptr[1]);
        ptr += 2;
        return v;
    }
    U32 readU32() {
        check(4);
        const U32 v = U32(ptr[0]) << 24 | U32(ptr[1]) << 16 | U32(ptr[2]) << 8 | U32(ptr[3]);
        ptr += 4;
        return v;
    }

    // Discards `bytes` bytes.
    void skip(int bytes);

    // Copies `length` bytes; stops early only when `check` gives nothing.
    virtual void readBytes(void* data, int length);

    // A U32 length and that many bytes; a new, zero-terminated array the caller frees with
    // delete[]. A length above `maxStringLength` is refused before anything is allocated.
    char* readString();

    // Bytes consumed since the stream began.
    virtual int pos() = 0;

    // Direct access for streams that read from this one (zlib, hex) and for decoders that
    // read a checked run of bytes in place: `check` first, then advance with `setptr`. Debug
    // builds stop at once when a reader advances past the buffered bytes.
    const U8* getptr() const { return ptr; }
    const U8* getend() const { return end; }
    void setptr(const U8* p) {
        assert(p <= end);
        ptr = p;
    }

    // Longest text `readString` accepts: a wire length is bounded before it is allocated.
    static U32 maxStringLength;

protected:
    InStream() = default;
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // Makes at least one item of `itemSize` bytes available and returns the whole items now
    // buffered (at most `nItems`); returns 0 when `wait` is false and nothing came; throws
    // where it can do neither.
    virtual int overrun(int itemSize, int nItems, bool wait) = 0;

    // For a refilling `overrun`: the unread bytes move to `start`, the buffer's first byte, and
    // `*offset` (the stream position of that byte) grows by what was consumed.
    void moveUnreadToStart(U8* start, int* offset) {
        const size_t unread = size_t(end - ptr);
        if (unread) std::memmove(start, ptr, unread);
        *offset += int(ptr - start);
        ptr = start;
        end = start + unread;
    }

    const U8* ptr = nullptr;
    const U8* end = nullptr;
};

}  // namespace rdr
