// Single DES (FIPS 46-3), one 64-bit block in electronic-codebook mode, for NTLM responses.
// Keys and blocks use the standard big-endian bit order; key parity bits are ignored.
#pragma once

#include <cstdint>

namespace WBASELIB {

// Sixteen 48-bit round keys, each as two words of 24 bits (S-boxes 1-4, then 5-8): the
// encryption keys, then the decryption keys (the same rounds in reverse order).
struct des_key_schedule {
    uint32_t encrypt[32];
    uint32_t decrypt[32];
};

void des_set_key(des_key_schedule* schedule, const unsigned char key[8]);
void des_encrypt(const des_key_schedule* schedule, const unsigned char in[8], unsigned char out[8]);
void des_decrypt(const des_key_schedule* schedule, const unsigned char in[8], unsigned char out[8]);

}  // namespace WBASELIB
