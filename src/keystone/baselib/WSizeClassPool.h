// The size-class table shared by the two buffer pools: power-of-two classes from the
// alignment up to the maximum, each with its own lock and free list, refilled in batches and
// returned to the system only by Clear(). The pool owns the bytes and the buffer objects.
//
// A Buffer provides:
//   Buffer(Owner* owner, uint8_t* data, uint32_t capacity)
//   Buffer*& PoolLink();               the free-list link
//   uint32_t PoolCapacity() const;     its capacity, a class size
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "keystone/baselib/WLock.h"

namespace WBASELIB {

// Counters of a pool, all in buffers of the class sizes.
struct WPoolStats {
    uint32_t batchCount = 0;
    uint32_t totalBytes = 0;
    uint32_t totalBuffers = 0;
    uint32_t freeBytes = 0;
    uint32_t freeBuffers = 0;
};

template <class Buffer, class Owner>
class WSizeClassPool {
public:
    // Parameters before Setup(); the table itself is empty until then.
    static constexpr uint32_t kDefaultAlignment = 256;
    static constexpr uint32_t kDefaultMaximum = 0x40000;
    static constexpr uint32_t kDefaultBatch = 10;

    explicit WSizeClassPool(Owner* owner) : owner_(owner) {}
    ~WSizeClassPool() { Clear(); }
    WSizeClassPool(const WSizeClassPool&) = delete;
    WSizeClassPool& operator=(const WSizeClassPool&) = delete;

    // Clears the pool and builds the table for `alignment` (rounded down to a power of two)
    // up to `maximum`. Call while no buffer is in use.
    void Setup(uint32_t alignment, uint32_t maximum, uint32_t batch) {
        Clear();
        shift_ = 0;
        while (shift_ < 31 && (alignment >> (shift_ + 1)) != 0) ++shift_;
        alignment_ = 1u << shift_;
        maximum_ = maximum;
        batch_ = batch;
        const uint64_t units = (uint64_t(maximum) + alignment_ - 1) >> shift_;
        uint32_t count = 1;
        if (units > 0) {
            const uint32_t c = log2Floor(units);
            count = c + 1 + ((uint64_t(1) << c) < units ? 1 : 0);
        }
        // Class sizes stay representable in 32 bits.
        while (count > 1 && (uint64_t(alignment_) << (count - 1)) > UINT32_MAX) --count;
        classes_.reset(new Class[count]);
        for (uint32_t i = 0; i < count; ++i) classes_[i].capacity = alignment_ << i;
        classCount_ = count;
    }

    uint32_t Alignment() const { return alignment_; }
    uint32_t Shift() const { return shift_; }
    uint32_t Maximum() const { return maximum_; }
    uint32_t Batch() const { return batch_; }
    uint32_t ClassCount() const { return classCount_; }
    uint32_t ClassCapacity(uint32_t index) const {
        return index < classCount_ ? classes_[index].capacity : 0;
    }

    // The class of `size`; not below ClassCount() when no class holds it.
    uint32_t ClassIndex(uint32_t size) const {
        const uint64_t units = (uint64_t(size) + alignment_ - 1) >> shift_;
        uint32_t i = units ? log2Floor(units) : 0;
        if ((uint64_t(alignment_) << i) < size) ++i;
        return i;
    }

    // Takes the most recently freed buffer of class `index`; when the class is empty,
    // `refill()` runs first with the class lock held. Null when still empty.
    template <class Refill>
    Buffer* Take(uint32_t index, Refill&& refill) {
        if (index >= classCount_) return nullptr;
        Class& c = classes_[index];
        WAutoLock guard(&c.lock);
        if (!c.head) refill();
        Buffer* b = c.head;
        if (!b) return nullptr;
        c.head = b->PoolLink();
        b->PoolLink() = nullptr;
        freeBytes_ -= c.capacity;
        freeBuffers_ -= 1;
        return b;
    }

