// Shared pieces of the session manager's tests: a manager made on the test services with
// short time constants, a client that takes its events on a thread of its own the way real
// clients do, the Python session peer with its data path, plain loopback sockets that
// speak the protocol with bytes written by hand, a socat relay whose death cuts a path, and
// the times at which log lines appeared.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "keystone/baselib/WNotify.h"
#include "keystone/sessionmanager/SessionManager.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "keystone/sessionmanager/ShortSessionSettings.h"
#include "support/TestSupport.h"

namespace smtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

// A started manager on the given services, stopped and released on destruction.
class Manager {
public:
    explicit Manager(IComponentFactory* services,
                     const SESSIONMGR::SessionManagerSettings& settings = ShortSettings()) {
        SESSIONMGR::SetSessionManagerSettings(settings);
        HRESULT result = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object =
            SESSIONMGR::CWSessionManager::CreateInstance(nullptr, services, &result);
        if (object) {
            object->NonDelegatingAddRef();
            void* out = nullptr;
            if (object->NonDelegatingQueryInterface(IID_ISessionManager2, &out) == S_OK)
                mgr_ = static_cast<ISessionManager2*>(static_cast<IUnknown*>(out));
            object->NonDelegatingRelease();
        }
        if (mgr_) started_ = mgr_->Start() == S_OK;
        SESSIONMGR::SetSessionManagerSettings(SESSIONMGR::SessionManagerSettings{});
    }
    ~Manager() {
        if (mgr_) {
            mgr_->Stop();
            mgr_->Release();
        }
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    bool started() const { return started_; }
    ISessionManager2* operator->() const { return mgr_; }
    ISessionManager2* get() const { return mgr_; }

private:
    ISessionManager2* mgr_ = nullptr;
    bool started_ = false;
};

// One event as the client took it.
struct Taken {
    uint32_t type;
    uint16_t sessionId;
    std::vector<uint8_t> data;
    uint64_t user1, user2;
    Clock::time_point at;
};

// The client side of the contract: the notify only records the session id and wakes the
// client's own thread, which takes every queued event with GetEvent and gives it back with
// FreeEvent. Payloads are kept (or only counted, for bulk transfers).
class EventClient {
public:
    explicit EventClient(ISessionManager2* mgr, bool keepData = true) : mgr_(mgr), keepData_(keepData) {
        thread_ = std::thread([this] { Run(); });
    }
    ~EventClient() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    EventClient(const EventClient&) = delete;
    EventClient& operator=(const EventClient&) = delete;

    WBASE_NOTIFY Notify() {
        return WBASELIB::MakeFunctionNotify(&EventClient::Deliver, 77, reinterpret_cast<uint64_t>(this));
    }
    // While paused the client takes nothing (it stops calling GetEvent). Pausing returns once
    // a round of taking under way has ended, so nothing sent after it is taken.
    void SetPaused(bool paused) {
        {
            std::unique_lock<std::mutex> g(m_);
            paused_ = paused;
            if (paused) changed_.wait(g, [&] { return !taking_; });
        }
        cv_.notify_all();
    }
    // Takes one event of `sid` on the caller's thread (used while paused).
    bool TakeOne(uint16_t sid) { return Take(sid); }

    size_t Count(uint32_t type, uint16_t sid = 0) {
        std::lock_guard<std::mutex> g(m_);
        size_t n = 0;
        for (const Taken& t : taken_)
            if (t.type == type && (sid == 0 || t.sessionId == sid)) ++n;
        return n;
    }
    // Notifications received for `sid` (with any code).
    size_t Notified(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        return notified_[sid];
    }
    std::vector<Taken> Events(uint16_t sid = 0) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Taken> out;
        for (const Taken& t : taken_)
            if (sid == 0 || t.sessionId == sid) out.push_back(t);
        return out;
    }
    // The types of `sid`'s events, in order.
    std::vector<uint32_t> Types(uint16_t sid) {
        std::vector<uint32_t> out;
        for (const Taken& t : Events(sid)) out.push_back(t.type);
        return out;
    }
    // The session that raised the first event of `type`, 0 when none did yet.
    uint16_t FirstSession(uint32_t type) {
        std::lock_guard<std::mutex> g(m_);
        for (const Taken& t : taken_)
            if (t.type == type) return t.sessionId;
        return 0;
    }
    bool WaitCount(uint32_t type, size_t count, uint16_t sid = 0, milliseconds limit = milliseconds(10000)) {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, limit, [&] {
            size_t n = 0;
            for (const Taken& t : taken_)
                if (t.type == type && (sid == 0 || t.sessionId == sid)) ++n;
            return n >= count;
        });
    }
    // Bytes of all data events of `sid`, concatenated (kept when keepData is false too).
    size_t DataBytes(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        return dataBytes_[sid];
    }
    // Checks every payload of `sid` as it arrives; the first mismatch is remembered.
    void SetChecker(std::function<bool(uint16_t sid, const uint8_t* data, uint32_t length)> checker) {
        std::lock_guard<std::mutex> g(m_);
        checker_ = std::move(checker);
    }
    bool CheckFailed() {
        std::lock_guard<std::mutex> g(m_);
        return checkFailed_;
    }

