// Pieces of the ping tests: a thread in a private network namespace whose kernel does not
// answer echo requests, a thread without the raw-socket privilege, a raw observer that counts
// this process's echo requests, and hand-built echo replies.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keystone/baselib/WTime.h"

namespace pingtest {

inline uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// Runs `body` on a thread of its own inside a fresh network namespace: loopback up, the
// kernel's own echo replies off, so only the test answers. Empty, or why it could not.
inline std::string RunInQuietNetns(const std::function<void()>& body) {
    std::string why;
    std::thread inside([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            why = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
        if (s >= 0) close(s);
        if (!up) {
            why = "cannot bring loopback up";
            return;
        }
        int fd = open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY | O_CLOEXEC);
        const bool quiet = fd >= 0 && write(fd, "1", 1) == 1;
        if (fd >= 0) close(fd);
        if (!quiet) {
            why = "cannot switch off the kernel's echo replies";
            return;
        }
        body();
    });
    inside.join();
    return why;
}

// Runs `body` on a thread of its own whose effective capabilities lack CAP_NET_RAW.
inline void RunWithoutRawSockets(const std::function<void()>& body) {
    std::thread t([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) == 0) {
            data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
            syscall(SYS_capset, &header, data);
        }
        body();
    });
    t.join();
}

// True when this thread may open raw sockets.
inline bool CanOpenRaw() {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return false;
    close(fd);
    return true;
}

inline uint16_t OurIdentifier() {
    return static_cast<uint16_t>(getpid() & 0xFFFF);
}

// A raw ICMP socket that counts echo requests of this process to one address.
class EchoRequestObserver {
public:
    explicit EchoRequestObserver(uint32_t target) : target_(target) {
        fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    ~EchoRequestObserver() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Reads for `ms` and answers how many requests to the target carried our identifier.
    int CountFor(int ms) {
        int n = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (int i = 0; i < 10000; ++i) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, left) != 1) continue;
            uint8_t buf[2048];
            ssize_t r = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (r < 28) continue;
            const size_t ihl = static_cast<size_t>(buf[0] & 0x0F) * 4;
            if (static_cast<size_t>(r) < ihl + 8) continue;
            uint32_t dst;
            std::memcpy(&dst, buf + 16, 4);
            const uint8_t* icmp = buf + ihl;
            const uint16_t id = static_cast<uint16_t>(icmp[4] | (icmp[5] << 8));
            if (icmp[0] == 8 && dst == target_ && id == OurIdentifier()) ++n;
        }
        return n;
    }

private:
    uint32_t target_;
    int fd_ = -1;
};

// A datagram as the raw socket hands it over: a 20-byte IPv4 header, then ICMP type, code,
// checksum (left 0: not checked), identifier and sequence (least significant byte first),
// the 4-byte tick of the request, and 32 bytes 0x45.
inline std::vector<uint8_t> EchoDatagram(uint8_t type, uint16_t id, uint16_t seq, uint32_t tick) {
    std::vector<uint8_t> d(20 + 44, 0);
    d[0] = 0x45;  // version 4, header 5 words
    d[9] = 1;     // ICMP
    uint8_t* icmp = d.data() + 20;
    icmp[0] = type;
    icmp[4] = static_cast<uint8_t>(id);
    icmp[5] = static_cast<uint8_t>(id >> 8);
    icmp[6] = static_cast<uint8_t>(seq);
    icmp[7] = static_cast<uint8_t>(seq >> 8);
    for (int i = 0; i < 4; ++i) icmp[8 + i] = static_cast<uint8_t>(tick >> (8 * i));
    std::memset(icmp + 12, 0x45, 32);
    return d;
}

// The reply to our request `seq`, sent at tick `now - ms`.
inline std::vector<uint8_t> ReplyAfter(uint32_t now, uint32_t ms, uint16_t seq = 0) {
    return EchoDatagram(0, OurIdentifier(), seq, now - ms);
}

}  // namespace pingtest
