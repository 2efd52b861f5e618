// Shared pieces of the socket-layer tests: a log manager that keeps the lines, a notify
// target that records every event, a started layer with short time constants, and plain
// POSIX peers on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/GlobalConfig.h"
#include "keystone/wnetwork/WNetwork.h"
#include "support/TestSupport.h"

namespace nettest {

inline uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}
inline uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// Keeps every line the layer writes, with the time it was written; every logger is at level 2.
class CapturingLogMgr final : public Plenova::ILogMgr {
public:
    int64_t RegisterLogger(const Plenova::LoggerParam&, Plenova::LogLevel) override { return 1; }
    int32_t UnregisterLogger(int64_t) override { return 0; }
    void WriteLog(int64_t, const char* text, uint32_t length, Plenova::LogLevel) override {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(m_);
        lines_.emplace_back(text, length);
        times_.push_back(now);
    }
    void SetLogLevel(int64_t, Plenova::LogLevel) override {}
    Plenova::LogLevel GetLogLevel(int64_t) override { return Plenova::LEVEL_TRACE; }
    void SetLogSaveDays(uint32_t) override {}
    Plenova::ILogMessage* CreateLogMsg(int64_t, Plenova::LogLevel, const char*, uint32_t) override {
        return new Message(this);
    }
    void SetGlobalIdentity(const char*) override {}

    // Lines containing `text`.
    size_t Count(const std::string& text) {
        std::lock_guard<std::mutex> g(m_);
        size_t n = 0;
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // When the lines containing `text` were written, oldest first.
    std::vector<std::chrono::steady_clock::time_point> Times(const std::string& text) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::chrono::steady_clock::time_point> out;
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].find(text) != std::string::npos) out.push_back(times_[i]);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_);
        lines_.clear();
        times_.clear();
    }

private:
    class Message final : public Plenova::ILogMessage {
    public:
        explicit Message(CapturingLogMgr* owner) : owner_(owner) {}
        ~Message() override {
            owner_->WriteLog(1, text_.data(), static_cast<uint32_t>(text_.size()), Plenova::LEVEL_TRACE);
        }
        void Fill(const char* format, va_list args) override {
            char buf[4096];
            vsnprintf(buf, sizeof buf, format, args);
            text_ += buf;
        }
        void Fill(const wchar_t*, va_list) override {}
        void Fill(Plenova::IPrintableObject& object) override { text_ += object.GetText(); }
        Plenova::LogStream& Stream() override { std::abort(); }

    private:
        CapturingLogMgr* owner_;
        std::string text_;
    };

    std::mutex m_;
    std::vector<std::string> lines_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

// Records (event, lParam) of every notification; answers `answer`.
class EventSink {
public:
    struct Event {
        uint32_t event;
        uint32_t id;
    };

    WBASE_NOTIFY Notify() {
        return WBASELIB::MakeFunctionNotify(&EventSink::Deliver, 0, reinterpret_cast<uint64_t>(this));
    }

    size_t Count(uint32_t event, uint32_t id = 0) {
        std::lock_guard<std::mutex> g(m_);
        size_t n = 0;
        for (const Event& e : events_)
            if (e.event == event && (id == 0 || e.id == id)) ++n;
        return n;
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    bool WaitFor(uint32_t event, uint32_t id = 0, size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return kvtest::waitFor([&] { return Count(event, id) >= count; }, limit);
    }

private:
    static int Deliver(uint32_t, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<EventSink*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        self->events_.push_back({static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)});
        return 1;
    }

    std::mutex m_;
    std::vector<Event> events_;
};

