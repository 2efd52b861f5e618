/*
 * Measures round-trip times by sending bursts of ICMP echo requests and matching the replies to a
 * table keyed by address. Ping creates or restarts a record, queues the waiter and sends at once
 * on the caller's thread; the ping thread reads datagrams and passes them to ProcessDatagram,
 * which updates the figures and tells the waiters. Each request carries its own send tick, so no
 * list of outstanding requests is kept. The lock guards the table, while the socket is an atomic
 * that the thread loop reads without it. Start has to succeed before Ping, GetPingResult or
 * RemovePing do anything but report an error.
 */
#include "keystone/wnetwork/Ping.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "keystone/baselib/WTime.h"
#include "keystone/wnetwork/GlobalConfig.h"
#include "keystone/wnetwork/WNetwork.h"

namespace WNET_NETWORK {

namespace {

// A datagram longer than this is cut by recvfrom; the fields the parser reads lie at the front.
constexpr size_t kRecvBufferSize = 8192;
// The 12 bytes of echo fields plus 32 payload bytes.
constexpr int kEchoRequestSize = 44;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kPayloadByte = 0x45;
// Also the upper bound for sequence numbers accepted in replies, so SendBurst and ProcessDatagram
// have to agree on it.
constexpr int kBurst = 3;
// Minimum, maximum and average of an address that has not answered yet.
constexpr uint32_t kNoReplyMs = 15000;
constexpr size_t kIpHeaderMin = 20;
// Type, code, checksum, identifier, sequence and the tick written at sending.
constexpr size_t kEchoFieldsEnd = 12;

// The defaults come from the initialisers in PingTimings, so the numbers stand in one place. A
// CPing keeps its own const copy, so later changes here do not reach an existing object.
std::atomic<uint32_t> g_reuseMs{PingTimings{}.reuseMs};
std::atomic<uint32_t> g_waitMs{PingTimings{}.waitMs};

uint16_t Identifier() {
    return static_cast<uint16_t>(getpid() & 0xFFFF);
}

void PutLe16(char* p, uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

bool SameNotify(const WBASE_NOTIFY& a, const WBASE_NOTIFY& b) {
    return a.mode == b.mode && a.target == b.target && a.msgId == b.msgId && a.user == b.user;
}

}  // namespace

void SetPingTimings(const PingTimings& timings) {
    g_reuseMs = timings.reuseMs;
    g_waitMs = timings.waitMs;
}

PingTimings GetPingTimings() {
    PingTimings t;
    t.reuseMs = g_reuseMs;
    t.waitMs = g_waitMs;
    return t;
}

// Words are copied out with memcpy, so the data need not be aligned. Carries collect in the upper
// half of the 32-bit sum.
uint16_t checksum(uint16_t* data, int length) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    while (length > 1) {
        uint16_t word;
        std::memcpy(&word, p, sizeof word);
        sum += word;
        p += 2;
        length -= 2;
    }
    if (length == 1) sum += *p;
    // The first fold can carry again, hence the second: 0x2FFFF becomes 2 + 0xFFFF = 0x10001, then
    // 0x10002, whose low half 0x0002 gives the complement 0xFFFD.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void fill_icmp_data(char* buffer, int length) {
    if (!buffer || length < static_cast<int>(kEchoFieldsEnd)) return;
    // The checksum field has to be zero while the sum is taken; sequence and tick are filled in by
    // SendBurst.
    std::memset(buffer, 0, kEchoFieldsEnd);
    buffer[0] = static_cast<char>(kEchoRequest);
    buffer[1] = 0;
    PutLe16(buffer + 4, Identifier());
    std::memset(buffer + kEchoFieldsEnd, kPayloadByte, static_cast<size_t>(length) - kEchoFieldsEnd);
}

CPing::CPing(const PingTimings& timings) : timings_(timings) {}

CPing::~CPing() {
    Stop();
}

bool CPing::Start() {
    if (socket_ >= 0) return true;
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        const int err = errno;
        WNET_LOG("create ping socket failed.\n");
        WNET_LOG("start ping manager failed,error = %d.\n", err);
        Stop();
        return false;
    }
    timeval sendTimeout{1, 0};
    // SendBurst runs with the lock held, so this limits how long one blocked send can hold up the
    // other callers and the ping thread.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // The buffer and the socket are both in place before StartThread, because the thread loop
    // receives into the one and quits at once when the other is negative.
    buffer_.reset(new uint8_t[kRecvBufferSize]);
    {
        WBASELIB::WAutoLock guard(&lock_);
        socket_ = fd;
    }
    SetThreadName("Ping");
    if (!StartThread()) {
        WNET_LOG("start ping thread failed.\n");
        Stop();
        return false;
    }
    return true;
}

