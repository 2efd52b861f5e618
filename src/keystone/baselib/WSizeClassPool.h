// The size-class table shared by the two buffer pools: power-of-two classes from the
// alignment up to the maximum, each with its own lock and free list, refilled in batches and
// returned to the system only by Clear(). The pool owns the bytes and the buffer objects.
//
// In front of the class lists every thread keeps a small cache of free buffers per class, so
// that a steady alloc and release takes no lock and no atomic operation; a cache that runs
// empty takes several buffers from its class at once, and one that runs over gives half of
// them back, under the class lock. Buffers in a cache count as free. A thread's caches go
// back to their pools when the thread ends; Clear() empties every cache of the pool.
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
#include <mutex>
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
    // A thread caches at most this many bytes and this many buffers per class; classes
    // beyond the first ones kept are not cached.
    static constexpr uint32_t kCacheBytesPerClass = 128 * 1024;
    static constexpr uint32_t kCacheMaxBuffers = 32;
    static constexpr uint32_t kCachedClasses = 16;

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
        for (uint32_t i = 0; i < count; ++i) {
            classes_[i].capacity = alignment_ << i;
            const uint32_t fit = kCacheBytesPerClass / classes_[i].capacity;
            classes_[i].cacheLimit = i < kCachedClasses ? (fit < kCacheMaxBuffers ? fit : kCacheMaxBuffers) : 0;
        }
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
    // `refill()` (no lock of the pool held) makes a batch and answers the buffer it kept for
    // the caller (BatchAlloc with `keep`), null when it could not. Null when none.
    template <class Refill>
    Buffer* Take(uint32_t index, Refill&& refill) {
        if (index >= classCount_) return nullptr;
        Class& c = classes_[index];
        CacheSlot* slot = c.cacheLimit ? FindSlot() : nullptr;
        if (slot) {
            if (Buffer* b = slot->heads[index]) {
                slot->heads[index] = b->PoolLink();
                b->PoolLink() = nullptr;
                slot->counts[index].store(slot->counts[index].load(std::memory_order_relaxed) - 1,
                                          std::memory_order_relaxed);
                return b;
            }
        }
        if (Buffer* b = TakeShared(c, index, slot)) return b;
        return refill();
    }

    // Makes `count` buffers of the class of `size` in one block and puts them in front of the
    // class list. False when the size has no class or memory is short. `after` receives the
    // counters as they stood once the batch was recorded. With `keep`, the first buffer of the
    // batch is not listed but handed to the caller there, so that no other thread takes the
    // whole batch first (it counts as free in `after`).
    bool BatchAlloc(uint32_t size, uint32_t count, WPoolStats* after = nullptr, Buffer** keep = nullptr) {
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
        }
        const uint32_t first = keep ? 1 : 0;
        if (keep) {
            objects[0].PoolLink() = nullptr;
            *keep = &objects[0];
        }
        if (count > first) {
            WAutoLock guard(&c.lock);
            for (uint32_t i = first; i + 1 < count; ++i) objects[i].PoolLink() = &objects[i + 1];
            objects[count - 1].PoolLink() = c.head;
            c.head = &objects[first];
            freeBytes_ += (count - first) * c.capacity;
            freeBuffers_ += count - first;
        }
        if (after) {
            *after = Stats();
            after->freeBytes += first * c.capacity;
            after->freeBuffers += first;
        }
        return true;
    }

    // Puts `b` at the head of its class (last freed, first reused).
    void Give(Buffer* b) {
        if (!b || classCount_ == 0) return;
        const uint32_t index = ClassIndex(b->PoolCapacity());
        if (index >= classCount_) return;
        Class& c = classes_[index];
        if (c.cacheLimit) {
            if (CacheSlot* slot = FindSlot()) {
                b->PoolLink() = slot->heads[index];
                slot->heads[index] = b;
                const uint32_t n = slot->counts[index].load(std::memory_order_relaxed) + 1;
                slot->counts[index].store(n, std::memory_order_relaxed);
                if (n > c.cacheLimit) GiveBack(*slot, index, c.cacheLimit / 2);
                return;
            }
        }
        WAutoLock guard(&c.lock);
        freeBytes_ += c.capacity;
        freeBuffers_ += 1;
        b->PoolLink() = c.head;
        c.head = b;
    }

    // Destroys the table, every buffer object and every block; buffers still held by users
    // become invalid. Returns the counters as they were.
    WPoolStats Clear() {
        std::lock_guard<std::mutex> registry(RegistryMutex());
        const WPoolStats before = StatsLocked();
        // The caches of other threads are emptied here: nobody uses the pool meanwhile.
        while (CacheSlot* slot = slots_) {
            for (uint32_t i = 0; i < kCachedClasses; ++i) {
                slot->heads[i] = nullptr;
                slot->counts[i].store(0, std::memory_order_relaxed);
            }
            Unlink(slot);
            slot->pool.store(nullptr, std::memory_order_release);
        }
        WAutoLock guard(&poolLock_);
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
        std::lock_guard<std::mutex> registry(RegistryMutex());
        return StatsLocked();
    }

