// Counts every malloc, calloc and realloc of the process (operator new comes through malloc),
// so a benchmark can report heap allocations per operation. It replaces the C allocator's
// entry points: include it in exactly one source file of a benchmark program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

namespace kvbench {
inline std::atomic<uint64_t> g_allocations{0};

// Allocations made so far by the whole process.
inline uint64_t allocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}
}  // namespace kvbench

extern "C" void* malloc(size_t size) {
    kvbench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    kvbench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
    kvbench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
