// Records the sizes of the array allocations (operator new[]) made while a recorder is alive on
// the calling thread, so that a test can check what a parser allocates before it reads, or how
// large a table is. Link AllocationRecorder.cpp into the test binary once.
#pragma once

#include <cstddef>
#include <vector>

namespace kvtest {

class AllocationRecorder {
public:
    AllocationRecorder();
    ~AllocationRecorder();
    AllocationRecorder(const AllocationRecorder&) = delete;
    AllocationRecorder& operator=(const AllocationRecorder&) = delete;

    // The sizes, in the order of the allocations.
    const std::vector<size_t>& sizes() const { return sizes_; }
    // The largest size recorded, 0 for none.
    size_t largest() const;

    // Called by the replaced operator new[].
    static void note(size_t size);

private:
    std::vector<size_t> sizes_;
    AllocationRecorder* previous_;
};

}  // namespace kvtest
