#include "av/multiavmp/AddrLinkFilter.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

namespace WMultiAVMP {

namespace {

// Entries this short cannot hold a protocol, a host and a port.
constexpr size_t kMinEntryLen = 6;

bool keeps(const char* entry, size_t length, int8_t keepTcp, int8_t keepUdp) {
    if (length < kMinEntryLen) return false;
    return (keepTcp && strncasecmp(entry, "TCP", 3) == 0) || (keepUdp && strncasecmp(entry, "UDP", 3) == 0);
}

}  // namespace

std::string CAddrLinkFilter::FilterAddrLink(const char* link, int8_t keepTcp, int8_t keepUdp) {
    if (!link) return "";
    if (!keepTcp && !keepUdp) return link;
    std::string out;
    const char* entry = link;
    while (*entry) {
        const char* semicolon = std::strchr(entry, ';');
        // An entry followed by a semicolon is judged together with it.
        const size_t length = semicolon ? size_t(semicolon - entry) + 1 : std::strlen(entry);
        if (keeps(entry, length, keepTcp, keepUdp)) out.append(entry, length);
        entry += length;
    }
    return out;
}

}  // namespace WMultiAVMP
