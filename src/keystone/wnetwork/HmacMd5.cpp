/*
 * Hashes twice with MD5: first the key block XORed with 0x36 and then the data, next the same key
 * block XORed with 0x5c and then the first digest. Md5Feed carries each input to the hash.
 */
#include "keystone/wnetwork/HmacMd5.h"

#include <cstring>

#include "keystone/baselib/WMD5.h"

namespace WNET_NETWORK {

namespace {
constexpr size_t kBlock = 64;  // MD5 block size

void Md5Feed(WBASELIB::MD5_CTX* ctx, const uint8_t* data, size_t length) {
    // The reference interface takes 32-bit lengths; feed in pieces that fit.
    while (length > 0) {
        // 0x90000000 bytes go as two pieces of 0x40000000 and one of 0x10000000.
        const unsigned int piece = length > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(length);
        WBASELIB::MD5Update(ctx, data, piece);
        data += piece;
        length -= piece;
    }
}
}  // namespace

void HmacMd5(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength, uint8_t out[16]) {
    uint8_t block[kBlock] = {};
    if (keyLength > kBlock) {
        WBASELIB::MD5_CTX ctx;
        WBASELIB::MD5Init(&ctx);
        Md5Feed(&ctx, key, keyLength);
        // Fills the first 16 bytes; the other 48 stay zero as padding.
        WBASELIB::MD5Final(block, &ctx);
    } else if (keyLength > 0) {
        // A key of exactly 64 bytes is copied, not hashed; an empty one leaves the block zero and
        // its pointer unread.
        std::memcpy(block, key, keyLength);
    }
    uint8_t pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    uint8_t inner[16];
    WBASELIB::MD5_CTX ctx;
    WBASELIB::MD5Init(&ctx);
    Md5Feed(&ctx, pad, kBlock);
    Md5Feed(&ctx, data, dataLength);
    WBASELIB::MD5Final(inner, &ctx);
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<uint8_t>(block[i] ^ 0x5c);
    WBASELIB::MD5Init(&ctx);
    Md5Feed(&ctx, pad, kBlock);
    Md5Feed(&ctx, inner, sizeof inner);
    WBASELIB::MD5Final(out, &ctx);
    std::memset(block, 0, sizeof block);
    std::memset(pad, 0, sizeof pad);
}

}  // namespace WNET_NETWORK
