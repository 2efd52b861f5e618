/*
 * Serves random bytes from a small buffer, which overrun tops up completely through the source
 * function whenever a read finds too little.
 */
#include "appshare/rdr/RandomStream.h"

#include "appshare/rdr/Exception.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace rdr {

namespace {

ssize_t systemRandom(void* buf, size_t length) {
    return getrandom(buf, length, 0);
}

}  // namespace

RandomStream::RandomStream(Source source_)
    : start(new U8[kBufSize]), source(source_ ? source_ : systemRandom) {
    ptr = end = start;
}

RandomStream::~RandomStream() {
    delete[] start;
}

int RandomStream::pos() {
    return offset + int(ptr - start);
}

int RandomStream::overrun(int itemSize, int nItems, bool /*wait*/) {
    if (itemSize > kBufSize) throw Exception("RandomStream overrun: max itemSize exceeded");
    moveUnreadToStart(start, &offset);
    U8* fill = start + (end - start);
    while (fill < start + kBufSize) {
        const ssize_t n = source(fill, size_t(start + kBufSize - fill));
        // An interrupted call delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        // A zero count sets no errno, so EIO is reported; accepting it would loop forever.
        if (n <= 0) throw SystemException("getrandom", n < 0 ? errno : EIO);
        fill += n;
        // Moving end with each part keeps bytes already obtained readable if a later call throws.
        end = fill;
    }
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

}  // namespace rdr
