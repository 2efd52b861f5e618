// A growable in-memory output stream: encoders write into it and then send its bytes. It grows
// at least twofold, so that many small writes reallocate rarely.
#pragma once

#include "appshare/rdr/OutStream.h"

namespace rdr {

class MemOutStream : public OutStream {
public:
    explicit MemOutStream(int len = 1024);
    ~MemOutStream() override;

    // Makes room for the whole block at once, then copies it.
    void writeBytes(const void* data, int length) override;
    // The bytes written since the last `clear`.
    int length() override { return int(ptr - start); }
    const void* data() const { return start; }
    void clear() { ptr = start; }

protected:
    // Grows to the larger of twice the capacity and what is in use plus the request.
    int overrun(int itemSize, int nItems) override;

private:
    U8* start;
};

}  // namespace rdr
