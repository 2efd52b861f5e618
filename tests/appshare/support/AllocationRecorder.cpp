#include "appshare/support/AllocationRecorder.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kvtest {

namespace {

thread_local AllocationRecorder* t_recorder = nullptr;
// Keeps the recorder's own bookkeeping out of the record.
thread_local bool t_noting = false;

}  // namespace

AllocationRecorder::AllocationRecorder() : previous_(t_recorder) {
    sizes_.reserve(64);
    t_recorder = this;
}

AllocationRecorder::~AllocationRecorder() {
    t_recorder = previous_;
}

size_t AllocationRecorder::largest() const {
    return sizes_.empty() ? 0 : *std::max_element(sizes_.begin(), sizes_.end());
}

void AllocationRecorder::note(size_t size) {
    if (!t_recorder || t_noting) return;
    t_noting = true;
    t_recorder->sizes_.push_back(size);
    t_noting = false;
}

}  // namespace kvtest

// Array allocations, the nothrow ones too, go through malloc here and are freed with free, so
// that the sanitizers see matching pairs.
void* operator new[](size_t size) {
    kvtest::AllocationRecorder::note(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    kvtest::AllocationRecorder::note(size);
    return std::malloc(size ? size : 1);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