    // Makes `count` buffers of the class of `size` in one block and puts them in front of the
    // class list. False when the size has no class or memory is short. `after` receives the
    // counters as they stood once the batch was recorded.
    bool BatchAlloc(uint32_t size, uint32_t count, WPoolStats* after = nullptr) {
        const uint32_t index = ClassIndex(size);
        if (index >= classCount_ || count == 0) return false;
        Class& c = classes_[index];
        const uint64_t bytes = uint64_t(count) * c.capacity;
        if (bytes > UINT32_MAX) return false;  // the counters are 32-bit
        uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        void* raw = std::malloc(sizeof(Buffer) * count);
        if (!block || !raw) {
            std::free(block);
            std::free(raw);
            return false;
        }
        Buffer* objects = static_cast<Buffer*>(raw);
        for (uint32_t i = 0; i < count; ++i)
            new (&objects[i]) Buffer(owner_, block + size_t(i) * c.capacity, c.capacity);
        {
            WAutoLock guard(&poolLock_);
            blocks_.push_back(block);
            arrays_.push_back({objects, count});
            ++batchCount_;
            totalBytes_ += uint32_t(bytes);
            totalBuffers_ += count;
            freeBytes_ += uint32_t(bytes);
            freeBuffers_ += count;
            if (after) *after = Stats();
        }
        WAutoLock guard(&c.lock);
        for (uint32_t i = 0; i + 1 < count; ++i) objects[i].PoolLink() = &objects[i + 1];
        objects[count - 1].PoolLink() = c.head;
        c.head = &objects[0];
        return true;
    }

    // Puts `b` at the head of its class (last freed, first reused).
    void Give(Buffer* b) {
        if (!b || classCount_ == 0) return;
        const uint32_t index = ClassIndex(b->PoolCapacity());
        if (index >= classCount_) return;
        Class& c = classes_[index];
        WAutoLock guard(&c.lock);
        freeBytes_ += c.capacity;
        freeBuffers_ += 1;
        b->PoolLink() = c.head;
        c.head = b;
    }

    // Destroys the table, every buffer object and every block; buffers still held by users
    // become invalid. Returns the counters as they were.
    WPoolStats Clear() {
        WAutoLock guard(&poolLock_);
        const WPoolStats before = Stats();
        classes_.reset();
        classCount_ = 0;
        for (const Array& a : arrays_) {
            for (uint32_t i = 0; i < a.count; ++i) a.objects[i].~Buffer();
            std::free(a.objects);
        }
        arrays_.clear();
        for (uint8_t* block : blocks_) std::free(block);
        blocks_.clear();
        batchCount_ = totalBytes_ = totalBuffers_ = freeBytes_ = freeBuffers_ = 0;
        return before;
    }

    WPoolStats Stats() const {
        WPoolStats s;
        s.batchCount = batchCount_.load();
        s.totalBytes = totalBytes_.load();
        s.totalBuffers = totalBuffers_.load();
        s.freeBytes = freeBytes_.load();
        s.freeBuffers = freeBuffers_.load();
        return s;
    }

private:
    struct Class {
        WLock lock;
        Buffer* head = nullptr;
        uint32_t capacity = 0;
    };
    struct Array {
        Buffer* objects;
        uint32_t count;
    };

    static uint32_t log2Floor(uint64_t v) {
        uint32_t r = 0;
        while (v >>= 1) ++r;
        return r;
    }

    Owner* owner_;
    uint32_t alignment_ = kDefaultAlignment;
    uint32_t shift_ = 8;
    uint32_t maximum_ = kDefaultMaximum;
    uint32_t batch_ = kDefaultBatch;
    std::unique_ptr<Class[]> classes_;
    uint32_t classCount_ = 0;

    WLock poolLock_;
    std::vector<uint8_t*> blocks_;
    std::vector<Array> arrays_;
    // Pool-wide counters, changed under different class locks at once: hence atomic.
    std::atomic<uint32_t> batchCount_{0};
    std::atomic<uint32_t> totalBytes_{0};
    std::atomic<uint32_t> totalBuffers_{0};
    std::atomic<uint32_t> freeBytes_{0};
    std::atomic<uint32_t> freeBuffers_{0};
};

}  // namespace WBASELIB
