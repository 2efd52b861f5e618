// What a test can read of the heap: whether a sanitizer's allocator stands in for malloc, and
// the bytes handed out and not yet freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_SANITIZED 1
#endif
#endif

#ifdef KV_SANITIZED
// The sanitizer runtime's count of heap bytes in use (its allocator interface; GCC ships no
// header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kvtest {

// Heap bytes handed out and not freed, mmapped blocks included; under a sanitizer, whose
// allocator keeps freed blocks in quarantine, its own count of what is in use.
inline uint64_t heapBytesInUse() {
#ifdef KV_SANITIZED
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace kvtest
