// Reads pairs of hex digits from another stream and delivers the bytes they spell; its static
// helpers give the text form of byte-valued configuration parameters. It does not own the
// underlying stream.
#pragma once

#include "appshare/rdr/InStream.h"

namespace rdr {

class HexInStream : public InStream {
public:
    // `bufSize` 0 means kDefaultBufSize.
    explicit HexInStream(InStream& is, int bufSize = 0);
    ~HexInStream() override;

    int pos() override;

    // Folds `c` to lower case; a hex digit is added to `*v` shifted left by four bits (true);
    // any other character leaves `*v` alone (false).
    static bool readHexAndShift(char c, int* v);
    // Decodes the hex text `s` into a new array in `*data` (freed with delete[]) of `*length`
    // bytes. The old `*data` is always freed and both outputs cleared first; an odd length or
    // a non-hex character fails and leaves them cleared; "" succeeds with no data.
    static bool hexStrToBin(const char* s, char** data, int* length);

    static constexpr int kDefaultBufSize = 16384;

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    int bufSize;
    U8* start;
    int offset = 0;
    InStream& in_stream;
};

}  // namespace rdr
