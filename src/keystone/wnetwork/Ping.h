// ICMP echo (RFC 792) round-trip times to IPv4 addresses over one raw socket, kept per
// address. Created and started by WNET_Init, stopped by WNET_Release; Ping, GetPingResult and
// RemovePing run on any thread, the replies are read on the ping thread. A result is told
// with event 0x1200 (lParam the address) while the table lock is held, so a waiter only
// records or re-posts it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WThread.h"

namespace WNET_NETWORK {

// The Internet checksum (RFC 1071) of `length` bytes: 16-bit words summed in memory order,
// an odd last byte added alone, carries folded twice, the complement taken.
uint16_t checksum(uint16_t* data, int length);
// An echo request without checksum or sequence: type 8, code 0, the identifier (the low 16
// bits of the process id, least significant byte first), then 0x45 from offset 12 on.
void fill_icmp_data(char* buffer, int length);

// Time constants of the ping service; tests shorten them.
struct PingTimings {
    uint32_t reuseMs = 15000;  // a result this recent is answered from the table
    uint32_t waitMs = 10;      // longest wait of the ping thread between stop checks
};

// The constants the next WNET_Init gives its ping service.
void SetPingTimings(const PingTimings& timings);
PingTimings GetPingTimings();

class CPing : public WBASELIB::WThread {
public:
    explicit CPing(const PingTimings& timings = PingTimings());
    ~CPing() override;

    // Opens the raw socket and starts the thread. False without the privilege for raw sockets
    // (or when the thread does not start): the object then stays closed and usable.
    bool Start();
    // Stops the thread, closes the socket and forgets every record.
    void Stop();

    // 5 for a null notify, 17 when closed, else 0: measures `ip` (network order) or answers
    // at once from a recent result; either way `notify` gets event 0x1200.
    uint32_t Ping(uint32_t ip, WBASE_NOTIFY* notify);
    // 17 when closed, 1 when `ip` has no record, else 0 with the figures in ms (15000 while
    // no reply came).
    uint32_t GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average);
    // 5 for a null notify, 17 when closed, else 0: forgets the first waiter of `ip` equal to `notify`.
    uint32_t RemovePing(uint32_t ip, WBASE_NOTIFY* notify);

    // One datagram from the raw socket (IP header first) that came from `sourceIp` at tick
    // `now` (ms, WBASELIB::timeGetTime): counted when it is an echo reply to this process for
    // an address in the table. Called by the ping thread; public so tests can hand it
    // datagrams.
    void ProcessDatagram(const uint8_t* data, size_t length, uint32_t sourceIp, uint32_t now);

    uint32_t ThreadProcEx() override;

private:
    struct PingRecord {
        uint32_t address = 0;
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        uint32_t average = 0;
        uint64_t total = 0;  // replies may name any tick: their sum passes 32 bits
        uint32_t count = 0;
        uint32_t lastReply = 0;
        bool answered = false;  // a reply came since the record was made
        std::list<WBASE_NOTIFY> waiters;
    };

    // Three echo requests, sequence 0 to 2; called with the lock held.
    void SendBurst(uint32_t ip);
    void CloseSocket();

    const PingTimings timings_;
    std::atomic<int> socket_{-1};
    std::unique_ptr<uint8_t[]> buffer_;
    WBASELIB::WLock lock_;
    std::map<uint32_t, PingRecord> table_;
};

}  // namespace WNET_NETWORK
