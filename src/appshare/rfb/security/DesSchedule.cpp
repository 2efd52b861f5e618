/*
 * Adapts the framework's DES to keys whose bits are read in reverse order. deskey or usekey must
 * fill the schedule before des runs, and the direction is fixed by the order of the stored round
 * keys, not by a flag.
 */
#include "appshare/rfb/security/DesSchedule.h"

#include <string.h>

#include <cstring>

namespace rfb {

namespace {

unsigned char reverseBits(unsigned char b) {
    // Swaps nibbles, then pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
    b = (unsigned char)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (unsigned char)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return (unsigned char)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

DesSchedule::~DesSchedule() {
    explicit_bzero(&keys_, sizeof keys_);
}

void DesSchedule::deskey(const unsigned char key[8], int mode) {
    // Taking each byte's bits least significant first is the standard schedule of the
    // bit-reversed bytes.
    unsigned char standard[8];
    for (int i = 0; i < 8; ++i) standard[i] = reverseBits(key[i]);
    WBASELIB::des_set_key(&keys_, standard);
    explicit_bzero(standard, sizeof standard);
    // DES decrypts by applying the round keys in reverse order, so with these in place des can
    // call des_encrypt for both directions. The copy has to precede the wipe below.
    if (mode == DE1) std::memcpy(keys_.encrypt, keys_.decrypt, sizeof keys_.encrypt);
    explicit_bzero(keys_.decrypt, sizeof keys_.decrypt);
}

void DesSchedule::des(const unsigned char in[8], unsigned char out[8]) const {
    WBASELIB::des_encrypt(&keys_, in, out);
}

void DesSchedule::usekey(const uint32_t from[32]) {
    // The direction travels with the keys: a schedule saved by cpkey after DE1 still decrypts when
    // loaded here.
    std::memcpy(keys_.encrypt, from, sizeof keys_.encrypt);
}

void DesSchedule::cpkey(uint32_t into[32]) const {
    std::memcpy(into, keys_.encrypt, sizeof keys_.encrypt);
}

}  // namespace rfb
