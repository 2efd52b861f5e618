// An input stream over a fixed run of bytes for the stream and RFB tests (and the fuzz
// targets). It reveals at most `step` more bytes per refill, the way a socket splits data, and
// none once the bytes are used up: a read past them throws rdr::EndOfStream, and a check that
// may not wait answers 0. The bytes live in an array of exactly their size, so a read past the
// end is caught by AddressSanitizer.
#pragma once

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kvtest {

class ByteInStream : public rdr::InStream {
public:
    explicit ByteInStream(const std::vector<uint8_t>& bytes, size_t step = SIZE_MAX)
        : ByteInStream(bytes.data(), bytes.size(), step) {}
    ByteInStream(const uint8_t* bytes, size_t size, size_t step = SIZE_MAX)
        : data_(new uint8_t[size ? size : 1]), size_(size), step_(step ? step : 1) {
        if (size) std::memcpy(data_.get(), bytes, size);
        ptr = end = data_.get();
    }

    int pos() override { return int(ptr - data_.get()); }
    // Bytes not yet revealed.
    size_t hidden() const { return size_ - size_t(end - data_.get()); }
    // Bytes revealed and not yet read.
    size_t buffered() const { return size_t(end - ptr); }
    int overruns() const { return overruns_; }
    int lastItemSize() const { return lastItemSize_; }

protected:
    int overrun(int itemSize, int nItems, bool wait) override {
        overruns_++;
        lastItemSize_ = itemSize;
        do {
            if (hidden() == 0) {
                if (!wait) return 0;
                throw rdr::EndOfStream();
            }
            end += std::min(step_, hidden());
        } while (wait && size_t(end - ptr) < size_t(itemSize));
        if (size_t(end - ptr) < size_t(itemSize)) return 0;
        return rdr::wholeItems(size_t(end - ptr), itemSize, nItems);
    }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_;
    size_t step_;
    int overruns_ = 0;
    int lastItemSize_ = 0;
};

}  // namespace kvtest
