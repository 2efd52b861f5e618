/*
 * Supplies the two ways session data can be encoded, a plain copy and an XOR with a 4-byte key,
 * and the factory that selects one by its type number. Both keep the length, so used and produced
 * equal the source length on success. Callers share one instance of each kind, and the XOR key is
 * a single static atomic for the whole process.
 */
#include "keystone/sessionmanager/SessionSecurity.h"

#include <cstring>

namespace SESSIONMGR {

std::atomic<uint32_t> CSessionSecurityXor::m_dwKey{CSessionSecurityXor::kDefaultKey};

namespace {

CSessionSecurityNone g_SecurityNone;
CSessionSecurityXor g_SecurityXor;

// An empty source passes as long as both pointers are set. On false the callers return before
// writing, so target, used and produced keep their old values.
bool CheckBuffers(const uint8_t* source, uint32_t sourceLength, const uint8_t* target,
                  uint32_t targetCapacity) {
    return source && target && targetCapacity >= sourceLength;
}

void Scramble(const uint8_t* source, uint32_t length, uint8_t* target, uint32_t key) {
    // The key's bytes, most significant first, as one word in memory order.
    const uint8_t k[4] = {uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
    uint32_t word;
    // Going through memory makes the result independent of byte order: for key 0x01020304, source
    // bytes 0 to 3 are XORed with 1, 2, 3 and 4 on every machine. memcpy also allows buffers that
    // are not aligned to 4.
    std::memcpy(&word, k, 4);
    // Rounds down to a multiple of 4: a length of 10 gives 8, and a length of 3 gives 0.
    const uint32_t whole = length & ~3u;
    for (uint32_t i = 0; i < whole; i += 4) {
        uint32_t v;
        std::memcpy(&v, source + i, 4);
        v ^= word;
        std::memcpy(target + i, &v, 4);
    }
    // The last 0 to 3 bytes are carried over unchanged; when working in place they are already
    // there.
    if (target != source) std::memmove(target + whole, source + whole, length - whole);
}

}  // namespace

bool CSessionSecurityNone::Encrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                                   uint32_t targetCapacity, uint32_t& produced) {
    if (!CheckBuffers(source, sourceLength, target, targetCapacity)) return false;
    if (target != source) std::memmove(target, source, sourceLength);
    used = produced = sourceLength;
    return true;
}

bool CSessionSecurityNone::Decrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                                   uint32_t targetCapacity, uint32_t& produced) {
    return Encrypt(source, sourceLength, used, target, targetCapacity, produced);
}

bool CSessionSecurityXor::Encrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                                  uint32_t targetCapacity, uint32_t& produced) {
    if (!CheckBuffers(source, sourceLength, target, targetCapacity)) return false;
    // The key is fetched once per call and passed by value, so a change of key during the call
    // cannot mix two keys in one buffer.
    Scramble(source, sourceLength, target, GetKey());
    used = produced = sourceLength;
    return true;
}

bool CSessionSecurityXor::Decrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                                  uint32_t targetCapacity, uint32_t& produced) {
    // XOR with the same word undoes itself, so decoding is the same operation, provided the key
    // has not changed since encoding.
    return Encrypt(source, sourceLength, used, target, targetCapacity, produced);
}

ISessionSecurity* CSessionSecurityFacroty::CreateSecurity(uint8_t type) {
    switch (type) {
        case 0:
            return &g_SecurityNone;
        case 1:
            return &g_SecurityXor;
        default:
            // Callers must expect null for an unknown type; the reconnector drops such an answer.
            return nullptr;
    }
}

void CSessionSecurityFacroty::FreeSecurity(ISessionSecurity* security) {
    // Both known types are shared instances; there is nothing of a caller's to destroy.
    (void)security;
}

uint32_t CSessionSecurityFacroty::GetSecuritys(uint8_t* types, uint32_t capacity) {
    if (!types || capacity == 0) return 0;
    uint32_t n = 0;
    // Types are numbered from 0 without gaps, and CreateSecurity has to know each number listed
    // here. A capacity of 1 yields type 0 at most.
    for (uint8_t t = 0; t < GetSupportCount() && n < capacity; ++t) types[n++] = t;
    return n;
}

}  // namespace SESSIONMGR
