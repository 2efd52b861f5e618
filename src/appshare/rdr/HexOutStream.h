// Writes every byte as two lower-case hex digits into another stream; its static helpers give
// the text form of byte-valued configuration parameters. It does not own the underlying
// stream.
#pragma once

#include "appshare/rdr/OutStream.h"

namespace rdr {

class HexOutStream : public OutStream {
public:
    // `bufSize` 0 means kDefaultBufSize; an odd size is rounded down to an even one.
    explicit HexOutStream(OutStream& os, int bufSize = 0);
    // Flushes, swallowing any rdr::Exception.
    ~HexOutStream() override;

    int length() override;
    // Writes the buffered bytes as hex, then flushes the underlying stream.
    void flush() override;

    // '0'...'9' for 0...9, 'a'...'f' for 10...15; any other value throws "intToHex failed".
    static char intToHex(int i);
    // A new terminated text of 2 x `length` hex digits, high nibble first (freed with delete[]).
    static char* binToHexStr(const char* data, int length);

    static constexpr int kDefaultBufSize = 16384;

protected:
    int overrun(int itemSize, int nItems) override;

private:
    void writeBuffer();

    OutStream& out_stream;
    U8* start;
    int offset = 0;
    int bufSize;
};

}  // namespace rdr
