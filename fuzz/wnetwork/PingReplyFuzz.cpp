// Anything on the machine can send ICMP to the raw socket: reading a datagram's IP header
// length and echo fields must stay inside the datagram.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "keystone/wnetwork/Ping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WNET_NETWORK::CPing ping;  // closed: the table is empty, the parsing runs all the same
    std::vector<uint8_t> exact(data, data + size);
    ping.ProcessDatagram(exact.data(), exact.size(), 0x0100007F, 1000);
    return 0;
}