void CPing::Stop() {
    WNET_LOG("Stoping ping.\n");
    const int fd = socket_;
    // Wakes a thread waiting on the socket.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    // The thread is stopped before the descriptor is closed and the buffer freed, since its loop
    // uses both.
    StopThread();
    {
        WBASELIB::WAutoLock guard(&lock_);
        CloseSocket();
        table_.clear();
    }
    buffer_.reset();
    WNET_LOG("Ping Stoped.\n");
}

void CPing::CloseSocket() {
    // The exchange lets one caller alone obtain the descriptor, so a repeated Stop finds -1 and
    // closes nothing.
    const int fd = socket_.exchange(-1);
    if (fd >= 0) close(fd);
}

uint32_t CPing::Ping(uint32_t ip, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_INVALID_ARG;
    const uint32_t now = WBASELIB::timeGetTime();
    WBASELIB::WAutoLock guard(&lock_);
    if (socket_ < 0) return WNET_NOT_STARTED;
    auto it = table_.find(ip);
    if (it == table_.end()) {
        PingRecord& record = table_[ip];
        record.address = ip;
        record.minimum = record.maximum = record.average = kNoReplyMs;
        record.waiters.push_back(*notify);
        SendBurst(ip);
        return WNET_OK;
    }
    PingRecord& record = it->second;
    // Unsigned subtraction stays right when the tick wraps. With reuseMs 15000 and a last reply at
    // 1000, a call at 15999 is answered from the table and one at 16000 measures again.
    if (record.answered && now - record.lastReply < timings_.reuseMs) {
        WNET_Notify(ip, WNET_EVENT_PING_RESULT, notify);
        return WNET_OK;
    }
    // A new measurement; the old figures stay until its first reply.
    record.total = 0;
    record.count = 0;
    record.waiters.push_back(*notify);
    SendBurst(ip);
    return WNET_OK;
}

uint32_t CPing::GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) {
    WBASELIB::WAutoLock guard(&lock_);
    if (socket_ < 0) return WNET_NOT_STARTED;
    auto it = table_.find(ip);
    if (it == table_.end()) return WNET_FAILED;
    // Each output pointer may be null when the caller does not want that figure.
    if (minimum) *minimum = it->second.minimum;
    if (maximum) *maximum = it->second.maximum;
    if (average) *average = it->second.average;
    return WNET_OK;
}

uint32_t CPing::RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_INVALID_ARG;
    WBASELIB::WAutoLock guard(&lock_);
    if (socket_ < 0) return WNET_NOT_STARTED;
    auto it = table_.find(ip);
    // An address without a record counts as success. The record itself outlives its waiters, so
    // its figures can still be queried.
    if (it == table_.end()) return WNET_OK;
    std::list<WBASE_NOTIFY>& waiters = it->second.waiters;
    for (auto w = waiters.begin(); w != waiters.end(); ++w) {
        if (SameNotify(*w, *notify)) {
            // Erasing invalidates the iterator, so the loop has to end here; an equal second entry
            // stays queued.
            waiters.erase(w);
            break;
        }
    }
    return WNET_OK;
}

