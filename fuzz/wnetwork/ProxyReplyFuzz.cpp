// HTTP proxy replies come from whatever answers on the proxy's port: the reply head parser,
// and the NTLM answer to any challenge it finds, must stay inside the bytes they were given.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "keystone/wnetwork/HttpProxyReply.h"
#include "keystone/wnetwork/NtlmAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WNET_NETWORK::HttpProxyReply reply =
        WNET_NETWORK::ParseHttpProxyReply(reinterpret_cast<const char*>(data), size);
    if (reply.ntlmToken.empty()) return 0;
    // The token in a buffer of its exact size, as the tunnel hands it over.
    std::vector<char> token(reply.ntlmToken.begin(), reply.ntlmToken.end());
    const uint8_t clientChallenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(4096);
    CNtlmAuth ntlm;
    ntlm.MakeResponseV2("user", 4, "password", 8, "", 0, "WORKSTATION", 11, token.data(),
                        static_cast<int>(token.size()), clientChallenge, 0, out.data(),
                        static_cast<int>(out.size()));
    return 0;
}
