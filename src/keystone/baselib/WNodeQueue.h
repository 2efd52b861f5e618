// Bounded FIFO of pooled nodes under one lock: a push takes a node from the pool, fills it
// and links it in one locked step; a pop unlinks the oldest in another. The pool grows in
// batches on demand (nothing is allocated per node after warm-up) and is freed with the queue.
// A push wakes the consumer only when it waits for an empty queue. Any thread may push; one
// consumer pops.
#pragma once

#include <cstdint>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WWaitLock.h"

namespace WBASELIB {

template <class T>
class WNodeQueue {
public:
    // `reuseRecent`: freed nodes are reused most recent first (for large nodes that a slow
    // consumer frees long before a producer needs them: the producer then writes warm memory);
    // otherwise oldest first, so that a node just freed by a fast consumer is not at once
    // written by a producer on another core.
    WNodeQueue(uint32_t capacity, uint32_t batch, bool reuseRecent = false)
        : capacity_(capacity), reuseRecent_(reuseRecent), pool_(batch) {}
    ~WNodeQueue() { Clear([](T&) {}); }
    WNodeQueue(const WNodeQueue&) = delete;
    WNodeQueue& operator=(const WNodeQueue&) = delete;

    // Fills a new node with `fill(T&)` (under the lock) and appends it; false, with `fill`
    // not called, when `capacity` nodes are queued or no node could be had.
    template <class Fill>
    bool Push(Fill&& fill, uint32_t* count = nullptr) {
        bool wake;
        {
            WWaitLockGuard guard(lock_);
            if (count_ >= capacity_) return false;
            Node* node = recent_;
            if (node)
                recent_ = node->next;
            else if (!(node = pool_.AllocUnlocked()))
                return false;
            fill(node->value);
            node->next = nullptr;
            if (tail_)
                tail_->next = node;
            else
                head_ = node;
            tail_ = node;
            // The consumer takes what is queued when it wakes: only the first node of a run
            // wakes it.
            wake = count_ == 0 && lock_.WakeNeededLocked();
            ++count_;
            if (count) *count = count_;
        }
        if (wake) lock_.Signal();
        return true;
    }

    // Unlinks the oldest node, waiting once up to `waitMs` (0: not at all) while none is
    // queued, and hands it to `take(T&)` under the lock; false when none came. The node goes
    // back to the pool afterwards.
    template <class Take>
    bool Pop(uint32_t waitMs, Take&& take) {
        return Pop(waitMs, take, [] {});
    }
    // Like Pop; `beforeWait()` runs (under the lock) when the wait is about to begin.
    template <class Take, class BeforeWait>
    bool Pop(uint32_t waitMs, Take&& take, BeforeWait&& beforeWait) {
        WWaitLockGuard guard(lock_);
        if (!head_ && waitMs != 0) {
            beforeWait();
            lock_.WaitLocked(waitMs);
        }
        Node* node = head_;
        if (!node) return false;
        head_ = node->next;
        if (!head_) tail_ = nullptr;
        --count_;
        take(node->value);
        Recycle(node);
        return true;
    }

    // Unlinks the oldest node and returns it; the consumer works on it without the lock and
    // gives it back with Free, or with its next PopNode (`done`). Null when none came within
    // `waitMs` (one wait).
    T* PopNode(uint32_t waitMs, T* done = nullptr) {
        WWaitLockGuard guard(lock_);
        // The consumer's previous node goes back in the same locked step.
        if (done) Recycle(reinterpret_cast<Node*>(done));
        if (!head_ && waitMs != 0) lock_.WaitLocked(waitMs);
        Node* node = head_;
        if (!node) return nullptr;
        head_ = node->next;
        if (!head_) tail_ = nullptr;
        --count_;
        return &node->value;
    }
    void Free(T* value) {
        WWaitLockGuard guard(lock_);
        Recycle(reinterpret_cast<Node*>(value));
    }

    // A run of nodes the consumer took at once, oldest first; Next walks it.
    struct Taken {
        T* first = nullptr;
        static T* Next(T* value) {
            Node* next = reinterpret_cast<Node*>(value)->next;
            return next ? &next->value : nullptr;
        }
    };
    // Unlinks every queued node at once, waiting once up to `waitMs` while none is queued;
    // the consumer works on them without the lock and gives the run back with its next
    // PopAll (`done`) or with FreeAll. The queue's count drops by the run's length, so up to
    // the capacity may be queued again while the consumer works.
    Taken PopAll(uint32_t waitMs, Taken done = Taken{}) {
        WWaitLockGuard guard(lock_);
        RecycleRun(done.first);
        if (!head_ && waitMs != 0) lock_.WaitLocked(waitMs);
        Taken run;
        if (head_) run.first = &head_->value;
        head_ = tail_ = nullptr;
        count_ = 0;
        return run;
    }
    void FreeAll(Taken done) {
        WWaitLockGuard guard(lock_);
        RecycleRun(done.first);
    }

    // Unlinks every queued node, handing each to `drop(T&)` under the lock.
    template <class Drop>
    void Clear(Drop&& drop) {
        WWaitLockGuard guard(lock_);
        while (Node* node = head_) {
            head_ = node->next;
            drop(node->value);
            Recycle(node);
        }
        tail_ = nullptr;
        count_ = 0;
    }

    uint32_t Count() {
        WWaitLockGuard guard(lock_);
        return count_;
    }

private:
    // The value comes first, so a value's address is its node's.
    struct Node {
        T value;
        Node* next;
    };

    void RecycleRun(T* first) {
        Node* node = reinterpret_cast<Node*>(first);
        while (node) {
            Node* next = node->next;
            Recycle(node);
            node = next;
        }
    }
    void Recycle(Node* node) {
        if (reuseRecent_) {
            node->next = recent_;
            recent_ = node;
        } else {
            pool_.FreeUnlocked(node);
        }
    }

    const uint32_t capacity_;
    const bool reuseRecent_;
    WWaitLock lock_;
    WElementAllocator<Node> pool_;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* recent_ = nullptr;  // with reuseRecent_: freed nodes, last freed first
    uint32_t count_ = 0;
};

}  // namespace WBASELIB
