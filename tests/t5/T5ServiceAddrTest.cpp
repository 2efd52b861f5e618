// The relay address of the login settings: split at its last ':'.
#include "t5/T5BizService.h"

#include <gtest/gtest.h>

namespace {

TEST(T5ServiceAddr, SplitsAtTheLastColon) {
    // The split reports success as soon as a ':' is found, so "h:port" still counts as split
    // although its port text is no number and gives 0.
    const struct {
        const char* addr;
        bool split;
        const char* host;
        int port;
    } cases[] = {
        {"relay.example:7000", true, "relay.example", 7000},
        {"a:b:c:7000", true, "a:b:c", 7000},
        {"h:", true, "h", 0},
        {"h:port", true, "h", 0},
        {":9", true, "", 9},
        {"relayhost", false, "unchanged", -5},
        {"", false, "unchanged", -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        // Sentinels: the rows without a ':' expect both outputs to keep these values.
        QString host = "unchanged";
        int port = -5;
        EXPECT_EQ(T5::splitT5ServiceAddr(c.addr, &host, &port), c.split);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

}  // namespace
