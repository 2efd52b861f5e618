/*
 * Inflates one length-limited block after another with a single zlib state that lives as long as
 * the object. A caller names a block with setUnderlying, reads through the inherited primitives,
 * which reach decompress by way of overrun, and calls reset to consume the rest before the next
 * block. bytesIn counts the compressed bytes still to be taken.
 */
#include "appshare/rdr/ZlibInStream.h"

#include "appshare/rdr/Exception.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace rdr {

ZlibInStream::ZlibInStream(int bufSize_) : bufSize(bufSize_ ? bufSize_ : kDefaultBufSize), zs(new z_stream) {
    zs->zalloc = Z_NULL;
    zs->zfree = Z_NULL;
    zs->opaque = Z_NULL;
    zs->next_in = Z_NULL;
    zs->avail_in = 0;
    if (inflateInit(zs) != Z_OK) {
        // The destructor does not run when a constructor throws, so zs is freed here.
        delete zs;
        throw Exception("ZlibInStream: inflateInit failed");
    }
    start = new U8[size_t(bufSize)];
    ptr = end = start;
}

ZlibInStream::~ZlibInStream() {
    delete[] start;
    inflateEnd(zs);
    delete zs;
}

void ZlibInStream::setUnderlying(InStream* is, int bytesIn_) {
    if (bytesIn_ < 0) throw Exception("ZlibInStream: negative block length");
    underlying = is;
    bytesIn = bytesIn_;
    offset += int(ptr - start);
    ptr = end = start;
}

void ZlibInStream::reset() {
    offset += int(ptr - start);
    ptr = end = start;
    if (!underlying) return;
    // Unwanted data must still pass through inflate, because later blocks may refer back to it in
    // the shared dictionary.
    while (bytesIn > 0) {
        decompress(true);
        end = start;  // the output is thrown away
    }
    underlying = nullptr;
}

int ZlibInStream::pos() {
    return offset + int(ptr - start);
}

int ZlibInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("ZlibInStream overrun: max itemSize exceeded");
    if (!underlying) throw Exception("ZlibInStream overrun: no underlying stream");
    moveUnreadToStart(start, &offset);
    while (end - ptr < itemSize) {
        if (!decompress(wait)) return 0;
    }
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

bool ZlibInStream::decompress(bool wait) {
    zs->next_out = start + (end - start);
    zs->avail_out = uInt(start + bufSize - end);
    // With the block used up, inflate may still have output held back; it gets an empty
    // input window, and the bytes after the block are never asked for.
    size_t window = 0;
    if (bytesIn > 0) {
        if (underlying->check(1, 1, wait) == 0) return false;
        window = std::min(size_t(underlying->getend() - underlying->getptr()), size_t(bytesIn));
    }
    zs->next_in = const_cast<Bytef*>(underlying->getptr());
    zs->avail_in = uInt(window);
    // zlib returns Z_BUF_ERROR when it can make no progress, so reading more than the block holds
    // throws here instead of looping in overrun.
    if (inflate(zs, Z_SYNC_FLUSH) != Z_OK) throw Exception("ZlibInStream: inflate failed");
    // avail_in is now what inflate left over: a window of 500 with 120 left means 380 used.
    const size_t used = window - zs->avail_in;
    bytesIn -= int(used);
    underlying->setptr(underlying->getptr() + used);
    end = zs->next_out;
    return true;
}

}  // namespace rdr