private:
    struct Class {
        WLock lock;
        Buffer* head = nullptr;
        uint32_t capacity = 0;
        uint32_t cacheLimit = 0;  // buffers one thread caches; 0: not cached
    };
    struct Array {
        Buffer* objects;
        uint32_t count;
    };
    // One thread's cache for one pool. The owning thread alone changes its lists and counts;
    // `pool` and the registry links change under the registry mutex (and, while the pool is
    // cleared, `pool` is reset from the clearing thread).
    struct CacheSlot {
        std::atomic<WSizeClassPool*> pool{nullptr};
        CacheSlot* prev = nullptr;
        CacheSlot* next = nullptr;
        uint32_t lastUse = 0;
        Buffer* heads[kCachedClasses] = {};
        std::atomic<uint32_t> counts[kCachedClasses] = {};
    };
    // A thread's slots; a thread that uses more pools than this evicts the least recently
    // used one.
    static constexpr int kSlotsPerThread = 4;
    struct ThreadCaches {
        CacheSlot entries[kSlotsPerThread];
        uint32_t clock = 0;
        int last = 0;
        ~ThreadCaches() {
            for (CacheSlot& slot : entries) Detach(slot);
        }
    };

    static ThreadCaches& Caches() {
        static thread_local ThreadCaches caches;
        return caches;
    }
    // Guards every pool's slot list and the attachment of slots. Never destroyed: pools and
    // thread caches may end after static destruction began.
    static std::mutex& RegistryMutex() {
        static std::mutex* m = new std::mutex;
        return *m;
    }

    // The calling thread's slot for this pool, attached on first use.
    CacheSlot* FindSlot() {
        ThreadCaches& t = Caches();
        CacheSlot* hint = &t.entries[t.last];
        if (hint->pool.load(std::memory_order_relaxed) == this) return hint;
        return FindSlotSlow(t);
    }

    CacheSlot* FindSlotSlow(ThreadCaches& t) {
        ++t.clock;
        int victim = 0;
        for (int i = 0; i < kSlotsPerThread; ++i) {
            CacheSlot& s = t.entries[i];
            WSizeClassPool* owner = s.pool.load(std::memory_order_acquire);
            if (owner == this) {
                s.lastUse = t.clock;
                t.last = i;
                return &s;
            }
            const CacheSlot& v = t.entries[victim];
            const bool vFree = v.pool.load(std::memory_order_relaxed) == nullptr;
            if (!vFree && (owner == nullptr || s.lastUse < v.lastUse)) victim = i;
        }
        CacheSlot& s = t.entries[victim];
        Detach(s);
        std::lock_guard<std::mutex> registry(RegistryMutex());
        if (classCount_ == 0) return nullptr;
        s.lastUse = t.clock;
        s.prev = nullptr;
        s.next = slots_;
        if (slots_) slots_->prev = &s;
        slots_ = &s;
        s.pool.store(this, std::memory_order_release);
        t.last = victim;
        return &s;
    }

    // Gives the slot's buffers back to its pool, when it still has one, and frees the slot.
    static void Detach(CacheSlot& slot) {
        std::lock_guard<std::mutex> registry(RegistryMutex());
        WSizeClassPool* pool = slot.pool.load(std::memory_order_acquire);
        if (!pool) return;
        for (uint32_t i = 0; i < kCachedClasses && i < pool->classCount_; ++i) {
            if (slot.counts[i].load(std::memory_order_relaxed)) pool->GiveBack(slot, i, 0);
        }
        pool->Unlink(&slot);
        slot.pool.store(nullptr, std::memory_order_release);
    }

    void Unlink(CacheSlot* slot) {
        if (slot->prev)
            slot->prev->next = slot->next;
        else
            slots_ = slot->next;
        if (slot->next) slot->next->prev = slot->prev;
        slot->prev = slot->next = nullptr;
    }

    // Moves all but the `keep` most recently freed buffers of the slot's list to the class
    // list.
    void GiveBack(CacheSlot& slot, uint32_t index, uint32_t keep) {
        Class& c = classes_[index];
        const uint32_t count = slot.counts[index].load(std::memory_order_relaxed);
        if (count <= keep) return;
        Buffer** cut = &slot.heads[index];
        for (uint32_t i = 0; i < keep && *cut; ++i) cut = &(*cut)->PoolLink();
        Buffer* first = *cut;
        if (!first) return;
        uint32_t n = 1;
        Buffer* last = first;
        while (last->PoolLink()) {
            last = last->PoolLink();
            ++n;
        }
        *cut = nullptr;
        slot.counts[index].store(count - n, std::memory_order_relaxed);
        WAutoLock guard(&c.lock);
        last->PoolLink() = c.head;
        c.head = first;
        freeBytes_ += n * c.capacity;
        freeBuffers_ += n;
    }

    // One buffer of the class list, and for a cached class as many more as half the cache
    // holds into the slot.
    Buffer* TakeShared(Class& c, uint32_t index, CacheSlot* slot) {
        WAutoLock guard(&c.lock);
        Buffer* b = c.head;
        if (!b) return nullptr;
        c.head = b->PoolLink();
        b->PoolLink() = nullptr;
        uint32_t moved = 1;
        if (slot) {
            const uint32_t want = c.cacheLimit / 2;
            Buffer* top = slot->heads[index];
            uint32_t n = slot->counts[index].load(std::memory_order_relaxed);
            while (c.head && moved <= want) {
                Buffer* m = c.head;
                c.head = m->PoolLink();
                m->PoolLink() = top;
                top = m;
                ++n;
                ++moved;
            }
            slot->heads[index] = top;
            slot->counts[index].store(n, std::memory_order_relaxed);
        }
        // The class list counts its own; Stats() counts what the caches hold as free too.
        freeBytes_ -= moved * c.capacity;
        freeBuffers_ -= moved;
        return b;
    }

    WPoolStats StatsLocked() const {
        WPoolStats s;
        s.batchCount = batchCount_.load();
        s.totalBytes = totalBytes_.load();
        s.totalBuffers = totalBuffers_.load();
        s.freeBytes = freeBytes_.load();
        s.freeBuffers = freeBuffers_.load();
        for (const CacheSlot* slot = slots_; slot; slot = slot->next)
            for (uint32_t i = 0; i < kCachedClasses && i < classCount_; ++i) {
                const uint32_t n = slot->counts[i].load(std::memory_order_relaxed);
                s.freeBuffers += n;
                s.freeBytes += n * classes_[i].capacity;
            }
        return s;
    }

    // 0 for 0; one instruction, since every alloc and release asks for its class.
    static uint32_t log2Floor(uint64_t v) { return v ? uint32_t(63 - __builtin_clzll(v)) : 0; }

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
    // Pool-wide counters, changed under different class locks at once: hence atomic. The
    // free counters count the class lists; the caches add theirs in Stats().
    std::atomic<uint32_t> batchCount_{0};
    std::atomic<uint32_t> totalBytes_{0};
    std::atomic<uint32_t> totalBuffers_{0};
    std::atomic<uint32_t> freeBytes_{0};
    std::atomic<uint32_t> freeBuffers_{0};
    // Threads' caches of this pool (registry mutex).
    CacheSlot* slots_ = nullptr;
};

}  // namespace WBASELIB
