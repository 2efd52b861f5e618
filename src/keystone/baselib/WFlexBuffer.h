// Growable byte buffer: a capacity, a data length and the data. Growing drops the content, so
// a buffer reused from a pool allocates only when it meets a larger payload than before.
// Not locked: one owner at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

namespace WBASELIB {

class WFlexBuffer {
public:
    WFlexBuffer() = default;
    virtual ~WFlexBuffer() { delete[] data_; }
    WFlexBuffer(const WFlexBuffer&) = delete;
    WFlexBuffer& operator=(const WFlexBuffer&) = delete;

    uint8_t* GetData() const { return data_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetDataLen() const { return length_; }
    // The data length is not checked against the capacity; callers set what they wrote.
    void SetDataLen(uint32_t length) { length_ = length; }

    // Makes room for at least `bytes`: a smaller storage is freed and replaced (its content is
    // lost). False when the allocation fails; the buffer is then empty.
    bool Reserve(uint32_t bytes) {
        if (capacity_ >= bytes) return true;
        delete[] data_;
        data_ = new (std::nothrow) uint8_t[bytes];
        capacity_ = data_ ? bytes : 0;
        length_ = 0;
        return data_ != nullptr;
    }

    // Reserve(bytes) and the data address; null when reserving failed.
    uint8_t* GetBuffer(uint32_t bytes) { return Reserve(bytes) ? data_ : nullptr; }

    // Copies `length` bytes in; false only when reserving fails.
    bool SetData(const uint8_t* data, uint32_t length) {
        if (!Reserve(length)) return false;
        if (length) std::memcpy(data_, data, length);
        length_ = length;
        return true;
    }

private:
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
};

}  // namespace WBASELIB
