// The media sessions' server list: the control link reduced to its TCP and UDP entries.
#include <gtest/gtest.h>

#include "av/multiavmp/AddrLinkFilter.h"

namespace {

using WMultiAVMP::CAddrLinkFilter;

TEST(AddrLinkFilterTest, KeepsTheEntriesOfTheWantedTransports) {
    struct Case {
        const char* link;
        int8_t tcp, udp;
        const char* out;
    };
    const Case cases[] = {
        {"HTTP:10.1.1.1:80;TCP:10.1.1.2:8000;UDP:10.1.1.3:8001", 1, 1, "TCP:10.1.1.2:8000;UDP:10.1.1.3:8001"},
        {"HTTP:10.1.1.1:80;TCP:10.1.1.2:8000;UDP:10.1.1.3:8001", 1, 0, "TCP:10.1.1.2:8000;"},
        {"HTTP:10.1.1.1:80;TCP:10.1.1.2:8000;UDP:10.1.1.3:8001", 0, 1, "UDP:10.1.1.3:8001"},
        {"HTTP:10.1.1.1:80;TCP:10.1.1.2:8000", 0, 0, "HTTP:10.1.1.1:80;TCP:10.1.1.2:8000"},
        // A last entry of 7 characters in lower case stays; "UDP:" alone is dropped.
        {"HTTP:h:1;tcp:a:1", 1, 1, "tcp:a:1"},
        {"TCP:h:1;UDP:", 1, 1, "TCP:h:1;"},
        // Entries of 5 characters or fewer (counting the semicolon) are dropped.
        {"UDP:;TCP:;udp:a:2;", 1, 1, "udp:a:2;"},
        {"", 1, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CAddrLinkFilter::FilterAddrLink(c.link, c.tcp, c.udp), c.out) << c.link;
    EXPECT_EQ(CAddrLinkFilter::FilterAddrLink(nullptr, 1, 1), "");
}

}  // namespace
