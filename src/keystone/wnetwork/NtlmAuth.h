// NTLM messages for the HTTP proxy tunnel: the negotiate message (type 1) and the
// authenticate message (type 3) answering the proxy's challenge (type 2), both as Base64 text.
// The authenticate message carries an NTLMv2 response only; its LM response field holds 24
// zero bytes, so nothing derived from the LM hash ever leaves the machine.
// No state: made on the stack for one call.
#pragma once

#include <cstdint>

class CNtlmAuth {
public:
    virtual ~CNtlmAuth();

    // The negotiate message in Base64 (not terminated): flags 0xB207, the domain and the
    // workstation as 8-bit text after the 32-byte header. Answers the characters written, 0
    // when the two lengths plus 32 exceed 256 or the text does not fit in `capacity`.
    int MakeRequest(const char* domain, int domainLength, const char* workstation, int workstationLength,
                    uint8_t* output, int capacity);

    // The authenticate message in Base64 for the Base64 `challenge` of the proxy, with a fresh
    // random client challenge. Answers the characters written, or 0 when the challenge is not
    // a well-formed type-2 message (offsets and lengths outside it included), the password is
    // empty, a text cannot be converted, or the message or its text does not fit.
    int MakeResponse(const char* user, int userLength, const char* password, int passwordLength,
                     const char* domain, int domainLength, const char* workstation, int workstationLength,
                     const char* challenge, int challengeLength, uint8_t* output, int capacity);

    // MakeResponse with the client challenge given, and the time (100 ns units since 1601, as
    // Windows counts) used when the challenge carries no time stamp of its own.
    int MakeResponseV2(const char* user, int userLength, const char* password, int passwordLength,
                       const char* domain, int domainLength, const char* workstation, int workstationLength,
                       const char* challenge, int challengeLength, const uint8_t clientChallenge[8],
                       uint64_t fileTime, uint8_t* output, int capacity);

    // MD4 of the password as UTF-16LE: 0 and 16 bytes in `output`, -1 when the length is 0 or
    // less, the capacity is below 16 or the password is not valid UTF-8.
    int NtlmHash(const uint8_t* password, int length, uint8_t* output, int capacity);
};