private:
    static int Deliver(uint32_t, uint64_t, int64_t lParam, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<EventClient*>(user);
        // Notified under the lock: a session's last notice may come from a thread that nobody
        // joins before the client is destroyed, and the destructor's lock then orders it.
        std::lock_guard<std::mutex> g(self->m_);
        self->pending_.insert(uint16_t(lParam));
        ++self->notified_[uint16_t(lParam)];
        self->cv_.notify_all();
        return 1;
    }

    bool Take(uint16_t sid) {
        SESSION_EVENT* ev = mgr_->GetEvent(sid);
        if (!ev) return false;
        Taken t{ev->type, ev->sessionId, {}, ev->userData1, ev->userData2, Clock::now()};
        {
            std::lock_guard<std::mutex> g(m_);
            if (ev->type == SESSION_EVENT_DATA) {
                dataBytes_[sid] += ev->dataLen;
                if (checker_ && !checker_(sid, ev->data, ev->dataLen)) checkFailed_ = true;
                if (keepData_) t.data.assign(ev->data, ev->data + ev->dataLen);
            }
            taken_.push_back(std::move(t));
        }
        mgr_->FreeEvent(sid, ev);
        changed_.notify_all();
        return true;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!stop_) {
            cv_.wait_for(lock, milliseconds(50), [&] { return stop_ || (!paused_ && !pending_.empty()); });
            if (stop_) break;
            if (paused_ || pending_.empty()) continue;
            std::set<uint16_t> sids;
            sids.swap(pending_);
            taking_ = true;
            lock.unlock();
            for (uint16_t sid : sids)
                for (int i = 0; i < 100000 && Take(sid); ++i) {
                }
            lock.lock();
            taking_ = false;
            changed_.notify_all();
        }
    }

    ISessionManager2* mgr_;
    bool keepData_;
    std::mutex m_;
    std::condition_variable cv_, changed_;
    std::set<uint16_t> pending_;
    std::map<uint16_t, size_t> notified_;
    std::vector<Taken> taken_;
    std::map<uint16_t, size_t> dataBytes_;
    std::function<bool(uint16_t, const uint8_t*, uint32_t)> checker_;
    bool checkFailed_ = false;
    bool paused_ = false;
    bool taking_ = false;  // a round of GetEvent calls is under way
    bool stop_ = false;
    std::thread thread_;
};

// One line of the Python peer's record file.
struct PeerRecord {
    std::string proto, dir, event, hex, head;
    int type = -1;
    int session = -1;
    int seq = -1;
    size_t len = 0;
    uint32_t crc = 0;
    double t = 0;
};

