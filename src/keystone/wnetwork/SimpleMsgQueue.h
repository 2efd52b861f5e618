// A fixed-capacity first-in first-out queue of record pointers with a closed flag; the
// per-socket event queue of the socket layer. Any thread may push and pop; every operation
// holds the queue's plain lock for a few instructions.
#pragma once

#include <cstdint>
#include <vector>

#include "keystone/baselib/WWaitLock.h"

namespace WBASELIB {

template <class T>
class SimpleMsgQueue {
public:
    explicit SimpleMsgQueue(uint32_t capacity) : m_slots(capacity ? capacity : 1) {}
    SimpleMsgQueue(const SimpleMsgQueue&) = delete;
    SimpleMsgQueue& operator=(const SimpleMsgQueue&) = delete;

    // False (and nothing stored) when closed or full; `count` receives the new count.
    bool PushMsg(T* msg, uint32_t* count = nullptr) {
        WWaitLockGuard guard(m_lock);
        if (m_closed || m_count == m_slots.size()) return false;
        m_slots[(m_head + m_count) % m_slots.size()] = msg;
        ++m_count;
        if (count) *count = m_count;
        return true;
    }

    // The oldest record, or null when closed or empty; `count` receives what is left.
    T* PopMsg(uint32_t* count = nullptr) {
        WWaitLockGuard guard(m_lock);
        if (m_closed || m_count == 0) {
            if (count) *count = m_count;
            return nullptr;
        }
        T* msg = m_slots[m_head];
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
        if (count) *count = m_count;
        return msg;
    }

    // Like PopMsg, but also drains a closed queue (used by the owner when releasing).
    T* TakeAny() {
        WWaitLockGuard guard(m_lock);
        if (m_count == 0) return nullptr;
        T* msg = m_slots[m_head];
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
        return msg;
    }

    uint32_t GetCount() {
        WWaitLockGuard guard(m_lock);
        return m_count;
    }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_slots.size()); }
    bool IsFull() {
        WWaitLockGuard guard(m_lock);
        return m_count == m_slots.size();
    }
    bool IsClosed() {
        WWaitLockGuard guard(m_lock);
        return m_closed;
    }
    void Close() {
        WWaitLockGuard guard(m_lock);
        m_closed = true;
    }
    void Open() {
        WWaitLockGuard guard(m_lock);
        m_closed = false;
    }

private:
    std::vector<T*> m_slots;
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    bool m_closed = false;
    WWaitLock m_lock;
};

}  // namespace WBASELIB
