// HMAC-MD5 (RFC 2104) over the base library's MD5, the keyed digest of NTLMv2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WNET_NETWORK {

// Writes the 16-byte HMAC-MD5 of `data` under `key` to `out`. Any key length is accepted
// (keys longer than the 64-byte block are hashed first).
void HmacMd5(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength, uint8_t out[16]);

}  // namespace WNET_NETWORK