// service/servers/session_peer.py with its data path, stopped on destruction.
class DataPeer {
public:
    explicit DataPeer(const std::vector<std::string>& endpointArgs)
        : ready_(dir_.file("ready")), record_(dir_.file("record")) {
        std::vector<std::string> argv = {
            "/usr/bin/python3", kvtest::sourceDir() + "/service/servers/session_peer.py",
            "--ready",          ready_,
            "--record",         record_};
        argv.insert(argv.end(), endpointArgs.begin(), endpointArgs.end());
        process_.reset(new kvtest::PeerProcess(argv, dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        std::string proto, host;
        uint16_t port;
        while (in >> proto >> host >> port)
            endpoints_.push_back({proto, host + ":" + std::to_string(port), port});
    }
    bool ready() const { return !endpoints_.empty(); }
    // "TCP:127.0.0.1:port" of the n-th endpoint of a kind.
    std::string item(const std::string& proto, size_t n = 0) const {
        for (const Endpoint& e : endpoints_)
            if (e.proto == proto && n-- == 0) return (proto == "tcp" ? "TCP:" : "UDP:") + e.address;
        return "";
    }

    std::vector<PeerRecord> Records() const {
        std::vector<PeerRecord> out;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line)) {
            PeerRecord r;
            r.proto = kvtest::jsonField(line, "proto");
            r.dir = kvtest::jsonField(line, "dir");
            if (r.dir.empty()) r.dir = "in";
            r.event = kvtest::jsonField(line, "event");
            r.hex = kvtest::jsonField(line, "hex");
            r.head = kvtest::jsonField(line, "head");
            r.type = kvtest::jsonNumber(line, "type", -1);
            r.session = kvtest::jsonNumber(line, "session", -1);
            r.seq = kvtest::jsonNumber(line, "seq", -1);
            r.len = size_t(kvtest::jsonNumber(line, "len", 0));
            r.crc = uint32_t(std::stoull("0" + kvtest::jsonField(line, "crc")));
            const std::string t = kvtest::jsonField(line, "t");
            r.t = t.empty() ? 0 : std::stod(t);
            out.push_back(r);
        }
        return out;
    }
    // Packets of `type` received from us (dir "in"), in order.
    std::vector<PeerRecord> Received(int type) const {
        std::vector<PeerRecord> out;
        for (const PeerRecord& r : Records())
            if (r.dir == "in" && r.event.empty() && r.type == type) out.push_back(r);
        return out;
    }
    // Packets of `type` the peer sent, in order.
    std::vector<PeerRecord> Sent(int type) const {
        std::vector<PeerRecord> out;
        for (const PeerRecord& r : Records())
            if (r.dir == "out" && r.type == type) out.push_back(r);
        return out;
    }
    // Payloads the peer took from our data packets, in order.
    std::vector<PeerRecord> Payloads() const {
        std::vector<PeerRecord> out;
        for (const PeerRecord& r : Records())
            if (r.event == "payload") out.push_back(r);
        return out;
    }

private:
    struct Endpoint {
        std::string proto, address;
        uint16_t port;
    };

    kvtest::TempDir dir_;
    std::string ready_, record_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    std::vector<Endpoint> endpoints_;
};

// The peer's test payload: byte i of its k-th packet is (k * 7 + i) & 0xFF.
inline std::vector<uint8_t> PeerPayload(size_t k, size_t size) {
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; ++i) p[i] = uint8_t((k * 7 + i) & 0xFF);
    return p;
}

