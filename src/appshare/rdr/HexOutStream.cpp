/*
 * Collects bytes in a buffer and passes them on as hex digits, two for each byte. A full buffer
 * reaches writeBuffer through overrun, which leaves the underlying stream unflushed; flush takes
 * the same path and then flushes that stream too. Positions count the bytes put in, not the digits
 * sent.
 */
#include "appshare/rdr/HexOutStream.h"

#include "appshare/rdr/Exception.h"

#include <algorithm>

namespace rdr {

namespace {

int evenBufSize(int requested) {
    const int size = requested ? requested : HexOutStream::kDefaultBufSize;
    return size % 2 ? size - 1 : size;
}

}  // namespace

HexOutStream::HexOutStream(OutStream& os, int bufSize_) : out_stream(os), bufSize(evenBufSize(bufSize_)) {
    start = new U8[size_t(bufSize)];
    ptr = start;
    end = start + bufSize;
}

HexOutStream::~HexOutStream() {
    // An exception that left the destructor would end the program, so a failed last flush is
    // dropped and the buffer is still freed.
    try {
        flush();
    } catch (Exception&) {
    }
    delete[] start;
}

int HexOutStream::length() {
    return offset + int(ptr - start);
}

char HexOutStream::intToHex(int i) {
    if (i >= 0 && i <= 9) return char('0' + i);
    if (i >= 10 && i <= 15) return char('a' + i - 10);
    throw Exception("intToHex failed");
}

char* HexOutStream::binToHexStr(const char* data, int length) {
    if (length < 0) length = 0;
    // Two digits a byte and the terminator: 3 bytes need 7 characters.
    char* buffer = new char[size_t(length) * 2 + 1];
    for (int i = 0; i < length; i++) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        buffer[i * 2] = intToHex(b >> 4);
        buffer[i * 2 + 1] = intToHex(b & 15);
    }
    buffer[length * 2] = 0;
    return buffer;
}

void HexOutStream::writeBuffer() {
    const U8* pos = start;
    while (pos != ptr) {
        out_stream.check(2);
        U8* optr = out_stream.getptr();
        // Only whole pairs are written: 5 free characters take 2 bytes, and the next round asks
        // for new room.
        const size_t pairs = std::min(size_t(ptr - pos), size_t(out_stream.getend() - optr) / 2);
        for (size_t i = 0; i < pairs; i++) {
            // The byte 0xA7 becomes 'a' and then '7'.
            optr[i * 2] = U8(intToHex(pos[i] >> 4));
            optr[i * 2 + 1] = U8(intToHex(pos[i] & 15));
        }
        out_stream.setptr(optr + pairs * 2);
        pos += pairs;
    }
    offset += int(ptr - start);
    ptr = start;
}

void HexOutStream::flush() {
    writeBuffer();
    out_stream.flush();
}

int HexOutStream::overrun(int itemSize, int nItems) {
    if (itemSize > bufSize) throw Exception("HexOutStream overrun: max itemSize exceeded");
    writeBuffer();
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

}  // namespace rdr
