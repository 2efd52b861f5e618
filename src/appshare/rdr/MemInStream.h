// An input stream over a run of bytes that it does not own: a bounded view. The RFB client
// reader hands decoders such a view of one rectangle's payload, so that a decoder can never
// read past the length the rectangle declared. Reading past the end throws rdr::EndOfStream;
// a check that may not wait answers 0 there.
#pragma once

#include "appshare/rdr/InStream.h"

namespace rdr {

class MemInStream : public InStream {
public:
    // `data` (borrowed) must stay valid while the stream is read.
    MemInStream(const void* data, int length);

    // Bytes read since the start of the view.
    int pos() override { return int(ptr - start_); }
    // Bytes of the view not yet read.
    int remaining() const { return int(end - ptr); }

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    const U8* start_;
};

}  // namespace rdr