// A plain loopback socket speaking the protocol with hand-made bytes.
class RawSocket {
public:
    explicit RawSocket(bool udp) : udp_(udp), fd_(socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        if (udp) bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~RawSocket() {
        if (fd_ >= 0) close(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connect(uint16_t port) {
        sockaddr_in a = To(port);
        return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Every send leaves at once as its own segment.
    void NoDelay() {
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    bool Send(const std::vector<uint8_t>& bytes, uint16_t port = 0) {
        if (udp_) {
            sockaddr_in a = To(port);
            return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
                   ssize_t(bytes.size());
        }
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // One datagram, or up to `n` stream bytes, within `ms`; empty on time-out.
    std::vector<uint8_t> Receive(size_t n, int ms = 3000) {
        std::vector<uint8_t> out;
        const auto end = Clock::now() + milliseconds(ms);
        while (out.size() < n) {
            const int left = int(std::chrono::duration_cast<milliseconds>(end - Clock::now()).count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, left) != 1) break;
            uint8_t buf[65536];
            const ssize_t r = recv(fd_, buf, udp_ ? sizeof buf : std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) break;
            out.insert(out.end(), buf, buf + r);
            if (udp_) break;
        }
        return out;
    }
    // True when the stream ended (EOF or reset) within `ms`.
    bool Closed(int ms = 3000) {
        const auto end = Clock::now() + milliseconds(ms);
        while (Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            uint8_t buf[4096];
            if (recv(fd_, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }

private:
    static sockaddr_in To(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        a.sin_port = htons(port);
        return a;
    }
    bool udp_;
    int fd_;
};

inline double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// socat relaying one TCP connection from 127.0.0.1:listenPort to 127.0.0.1:targetPort, with
// the bytes of each direction dumped to a file. It serves a single connection, so killing it
// cuts the path and a new relay on the same port restores it.
class SocatRelay {
public:
    SocatRelay(uint16_t listenPort, uint16_t targetPort) : port_(listenPort) {
        const std::string socat = kvtest::findProgram("socat");
        if (socat.empty()) return;
        process_.reset(new kvtest::PeerProcess(
            {socat, "-d", "-d", "-r", dir_.file("up"), "-R", dir_.file("down"),
             "TCP4-LISTEN:" + std::to_string(listenPort) + ",bind=127.0.0.1,reuseaddr",
             "TCP4:127.0.0.1:" + std::to_string(targetPort)},
            dir_.file("output")));
        // Connecting to find out would use up its one connection, and a client that is already
        // trying may take that connection before a look at the listeners sees it: socat's own
        // notice says when it listens.
        ready_ = kvtest::waitFor(
            [&] {
                const std::vector<uint8_t> said = Read(dir_.file("output"));
                return std::string(said.begin(), said.end()).find(" listening on ") != std::string::npos;
            },
            std::chrono::seconds(5));
    }
    bool ready() const { return ready_; }
    // Stops it moving bytes (returns once it is stopped); what is sent meanwhile waits in its
    // socket buffers.
    bool Freeze() {
        if (!process_ || !process_->running()) return false;
        kill(process_->pid(), SIGSTOP);
        return kvtest::waitFor([&] { return State(process_->pid()) == 'T'; }, std::chrono::seconds(5));
    }
    // Kills it at once: both of its connections break.
    void Kill() {
        if (!process_) return;
        if (process_->running()) kill(process_->pid(), SIGKILL);
        process_->stop();
        kvtest::waitFor([&] { return !Listening(port_); }, std::chrono::seconds(2));
    }
    // The bytes it carried towards the target (up) and back (down).
    std::vector<uint8_t> Up() const { return Read(dir_.file("up")); }
    std::vector<uint8_t> Down() const { return Read(dir_.file("down")); }

    // Whether a socket listens on 127.0.0.1:port (from /proc/net/tcp, state 0A).
    static bool Listening(uint16_t port) {
        std::ifstream in("/proc/net/tcp");
        std::string line;
        char want[32];
        std::snprintf(want, sizeof want, "0100007F:%04X", unsigned(port));
        while (std::getline(in, line))
            if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
        return false;
    }

private:
    // The state letter of /proc/PID/stat (after the parenthesised name).
    static char State(int pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    }
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    kvtest::TempDir dir_;
    uint16_t port_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    bool ready_ = false;
};

// One session packet cut from a recorded TCP stream.
struct StreamPacket {
    int type;
    std::vector<uint8_t> bytes;
};
// Cuts a stream into packets by their size field (bytes 0-1, big-endian, whole packet); a
// trailing partial packet is left out.
inline std::vector<StreamPacket> CutStream(const std::vector<uint8_t>& s) {
    std::vector<StreamPacket> out;
    size_t at = 0;
    while (at + 5 <= s.size()) {
        const size_t size = size_t(s[at]) << 8 | s[at + 1];
        if (size < 5 || at + size > s.size()) break;
        out.push_back({s[at + 4] >> 4, std::vector<uint8_t>(s.begin() + at, s.begin() + at + size)});
        at += size;
    }
    return out;
}

// The times at which lines containing `text` were written to the log from now on.
class LogTimeline {
public:
    LogTimeline(nettest::CapturingLogMgr& log, std::string text)
        : log_(log), text_(std::move(text)), start_(Clock::now()) {}

    std::vector<Clock::time_point> Times() {
        std::vector<Clock::time_point> out;
        for (const Clock::time_point& t : log_.Times(text_))
            if (t >= start_) out.push_back(t);
        return out;
    }

private:
    nettest::CapturingLogMgr& log_;
    std::string text_;
    Clock::time_point start_;
};

// Makes the socket layer's UDP socket bound to `port` fail as a broken socket does: its
// descriptor is replaced by a readable pipe, so the next read fails (ENOTSOCK). False when
// no such socket was found.
inline bool BreakUdpSocket(uint16_t port) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return false;
    int found = -1;
    for (int i = 0; i < 4096 && found < 0; ++i) {
        dirent* e = readdir(dir);
        if (!e) break;
        const int fd = std::atoi(e->d_name);
        if (fd <= 2) continue;
        int type = 0;
        socklen_t tl = sizeof type;
        sockaddr_in a{};
        socklen_t al = sizeof a;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) != 0 || type != SOCK_DGRAM) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0 || a.sin_family != AF_INET) continue;
        if (ntohs(a.sin_port) == port) found = fd;
    }
    closedir(dir);
    if (found < 0) return false;
    int p[2];
    if (pipe(p) != 0) return false;
    const bool ok = write(p[1], "x", 1) == 1 && dup2(p[0], found) == found;
    close(p[0]);
    close(p[1]);
    return ok;
}

}  // namespace smtest
