// MD4 message digest (RFC 1320), used for the NTLM password hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WBASELIB {

struct MD4_CTX {
    uint32_t state[4];
    uint32_t count[2];  // bits processed, low word first
    unsigned char buffer[64];
};

void librad_MD4Init(MD4_CTX* context);
void librad_MD4Update(MD4_CTX* context, const unsigned char* data, size_t length);
// Pads, writes the digest and clears the context.
void librad_MD4Final(unsigned char digest[16], MD4_CTX* context);
// Init, Update and Final in one call.
void md4_calc(unsigned char digest[16], const unsigned char* data, unsigned int length);

}  // namespace WBASELIB
