/*
 * Checks MD5, MD4 and DES against published test vectors, then tests properties that the vectors
 * alone would not show: input split over several updates, ignored parity bits and the order of the
 * round keys. Digests are compared as lowercase hex, which MD5Result produces for MD4 as well,
 * while DES blocks are compared as eight raw bytes. A digest context goes through Init, one or
 * more Updates and Final, in that order. A DES key schedule has to be set from the key before it
 * can encrypt or decrypt.
 */
#include "keystone/baselib/WDES.h"
#include "keystone/baselib/WMD4.h"
#include "keystone/baselib/WMD5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace WBASELIB;

// An input and its 16-byte digest as 32 lowercase hex digits. The text is a C string, so its
// length is found by the terminating zero.
struct DigestCase {
    const char* text;
    const char* digest;
};

// The test suites of RFC 1321 (appendix A.5) and RFC 1320 (appendix A.5).
const DigestCase kMd5Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};
const DigestCase kMd4Suite[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(MD5, Rfc1321Suite) {
    for (const DigestCase& c : kMd5Suite) EXPECT_EQ(MD5Encode(c.text), c.digest) << '"' << c.text << '"';
    // A null pointer yields an empty result, unlike the empty text, which has a digest of its own
    // (d41d...).
    EXPECT_EQ(MD5Encode(nullptr), "");
}

TEST(MD5, PiecewiseUpdatesMatchOneCall) {
    // Splits on both sides of the 64-byte block and the 56-byte padding boundary.
    const std::string text(200, 'k');
    unsigned char whole[16];
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    MD5Final(whole, &ctx);
    // The cut decides how many bytes wait in the context between the updates: 55 leaves 55, 64
    // leaves none after one whole block, 65 leaves 1 and 128 leaves none after two. The 200 bytes
    // end with 8 in the last block, and the digest must not depend on the cut.
    for (size_t cut : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(128)}) {
        MD5_CTX c2;
        MD5Init(&c2);
        MD5Update(&c2, reinterpret_cast<const unsigned char*>(text.data()), unsigned(cut));
        MD5Update(&c2, reinterpret_cast<const unsigned char*>(text.data()) + cut,
                  unsigned(text.size() - cut));
        unsigned char d[16];
        MD5Final(d, &c2);
        EXPECT_EQ(MD5Result(d), MD5Result(whole)) << cut;
        // Final clears the context.
        const MD5_CTX zero{};
        // The comparison covers the whole context, so no part of the hashed text may remain in it.
        // It also means that a context needs MD5Init again before it is reused.
        EXPECT_EQ(std::memcmp(&c2, &zero, sizeof zero), 0);
    }
}

TEST(MD4, Rfc1320Suite) {
    for (const DigestCase& c : kMd4Suite) {
        unsigned char d[16];
        md4_calc(d, reinterpret_cast<const unsigned char*>(c.text), unsigned(std::strlen(c.text)));
        EXPECT_EQ(MD5Result(d), c.digest) << '"' << c.text << '"';

        // The same in two updates.
        const size_t n = std::strlen(c.text), half = n / 2;
        MD4_CTX ctx;
        librad_MD4Init(&ctx);
        librad_MD4Update(&ctx, reinterpret_cast<const unsigned char*>(c.text), half);
        librad_MD4Update(&ctx, reinterpret_cast<const unsigned char*>(c.text) + half, n - half);
        unsigned char d2[16];
        librad_MD4Final(d2, &ctx);
        EXPECT_EQ(MD5Result(d2), c.digest);
    }
}

// Turns 16 hex digits into eight bytes, two digits at a time: "13" becomes 0x13. The length isn't
// checked, so the text must have at least 16 digits; stoul throws if a pair doesn't begin with a
// number.
void hex(const char* text, unsigned char out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = (unsigned char)std::stoul(std::string(text + 2 * i, 2), nullptr, 16);
}

// Key, plaintext and ciphertext of one block, 16 hex digits each, as hex() needs them.
struct DesCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published single-DES vectors: the worked example of the standard's tutorials, the NBS
// known-answer tests (SP 800-17 variable plaintext and key) and the classic validation set.
const DesCase kDesVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
    {"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
};

TEST(DES, PublishedVectorsBothWays) {
    for (const DesCase& c : kDesVectors) {
        unsigned char key[8], plain[8], cipher[8], out[8], back[8];
        hex(c.key, key);
        hex(c.plain, plain);
        hex(c.cipher, cipher);
        des_key_schedule ks;
        // One call prepares both directions: the schedule holds separate round keys for encrypting
        // and decrypting.
        des_set_key(&ks, key);
        des_encrypt(&ks, plain, out);
        EXPECT_EQ(std::memcmp(out, cipher, 8), 0) << c.key << " " << c.plain;
        des_decrypt(&ks, cipher, back);
        EXPECT_EQ(std::memcmp(back, plain, 8), 0) << c.key << " " << c.cipher;

        // Parity bits play no part.
        unsigned char flipped[8];
        // DES uses seven bits of each key byte, 56 in total; the lowest is the parity bit.
        // Flipping it turns 0x13 into 0x12, and the ciphertext must stay the same.
        for (int i = 0; i < 8; ++i) flipped[i] = key[i] ^ 1u;
        des_key_schedule ks2;
        des_set_key(&ks2, flipped);
        des_encrypt(&ks2, plain, out);
        EXPECT_EQ(std::memcmp(out, cipher, 8), 0) << c.key << " with flipped parity";
    }
}

TEST(DES, DecryptionKeysAreEncryptionKeysReversed) {
    unsigned char key[8];
    hex("133457799BBCDFF1", key);
    des_key_schedule ks;
    des_set_key(&ks, key);
    for (int round = 0; round < 16; ++round) {
        // Each round takes two words. Decryption runs the same rounds with the keys in reverse, so
        // its round 0 (words 0 and 1) uses the keys of encryption round 15 (words 30 and 31). The
        // pairs are reversed, but the two words inside a pair keep their order.
        EXPECT_EQ(ks.decrypt[2 * round], ks.encrypt[2 * (15 - round)]);
        EXPECT_EQ(ks.decrypt[2 * round + 1], ks.encrypt[2 * (15 - round) + 1]);
    }
    // First round key of the worked example: 000110 110000 001011 101111 111111 000111 000001 110010.
    EXPECT_EQ(ks.encrypt[0], 0x1B02EFu);
    // Each word packs four of the eight six-bit groups into its low 24 bits. The first word holds
    // groups one to four; this one holds the rest: 111111 000111 000001 110010 is FC7072.
    EXPECT_EQ(ks.encrypt[1], 0xFC7072u);
}

}  // namespace
