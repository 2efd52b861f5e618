// An input stream that a test feeds as data "arrives": it holds what was fed and not read,
// answers "nothing yet" to a check that may not wait, and throws rdr::EndOfStream when a
// read must wait. For handlers that run again when more input comes.
#pragma once

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"

#include <cstdint>
#include <vector>

namespace kvtest {

class ChunkInStream : public rdr::InStream {
public:
    // Appends `bytes` to what is waiting to be read.
    void feed(const std::vector<uint8_t>& bytes) {
        const size_t unread = size_t(end - ptr);
        std::vector<uint8_t> next(ptr, ptr + unread);
        next.insert(next.end(), bytes.begin(), bytes.end());
        consumed_ += int(buffer_.size() - unread);
        buffer_.swap(next);
        ptr = buffer_.data();
        end = buffer_.data() + buffer_.size();
    }
    int pos() override { return consumed_ + int(ptr - buffer_.data()); }

protected:
    int overrun(int, int, bool wait) override {
        if (!wait) return 0;
        throw rdr::EndOfStream();
    }

private:
    std::vector<uint8_t> buffer_;
    int consumed_ = 0;
};

}  // namespace kvtest
