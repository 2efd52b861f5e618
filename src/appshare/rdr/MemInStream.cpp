#include "appshare/rdr/MemInStream.h"

#include "appshare/rdr/Exception.h"

namespace rdr {

MemInStream::MemInStream(const void* data, int length) : start_(static_cast<const U8*>(data)) {
    ptr = start_;
    end = start_ + (data && length > 0 ? length : 0);
}

int MemInStream::overrun(int /*itemSize*/, int /*nItems*/, bool wait) {
    // Everything the view holds is already buffered: a shortfall is the end.
    if (!wait) return 0;
    throw EndOfStream();
}

}  // namespace rdr
