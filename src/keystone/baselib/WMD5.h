// MD5 message digest (RFC 1321) with the reference interface, and the hexadecimal digest
// of a text used to hash login passwords.
#pragma once

#include <cstdint>
#include <string>

namespace WBASELIB {

struct MD5_CTX {
    uint32_t state[4];
    uint32_t count[2];  // bits processed, low word first
    unsigned char buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* data, unsigned int length);
// Pads, writes the digest and clears the context.
void MD5Final(unsigned char digest[16], MD5_CTX* context);

// 32 lower-case hexadecimal digits of a digest.
std::string MD5Result(const unsigned char digest[16]);
// Digest of the bytes of `text` up to its terminator, as 32 lower-case hexadecimal digits;
// empty for a null text.
std::string MD5Encode(const char* text);

}  // namespace WBASELIB
