// Cuts a fuzz input into chunks, each behind a 2-byte little-endian length (cut to what is
// left), and hands each one over in an array of exactly its size, so that a read past a
// chunk is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kvfuzz {

// Calls `fn(data, length)` for every chunk until it returns false.
template <class Fn>
void forEachChunk(const uint8_t* data, size_t size, Fn fn) {
    while (size >= 2) {
        size_t n = size_t(data[0]) | size_t(data[1]) << 8;
        data += 2;
        size -= 2;
        if (n > size) n = size;
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[n ? n : 1]);
        if (n) std::memcpy(chunk.get(), data, n);
        data += n;
        size -= n;
        if (!fn(chunk.get(), uint32_t(n))) return;
    }
}

}  // namespace kvfuzz
