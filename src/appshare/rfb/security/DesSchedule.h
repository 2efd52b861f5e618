// DES as RFB's VNC Authentication and its password obfuscation use it: single DES of FIPS 46,
// one 8-byte block at a time, except that the bits of each key byte are taken least
// significant first. The cipher itself is the framework's (WBASELIB::des_*); only the key
// bit order is this protocol's.
//
// A schedule belongs to one operation (one authentication, one password conversion) and is
// wiped when it goes, so two operations never share or mix key state, on any thread.
#pragma once

#include "keystone/baselib/WDES.h"

#include <cstdint>

namespace rfb {

class DesSchedule {
public:
    static constexpr int EN0 = 0;  // build the schedule for encryption
    static constexpr int DE1 = 1;  // build the schedule for decryption

    DesSchedule() = default;
    ~DesSchedule();
    DesSchedule(const DesSchedule&) = delete;
    DesSchedule& operator=(const DesSchedule&) = delete;

    // Builds the schedule of `key` for `mode`; parity bits (the most significant bit of each
    // byte in this order) are ignored.
    void deskey(const unsigned char key[8], int mode);
    // Transforms one block; `in` and `out` may be the same array.
    void des(const unsigned char in[8], unsigned char out[8]) const;
    // Load and save the 16 round keys of a built schedule (two 24-bit words per round, in the
    // order they are applied), as a caller that keeps a schedule aside does.
    void usekey(const uint32_t from[32]);
    void cpkey(uint32_t into[32]) const;

private:
    // The rounds in use sit in `encrypt`; deskey for DE1 puts the reversed rounds there.
    WBASELIB::des_key_schedule keys_{};
};

}  // namespace rfb
