/*
 * Decodes hex text from another stream into a buffer of its own. The inherited reads consume what
 * lies between ptr and end; when that runs short, overrun moves the unread bytes to the front and
 * decodes more digit pairs behind them. hexStrToBin does the same for a whole string without a
 * stream.
 */
#include "appshare/rdr/HexInStream.h"

#include "appshare/rdr/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace rdr {

HexInStream::HexInStream(InStream& is, int bufSize_)
    : bufSize(bufSize_ ? bufSize_ : kDefaultBufSize), start(new U8[size_t(bufSize)]), in_stream(is) {
    ptr = end = start;
}

HexInStream::~HexInStream() {
    delete[] start;
}

int HexInStream::pos() {
    return offset + int(ptr - start);
}

bool HexInStream::readHexAndShift(char c, int* v) {
    c = char(std::tolower(static_cast<unsigned char>(c)));
    int digit;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else {
        return false;
    }
    *v = (*v << 4) + digit;
    return true;
}

bool HexInStream::hexStrToBin(const char* s, char** data, int* length) {
    delete[] * data;
    *data = nullptr;
    *length = 0;
    if (!s) return false;
    const size_t l = std::strlen(s);
    if (l % 2) return false;
    if (l == 0) return true;
    char* out = new char[l / 2];
    for (size_t i = 0; i < l / 2; i++) {
        int byte = 0;
        // Two folds build one byte: "4f" takes it from 0 to 4, then to 4 * 16 + 15 = 79.
        if (!readHexAndShift(s[i * 2], &byte) || !readHexAndShift(s[i * 2 + 1], &byte)) {
            delete[] out;
            return false;
        }
        out[i] = char(byte);
    }
    *data = out;
    *length = int(l / 2);
    return true;
}

int HexInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("HexInStream overrun: max itemSize exceeded");
    moveUnreadToStart(start, &offset);
    while (end - ptr < itemSize) {
        // One item of two characters is requested, so a lone digit stays in the source until its
        // partner arrives.
        if (in_stream.check(2, 1, wait) == 0) return 0;
        const U8* iptr = in_stream.getptr();
        // Bounded by the input and by the free room: 7 characters waiting and 10 bytes free give 3
        // pairs, and the seventh character stays unread.
        const size_t pairs = std::min(size_t(in_stream.getend() - iptr) / 2, size_t(start + bufSize - end));
        U8* out = start + (end - start);
        for (size_t i = 0; i < pairs; i++) {
            int v = 0;
            readHexAndShift(char(iptr[i * 2]), &v);
            readHexAndShift(char(iptr[i * 2 + 1]), &v);
            out[i] = U8(v);
        }
        in_stream.setptr(iptr + pairs * 2);
        end += pairs;
    }
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

}  // namespace rdr
