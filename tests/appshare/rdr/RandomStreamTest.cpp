// The random stream takes its bytes from the system and fails, instead of falling back to a
// predictable generator, when the system gives none.
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/RandomStream.h"
#include "appshare/support/ThrownText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kvtest::thrownText;

ssize_t noSource(void*, size_t) {
    errno = ENOSYS;
    return -1;
}

int g_calls = 0;
// One byte per call, with an interruption before every other one.
ssize_t tricklingSource(void* buf, size_t) {
    if (g_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    *static_cast<unsigned char*>(buf) = 0xa5;
    return 1;
}

TEST(RandomStream, BytesComeFromTheSystemAcrossRefills) {
    rdr::RandomStream a, b;
    std::vector<uint8_t> x(1000), y(1000);
    a.readBytes(x.data(), 1000);  // four refills of the 256-byte buffer
    b.readBytes(y.data(), 1000);
    EXPECT_NE(x, y);
    EXPECT_EQ(a.pos(), 1000);
    EXPECT_EQ(thrownText([&] { a.check(257); }), "RandomStream overrun: max itemSize exceeded");
}

TEST(RandomStream, NoSystemSourceIsAnError) {
    rdr::RandomStream r(noSource);
    EXPECT_EQ(thrownText([&] { r.readU32(); }), std::string("getrandom: ") + std::strerror(ENOSYS) + " (38)");
}

TEST(RandomStream, ShortAndInterruptedReadsStillFillTheBuffer) {
    g_calls = 0;
    rdr::RandomStream r(tricklingSource);
    EXPECT_EQ(r.readU32(), 0xa5a5a5a5u);
    EXPECT_EQ(g_calls, 2 * rdr::RandomStream::kBufSize);
}

}  // namespace
