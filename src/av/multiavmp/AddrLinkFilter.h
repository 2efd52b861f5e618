// Reduces a server address link ("PROTO:host:port;..." entries) to the entries of the wanted
// transports: the media sessions get only the TCP and UDP servers of the control link.
#pragma once

#include <string>

namespace WMultiAVMP {

class CAddrLinkFilter {
public:
    // "" for a null link; the link unchanged when neither flag is set; otherwise, in link
    // order, each entry longer than 5 characters (counting its semicolon) that begins,
    // ignoring case, with "TCP" (keepTcp) or "UDP" (keepUdp), with its semicolon.
    static std::string FilterAddrLink(const char* link, int8_t keepTcp, int8_t keepUdp);
};

}  // namespace WMultiAVMP
