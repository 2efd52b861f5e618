// An endless stream of random bytes from the operating system (getrandom), for authentication
// challenges. When the system gives none, reading throws rdr::SystemException: a challenge must
// never come from a predictable generator.
#pragma once

#include "appshare/rdr/InStream.h"

#include <sys/types.h>

namespace rdr {

class RandomStream : public InStream {
public:
    // Where the bytes come from: fills up to `length` bytes and returns the count, or -1 with
    // errno set, like getrandom(2).
    using Source = ssize_t (*)(void* buf, size_t length);

    // `source` none means getrandom(2); tests pass a failing one.
    explicit RandomStream(Source source = nullptr);
    ~RandomStream() override;

    int pos() override;

    static constexpr int kBufSize = 256;

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    U8* start;
    int offset = 0;
    Source source;
};

}  // namespace rdr
