// Deflates what is written into another stream. Every flush ends on a byte boundary from which
// the peer's inflater can deliver all data so far (a full flush, which also resets the
// dictionary, unless the owner asks to keep it); an empty flush writes nothing. It does not own the underlying stream.
#pragma once

#include "appshare/rdr/OutStream.h"

struct z_stream_s;

namespace rdr {

class ZlibOutStream : public OutStream {
public:
    // `bufSize` 0 means kDefaultBufSize; `compressLevel` is zlib's (-1 its default).
    explicit ZlibOutStream(OutStream* os = nullptr, int bufSize = 0, int compressLevel = -1);
    // Flushes, swallowing any rdr::Exception.
    ~ZlibOutStream() override;

    void setUnderlying(OutStream* os) { underlying = os; }
    // Flushes from now on keep the dictionary (a sync flush): the peer can still deliver all
    // data at each flush, and later data compress against the earlier.
    void keepDictionaryAtFlush() { flushMode = 2; }
    int length() override;
    void flush() override;

    static constexpr int kDefaultBufSize = 16384;

protected:
    int overrun(int itemSize, int nItems) override;

private:
    // Deflates the buffer into the underlying stream with `flushMode` until zlib leaves room
    // in its output window.
    void deflateBuffer(int flushMode);

    OutStream* underlying;
    int bufSize;
    int offset = 0;
    int flushMode = 3;  // Z_FULL_FLUSH; 2 is Z_SYNC_FLUSH
    z_stream_s* zs;
    U8* start;
};

}  // namespace rdr
