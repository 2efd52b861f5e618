// Locked free-list pool of elements, grown in batches and freed only by Clear(). Nodes of
// queues and event records come from here, never from the general heap after warm-up.
// Safe from any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "keystone/baselib/WLock.h"

namespace WBASELIB {

template <class T>
class WElementAllocator {
public:
    explicit WElementAllocator(uint32_t batchCount) : batchCount_(batchCount) {}
    virtual ~WElementAllocator() { Clear(); }
    WElementAllocator(const WElementAllocator&) = delete;
    WElementAllocator& operator=(const WElementAllocator&) = delete;

    // The oldest free element, making a batch first when none is free; null only when the
    // batch could not be made. The element keeps whatever its last user left in it.
    T* Alloc() {
        WAutoLock guard(&lock_);
        return AllocUnlocked();
    }

    // Alloc and Free for an owner that serialises every use of this pool with a lock of its
    // own (a queue that takes its nodes under its own lock): the pool's lock is not taken.
    T* AllocUnlocked() {
        if (!head_ && !BatchAllocLocked(batchCount_)) return nullptr;
        Element* e = head_;
        head_ = e->next;
        if (!head_) tail_ = nullptr;
        e->next = nullptr;
        return &e->value;
    }
    void FreeUnlocked(T* element) {
        if (!element) return;
        // value is the first member, so the element starts where its value does.
        Element* e = reinterpret_cast<Element*>(element);
        e->next = nullptr;
        if (tail_)
            tail_->next = e;
        else
            head_ = e;
        tail_ = e;
    }

    // Makes one block of `n` elements and puts them in front of the free list.
    bool BatchAlloc(uint32_t n) {
        WAutoLock guard(&lock_);
        return BatchAllocLocked(n);
    }

    // Gives `element` (from Alloc of this pool) back; it is reused after those freed before it.
    void Free(T* element) {
        if (!element) return;
        WAutoLock guard(&lock_);
        FreeUnlocked(element);
    }

    // Caps the elements ever made at `limit` (0: no cap); Alloc then answers null once that
    // many are in use.
    void SetLimit(uint32_t limit) {
        WAutoLock guard(&lock_);
        limit_ = limit;
    }

    // Elements made so far, free or in use.
    uint32_t GetTotal() {
        WAutoLock guard(&lock_);
        return total_;
    }

    // Frees every block; elements still in use become invalid.
    void Clear() {
        WAutoLock guard(&lock_);
        for (Element* block : blocks_) delete[] block;
        blocks_.clear();
        total_ = 0;
        head_ = tail_ = nullptr;
    }

private:
    struct Element {
        T value;
        Element* next;
    };

    bool BatchAllocLocked(uint32_t n) {
        if (limit_ != 0) n = total_ >= limit_ ? 0 : std::min(n, limit_ - total_);
        if (n == 0) return false;
        Element* block = new (std::nothrow) Element[n];
        if (!block) return false;
        try {
            blocks_.push_back(block);
        } catch (...) {
            delete[] block;
            return false;
        }
        // The block's last element becomes the head; its first points to the old head.
        for (uint32_t i = n - 1; i > 0; --i) block[i].next = &block[i - 1];
        block[0].next = head_;
        if (!head_) tail_ = &block[0];
        head_ = &block[n - 1];
        total_ += n;
        return true;
    }

    std::vector<Element*> blocks_;
    uint32_t batchCount_;
    uint32_t total_ = 0;
    uint32_t limit_ = 0;
    WLock lock_;
    Element* head_ = nullptr;
    Element* tail_ = nullptr;
};

}  // namespace WBASELIB
