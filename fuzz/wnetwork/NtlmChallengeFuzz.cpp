// The NTLM challenge is decoded from the proxy's Base64 text and its offsets and lengths point
// into it: any decoded bytes, and any text, must be refused or answered without reading past
// them.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "keystone/wnetwork/Base64.h"
#include "keystone/wnetwork/NtlmAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    CBase64 base64;
    // The input as a decoded challenge.
    std::vector<uint8_t> text(static_cast<size_t>(base64.GetEncodeLen(static_cast<int>(size))) + 1);
    const int n =
        size ? base64.EncodeBase64(data, static_cast<int>(size), text.data(), static_cast<int>(text.size()))
             : 0;
    const uint8_t clientChallenge[8] = {};
    std::vector<uint8_t> out(4096);
    CNtlmAuth ntlm;
    if (n > 0)
        ntlm.MakeResponseV2("u", 1, "p", 1, "", 0, "W", 1, reinterpret_cast<const char*>(text.data()), n,
                            clientChallenge, 0, out.data(), static_cast<int>(out.size()));
    // The input as Base64 text.
    std::vector<uint8_t> exact(data, data + size);
    std::vector<uint8_t> decoded(size);
    base64.DecodeBase64(exact.data(), static_cast<int>(exact.size()), decoded.data(),
                        static_cast<int>(decoded.size()));
    ntlm.MakeResponseV2("u", 1, "p", 1, "D", 1, "W", 1, reinterpret_cast<const char*>(exact.data()),
                        static_cast<int>(exact.size()), clientChallenge, 0, out.data(),
                        static_cast<int>(out.size()));
    return 0;
}
