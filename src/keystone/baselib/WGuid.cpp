#include "keystone/baselib/WGuid.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace WBASELIB {

namespace {
std::atomic<uint32_t> g_guidCounter{0};

constexpr int32_t kPointerError = int32_t(0x80004003u);

// Random bytes without touching the process's rand() state; falls back to the clock and
// the address of a local when the kernel has none to give.
void randomBytes(void* out, size_t n) {
    if (getrandom(out, n, GRND_NONBLOCK) == ssize_t(n)) return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t mix =
        uint64_t(ts.tv_nsec) ^ (uint64_t(ts.tv_sec) << 32) ^ uint64_t(reinterpret_cast<uintptr_t>(&ts));
    auto* p = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < n; ++i) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        p[i] = static_cast<unsigned char>(mix >> 56);
    }
}
}  // namespace

int32_t CoCreateGuid(_GUID* guid) {
    if (!guid) return kPointerError;
    unsigned char random[6];
    randomBytes(random, sizeof random);
    const uint32_t counter = g_guidCounter.fetch_add(1) + 1;
    guid->Data1 = uint32_t(time(nullptr));
    guid->Data2 = uint16_t(getpid());
    std::memcpy(&guid->Data3, random, 2);
    std::memcpy(guid->Data4, &counter, 4);
    std::memcpy(guid->Data4 + 4, random + 2, 4);
    return 0;
}

}  // namespace WBASELIB