void CPing::SendBurst(uint32_t ip) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = 0;
    for (int seq = 0; seq < kBurst; ++seq) {
        char request[kEchoRequestSize];
        fill_icmp_data(request, kEchoRequestSize);
        PutLe16(request + 6, static_cast<uint16_t>(seq));
        const uint32_t tick = WBASELIB::timeGetTime();
        // The tick goes out least significant byte first, the order in which ProcessDatagram puts
        // it together again.
        for (int i = 0; i < 4; ++i) request[8 + i] = static_cast<char>((tick >> (8 * i)) & 0xFF);
        // Taken last because it covers the sequence and the tick. The sum is copied in native byte
        // order, matching the way checksum reads its words.
        const uint16_t sum = checksum(reinterpret_cast<uint16_t*>(request), kEchoRequestSize);
        std::memcpy(request + 2, &sum, sizeof sum);
        // A failed send is only logged; the remaining requests still go out and the waiter stays
        // queued.
        if (sendto(socket_, request, sizeof request, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                   sizeof to) != static_cast<ssize_t>(sizeof request))
            WNET_LOG("Ping sendto failed,DestIP = %u.\n", ip);
    }
}

void CPing::ProcessDatagram(const uint8_t* data, size_t length, uint32_t sourceIp, uint32_t now) {
    if (!data || length < kIpHeaderMin) return;
    // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes, 0x46
    // means 24 with options.
    const size_t header = static_cast<size_t>(data[0] & 0x0F) * 4;
    if (header < kIpHeaderMin || length < header + kEchoFieldsEnd) return;
    const uint8_t* icmp = data + header;
    // Our own requests pass the raw socket too (on loopback); only replies count.
    if (icmp[0] != kEchoReply) return;
    const uint16_t id = static_cast<uint16_t>(icmp[4] | (icmp[5] << 8));
    // A raw ICMP socket also receives replies meant for other processes; the identifier sorts them
    // out.
    if (id != Identifier()) return;
    const uint16_t seq = static_cast<uint16_t>(icmp[6] | (icmp[7] << 8));
    if (seq >= kBurst) return;
    const uint32_t sent = static_cast<uint32_t>(icmp[8]) | (static_cast<uint32_t>(icmp[9]) << 8) |
                          (static_cast<uint32_t>(icmp[10]) << 16) | (static_cast<uint32_t>(icmp[11]) << 24);
    // The peer echoes the tick back: sent 10000 and now 10035 give 35 ms, and a wrapped tick still
    // subtracts correctly.
    const uint32_t rtt = now - sent;
    WBASELIB::WAutoLock guard(&lock_);
    auto it = table_.find(sourceIp);
    if (it == table_.end()) return;
    PingRecord& r = it->second;
    r.count += 1;
    r.total += rtt;
    // The first reply replaces the placeholder or the figures of the previous measurement. Replies
    // of 30, 20 and 45 ms end with minimum 20, maximum 45 and average 95 / 3 = 31.
    if (r.count == 1) {
        r.minimum = r.maximum = r.average = rtt;
    } else {
        if (rtt < r.minimum) r.minimum = rtt;
        if (rtt > r.maximum) r.maximum = rtt;
        r.average = static_cast<uint32_t>(r.total / r.count);
    }
    r.lastReply = now;
    r.answered = true;
    // Waiters are told at the first reply and then dropped, so later replies of the burst refine
    // the figures without another event.
    for (WBASE_NOTIFY& w : r.waiters) WNET_Notify(sourceIp, WNET_EVENT_PING_RESULT, &w);
    r.waiters.clear();
}

uint32_t CPing::ThreadProcEx() {
    WNET_LOG("Ping thread running.\n");
    while (!IsStopping()) {
        const int fd = socket_;
        if (fd < 0) break;
        pollfd p{fd, POLLIN, 0};
        // The timeout bounds how long a stop request can go unnoticed; on a timeout the loop goes
        // back to the stop check.
        if (poll(&p, 1, static_cast<int>(timings_.waitMs)) <= 0) continue;
        if (IsStopping()) break;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps the thread from blocking if the datagram poll announced is no longer
        // there; the resulting EAGAIN just leads back to poll.
        const ssize_t n = recvfrom(fd, buffer_.get(), kRecvBufferSize, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == ETIMEDOUT || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            break;
        }
        if (n == 0) continue;
        ProcessDatagram(buffer_.get(), static_cast<size_t>(n), from.sin_addr.s_addr, WBASELIB::timeGetTime());
    }
    WNET_LOG("Ping thread quit.\n");
    return 0;
}

}  // namespace WNET_NETWORK