// The layer started with short time constants and the capturing log; stopped at the end.
class NetworkTest : public ::testing::Test {
protected:
    void StartLayer(signed char tcp = 1, signed char udp = 1, uint32_t maxTcp = 1000,
                    uint32_t maxUdp = 1000) {
        WNET_NETWORK::CGlobalConfig::SetTimings(timings_);
        WNET_SetLogInfo(&log_, 1);
        ASSERT_EQ(WNET_Init(tcp, udp, maxTcp, maxUdp, nullptr), WNET_OK);
        WNET_SetLogInfo(&log_, 1);
        started_ = true;
    }
    void TearDown() override {
        if (started_) WNET_Release();
        WNET_NETWORK::CGlobalConfig::SetTimings(WNET_NETWORK::NetworkTimings{});
    }

    // Pops every event of a TCP socket (or listen id) now queued.
    std::vector<WNET_EVENT*> PopAll(uint32_t id, bool udp = false) {
        std::vector<WNET_EVENT*> out;
        for (int i = 0; i < 100000; ++i) {
            WNET_EVENT* ev = udp ? WNET_UDP_PopupMsg(id, 0) : WNET_TCP_PopupMsg(id, 0);
            if (!ev) break;
            out.push_back(ev);
        }
        return out;
    }
    static void FreeAll(std::vector<WNET_EVENT*>& events) {
        for (WNET_EVENT* ev : events) WNET_TCP_FreeMsg(0, ev);
        events.clear();
    }

    static WNET_NETWORK::NetworkTimings ShortTimings() {
        WNET_NETWORK::NetworkTimings timings;
        timings.timerFinestMs = 10;
        timings.timerCoarsestMs = 10;
        timings.checkPeriodMs = 20;
        return timings;
    }

    CapturingLogMgr log_;
    EventSink sink_;
    // What StartLayer installs; a test may change it first.
    WNET_NETWORK::NetworkTimings timings_ = ShortTimings();
    bool started_ = false;
};

// A descriptor closed on destruction.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A blocking TCP listener on 127.0.0.1 with a port the system chose.
class PosixListener {
public:
    PosixListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        socklen_t len = sizeof a;
        if (bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_.get(), 16) == 0 &&
            getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    uint16_t port() const { return port_; }
    // The next connection within `ms`, or -1.
    int Accept(int ms = 3000) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return -1;
        return accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    Fd fd_;
    uint16_t port_ = 0;
};

// A second TCP connection of the layer, served by the same worker as the test's first ones.
// Each byte it receives is awaited as an event: after two, the worker has finished a whole
// pass over its sockets after everything that happened before, so a duplicate event of another
// socket would have shown by then.
class TcpWorkerProbe {
public:
    explicit TcpWorkerProbe(WBASE_NOTIFY* notify) {
        id_ = WNET_TCP_Connect(Loopback(), listener_.port(), 3000, notify, 0);
        served_.reset(listener_.Accept());
    }
    bool ready() const { return id_ != 0 && served_.get() >= 0; }
    bool WorkerPassed() {
        for (int i = 0; i < 2; ++i) {
            if (send(served_.get(), "p", 1, MSG_NOSIGNAL) != 1) return false;
            ++bytes_;
            if (!kvtest::waitFor([&] { return Received() >= bytes_; })) return false;
        }
        return true;
    }

private:
    // Bytes taken from the probe's events so far.
    size_t Received() {
        while (WNET_EVENT* ev = WNET_TCP_PopupMsg(id_, 0)) {
            if (ev->event == WNET_EVENT_TCP_RECV) popped_ += ev->dataLen;
            WNET_TCP_FreeMsg(id_, ev);
        }
        return popped_;
    }

    PosixListener listener_;
    uint32_t id_ = 0;
    Fd served_;
    size_t bytes_ = 0;
    size_t popped_ = 0;
};

// Reads until `n` bytes arrived, EOF, or `ms` passed; the bytes read.
inline std::string ReadSome(int fd, size_t n, int ms = 3000) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) != 1) break;
        char buf[65536];
        ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// True when the peer closed `fd` (EOF or reset) within `ms`.
inline bool PeerClosed(int fd, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        char buf[4096];
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return true;
    }
    return false;
}

}  // namespace nettest
