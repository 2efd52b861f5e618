// ZlibInStream over arbitrary bytes: the first byte splits the rest into one to four blocks,
// each read through setUnderlying with its exact length and then reset. Every failure must be
// an rdr::Exception, and no read may pass the block or the input.
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/ZlibInStream.h"
#include "appshare/support/ByteInStream.h"

#include <cstddef>
#include <cstdint>

// Decompressed bytes read per block at most, so that a small input cannot expand without end.
constexpr int kMaxOutputPerBlock = 1 << 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int blocks = 1 + data[0] % 4;
    kvtest::ByteInStream in(data + 1, size - 1, 1 + data[0] / 4 % 32);
    rdr::ZlibInStream zis(256);
    const size_t perBlock = (size - 1) / size_t(blocks);
    try {
        for (int b = 0; b < blocks; b++) {
            const size_t length = b == blocks - 1 ? size - 1 - perBlock * size_t(blocks - 1) : perBlock;
            zis.setUnderlying(&in, int(length));
            uint8_t buf[300];
            for (int got = 0; got < kMaxOutputPerBlock && zis.check(1, 1, false);) {
                const int n = zis.check(1, int(sizeof(buf)));
                zis.readBytes(buf, n);
                got += n;
            }
            zis.reset();
        }
    } catch (const rdr::Exception&) {
    }
    return 0;
}
