// Inflates blocks of compressed bytes read from another stream. One zlib stream runs across all
// blocks of a connection; each block is announced with `setUnderlying` and its byte count, and
// the stream never reads a byte of the underlying stream past that count. It does not own the
// underlying stream.
#pragma once

#include "appshare/rdr/InStream.h"

struct z_stream_s;

namespace rdr {

class ZlibInStream : public InStream {
public:
    // `bufSize` 0 means kDefaultBufSize: the largest item a reader may ask for at once.
    explicit ZlibInStream(int bufSize = 0);
    ~ZlibInStream() override;

    // The next `bytesIn` bytes of `is` are the compressed block to read; what was left of the
    // decompressed buffer is dropped.
    void setUnderlying(InStream* is, int bytesIn);
    // Drops the decompressed buffer and consumes what is left of the block, so that the
    // underlying stream stands after it; the inflate state carries on into the next block.
    void reset();
    int pos() override;

    static constexpr int kDefaultBufSize = 16384;

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    // One inflate step into the free end of the buffer; false when the underlying stream has
    // nothing without waiting.
    bool decompress(bool wait);

    InStream* underlying = nullptr;
    int bufSize;
    int offset = 0;
    z_stream_s* zs;
    int bytesIn = 0;
    U8* start;
};

}  // namespace rdr
