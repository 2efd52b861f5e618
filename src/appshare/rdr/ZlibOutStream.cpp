/*
 * Buffers plain bytes and deflates them straight into the free room of the underlying stream. When
 * the buffer fills, overrun hands it to zlib without a flush, so compression runs on across
 * buffers; flush uses the configured mode to push everything out to the peer. The zlib state
 * persists between calls, and offset counts uncompressed bytes.
 */
#include "appshare/rdr/ZlibOutStream.h"

#include "appshare/rdr/Exception.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace rdr {

ZlibOutStream::ZlibOutStream(OutStream* os, int bufSize_, int compressLevel)
    : underlying(os), bufSize(bufSize_ ? bufSize_ : kDefaultBufSize), zs(new z_stream) {
    zs->zalloc = Z_NULL;
    zs->zfree = Z_NULL;
    zs->opaque = Z_NULL;
    if (deflateInit(zs, compressLevel) != Z_OK) {
        delete zs;
        throw Exception("ZlibOutStream: deflateInit failed");
    }
    start = new U8[size_t(bufSize)];
    ptr = start;
    end = start + bufSize;
}

ZlibOutStream::~ZlibOutStream() {
    try {
        // This comes first because it still needs both the buffer and the zlib state released
        // below.
        flush();
    } catch (Exception&) {
    }
    delete[] start;
    deflateEnd(zs);
    delete zs;
}

int ZlibOutStream::length() {
    return offset + int(ptr - start);
}

void ZlibOutStream::deflateBuffer(int flushMode) {
    if (!underlying) throw Exception("ZlibOutStream: no underlying stream");
    zs->next_in = start;
    zs->avail_in = uInt(ptr - start);
    // An output window filled to the last byte may mean that zlib holds more, so the loop fetches
    // new room and calls again.
    do {
        underlying->check(1);
        zs->next_out = underlying->getptr();
        zs->avail_out = uInt(underlying->getend() - underlying->getptr());
        if (deflate(zs, flushMode) != Z_OK) throw Exception("ZlibOutStream: deflate failed");
        underlying->setptr(zs->next_out);
    } while (zs->avail_out == 0 || (flushMode != Z_NO_FLUSH && zs->avail_in > 0));
}

void ZlibOutStream::flush() {
    if (ptr == start) return;
    // The header keeps the modes as plain numbers; the build stops if zlib.h disagrees.
    static_assert(Z_FULL_FLUSH == 3 && Z_SYNC_FLUSH == 2, "the flush modes of the header");
    deflateBuffer(flushMode);
    offset += int(ptr - start);
    ptr = start;
}

int ZlibOutStream::overrun(int itemSize, int nItems) {
    if (itemSize > bufSize) throw Exception("ZlibOutStream overrun: max itemSize exceeded");
    while (end - ptr < itemSize) {
        deflateBuffer(Z_NO_FLUSH);
        if (zs->avail_in != 0) {
            std::fprintf(stderr, "z out buf not full, but in data not consumed\n");
            const size_t left = zs->avail_in;
            std::memmove(start, zs->next_in, left);
            // Only consumed input counts: 100 bytes taken and 20 left add 100 to offset and put
            // ptr at start + 20.
            offset += int(zs->next_in - start);
            ptr = start + left;
        } else {
            offset += int(ptr - start);
            ptr = start;
        }
    }
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

}  // namespace rdr
