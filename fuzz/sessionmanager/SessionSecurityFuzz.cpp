// Payload security type 1 undoes the peer's scrambling of a SessionData payload of any
// length: every whole 4-byte group is XORed with the key, the last 1 to 3 bytes stay. The
// decrypt must write exactly the payload's length into a buffer that holds it, refuse a
// smaller one without writing, and undo its own encrypt, in place or not.
//
// Input: key(4) spare(1) payload. `spare` is the room the output buffer has beyond the
// payload (its low bit set: one byte less than the payload instead).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keystone/sessionmanager/SessionSecurity.h"

using SESSIONMGR::CSessionSecurityXor;
using SESSIONMGR::ISessionSecurity;

namespace {

constexpr uint8_t kSentinel = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint32_t key = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    const uint8_t spare = data[4];
    // One byte more than the payload, so that an empty one still has an address.
    std::vector<uint8_t> payload(data + 5, data + size);
    const uint32_t length = uint32_t(payload.size());
    payload.push_back(0);
    CSessionSecurityXor::SetKey(key);
    ISessionSecurity* security = SESSIONMGR::CSessionSecurityFacroty::CreateSecurity(1);

    // One sentinel byte behind the output's capacity shows a write past it.
    const bool tooSmall = (spare & 1) && length > 0;
    const uint32_t capacity = tooSmall ? length - 1 : length + spare / 2;
    std::vector<uint8_t> out(size_t(capacity) + 1, kSentinel);
    uint32_t used = 0, produced = 0;
    const bool ok = security->Decrypt(payload.data(), length, used, out.data(), capacity, produced);
    if (out[capacity] != kSentinel) std::abort();
    if (tooSmall) {
        for (uint8_t b : out)
            if (b != kSentinel) std::abort();
        if (ok) std::abort();
        return 0;
    }
    if (!ok || used != length || produced != length) std::abort();
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t k = i < (length & ~3u) ? uint8_t(key >> (24 - 8 * (i % 4))) : 0;
        if (out[i] != uint8_t(payload[i] ^ k)) std::abort();
    }
    for (uint32_t i = length; i < capacity; ++i)
        if (out[i] != kSentinel) std::abort();

    // Encrypting in place gives the payload back.
    if (!security->Encrypt(out.data(), length, used, out.data(), capacity, produced) || produced != length ||
        (length && std::memcmp(out.data(), payload.data(), length) != 0))
        std::abort();
    return 0;
}
