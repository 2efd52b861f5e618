// The abstract buffered output stream of the RFB code: big-endian integer writes inline into a
// buffer, one virtual hook (`overrun`) that drains or grows it. A stream that writes into
// another one never owns it.
#pragma once

#include "appshare/rdr/types.h"

#include <cassert>
#include <cstddef>

namespace rdr {

class OutStream {
public:
    virtual ~OutStream() = default;

    // How many whole items of `itemSize` bytes fit at the current position, at most `nItems`;
    // calls `overrun` when not even one fits.
    int check(int itemSize, int nItems = 1) {
        const size_t room = size_t(end - ptr);
        if (room < size_t(itemSize)) return overrun(itemSize, nItems);
        return wholeItems(room, itemSize, nItems);
    }

    void writeU8(U8 v) {
        check(1);
        *ptr++ = v;
    }
    void writeU16(U16 v) {
        check(2);
        ptr[0] = U8(v >> 8);
        ptr[1] = U8(v);
        ptr += 2;
    }
    void writeU32(U32 v) {
        check(4);
        ptr[0] = U8(v >> 24);
        ptr[1] = U8(v >> 16);
        ptr[2] = U8(v >> 8);
        ptr[3] = U8(v);
        ptr += 4;
    }

    // Writes `bytes` zero bytes: room is left by writing, never by skipping unwritten memory.
    void pad(int bytes) {
        while (bytes-- > 0) writeU8(0);
    }

    virtual void writeBytes(const void* data, int length);

    // Bytes written since the stream began, including those still buffered.
    virtual int length() = 0;

    // Passes the buffered bytes on; nothing to do for streams without a destination.
    virtual void flush() {}

    // Direct access for streams that write into this one (zlib, hex) and for encoders that
    // fill a checked run in place: `check` first, then advance with `setptr`. Debug builds stop
    // at once when a writer advances past the room it has.
    U8* getptr() { return ptr; }
    U8* getend() { return end; }
    void setptr(U8* p) {
        assert(p <= end);
        ptr = p;
    }

protected:
    OutStream() = default;
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;

    // Makes room for at least one item of `itemSize` bytes and returns the whole items that
    // now fit (at most `nItems`); throws when it cannot.
    virtual int overrun(int itemSize, int nItems) = 0;

    U8* ptr = nullptr;
    U8* end = nullptr;
};

}  // namespace rdr
