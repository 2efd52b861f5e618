// Shared pieces of the session-layer tests: the framework services a session manager takes
// from its factory (a started socket layer with short time constants, the buffer pool and the
// timers), a network whose ping and sends a test can steer, and the Python session peer.
#pragma once

#include <arpa/inet.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/StubComponentFactory.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/IIPConfig.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/PNLogGlobals.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "keystone/wnetwork/NetTestSupport.h"
#include "support/TestSupport.h"

namespace sessiontest {

inline uint32_t Ip(const char* text) {
    return inet_addr(text);
}

inline std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::vector<uint8_t>& v) {
    return Hex(v.data(), v.size());
}
// "00 0c 12" -> bytes.
inline std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

// The socket layer's service with two things a test can steer: ping (the real service, none
// at all as without the privilege for ICMP, or fixed figures answered at once) and sends
// (through to the layer, or recorded and answered with a chosen code).
class TestNetwork final : public CFWNetwork {
public:
    enum class PingMode { Real, Unavailable, Fixed };

    TestNetwork() : CFWNetwork(nullptr) { NonDelegatingAddRef(); }
    // The owner's reference; the object goes with it.
    void Destroy() { NonDelegatingRelease(); }

    void SetPingMode(PingMode mode) { pingMode_ = mode; }
    void SetPingFigure(uint32_t ip, uint32_t averageMs) {
        std::lock_guard<std::mutex> g(m_);
        figures_[ip] = averageMs;
    }
    size_t PingRequests() {
        std::lock_guard<std::mutex> g(m_);
        return pingRequests_;
    }

    struct Sent {
        bool tcp;
        uint32_t sock;
        uint32_t ip;
        uint16_t port;
        std::vector<uint8_t> bytes;
    };
    // While capturing, sends are recorded and answered with `answer` instead of being sent.
    void Capture(bool on, uint32_t answer = WNET_OK) {
        std::lock_guard<std::mutex> g(m_);
        capture_ = on;
        answer_ = answer;
        sent_.clear();
    }
    std::vector<Sent> SentPackets() {
        std::lock_guard<std::mutex> g(m_);
        return sent_;
    }

    // TCP events popped on `thread` are held `delay` before they are handed over, so another
    // thread reading the same socket gets ahead.
    void DelayTcpPops(std::thread::id thread, std::chrono::milliseconds delay) {
        std::lock_guard<std::mutex> g(m_);
        popThread_ = thread;
        popDelay_ = delay;
    }
    WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t ignored) override {
        WNET_EVENT* event = CFWNetwork::TCP_PopupMsg(id, ignored);
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard<std::mutex> g(m_);
            if (std::this_thread::get_id() == popThread_) delay = popDelay_;
        }
        // Holds the chosen thread back on purpose, so that another one gets ahead of it.
        if (event && delay.count() > 0) std::this_thread::sleep_for(delay);  // paces this thread
        return event;
    }

    // Events freed with the other transport's function (UDP events, codes 0x11xx, through
    // TCP_FreeMsg, or TCP events through UDP_FreeMsg).
    size_t MismatchedFrees() {
        std::lock_guard<std::mutex> g(m_);
        return mismatchedFrees_;
    }
    uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* event) override {
        if (event && (event->event & 0xFF00) == 0x1100) CountMismatch();
        return CFWNetwork::TCP_FreeMsg(id, event);
    }
    uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* event) override {
        if (event && (event->event & 0xFF00) == 0x1000) CountMismatch();
        return CFWNetwork::UDP_FreeMsg(id, event);
    }

    uint32_t TCP_Send(uint32_t id, char* data, int length) override {
        if (Record(true, id, 0, 0, data, length)) return answer_;
        return CFWNetwork::TCP_Send(id, data, length);
    }
    uint32_t UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) override {
        if (Record(false, id, ip, port, data, length)) return answer_;
        return CFWNetwork::UDP_Send(id, data, length, ip, port);
    }
    uint32_t Ping(uint32_t ip, WBASE_NOTIFY* notify) override {
        if (pingMode_ == PingMode::Real) return CFWNetwork::Ping(ip, notify);
        if (pingMode_ == PingMode::Unavailable) return WNET_NOT_STARTED;
        {
            std::lock_guard<std::mutex> g(m_);
            ++pingRequests_;
            if (!figures_.count(ip)) return WNET_OK;  // never answers
        }
        // Answered at once, as the service does for a recent figure.
        WBASELIB::DeliverNotify(*notify, WNET_EVENT_PING_RESULT, int64_t(ip));
        return WNET_OK;
    }
    uint32_t GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) override {
        if (pingMode_ == PingMode::Real) return CFWNetwork::GetPingResult(ip, minimum, maximum, average);
        if (pingMode_ == PingMode::Unavailable) return WNET_NOT_STARTED;
        std::lock_guard<std::mutex> g(m_);
        auto it = figures_.find(ip);
        if (it == figures_.end()) return WNET_FAILED;
        for (uint32_t* out : {minimum, maximum, average})
            if (out) *out = it->second;
        return WNET_OK;
    }
    uint32_t RemovePing(uint32_t ip, WBASE_NOTIFY* notify) override {
        if (pingMode_ == PingMode::Real) return CFWNetwork::RemovePing(ip, notify);
        return pingMode_ == PingMode::Unavailable ? WNET_NOT_STARTED : WNET_OK;
    }

private:
    void CountMismatch() {
        std::lock_guard<std::mutex> g(m_);
        ++mismatchedFrees_;
    }
    bool Record(bool tcp, uint32_t sock, uint32_t ip, uint16_t port, const char* data, int length) {
        std::lock_guard<std::mutex> g(m_);
        if (!capture_) return false;
        const auto* p = reinterpret_cast<const uint8_t*>(data);
        sent_.push_back({tcp, sock, ip, port, std::vector<uint8_t>(p, p + length)});
        return true;
    }

    std::mutex m_;
    PingMode pingMode_ = PingMode::Unavailable;
    std::map<uint32_t, uint32_t> figures_;
    size_t pingRequests_ = 0;
    bool capture_ = false;
    uint32_t answer_ = WNET_OK;
    std::thread::id popThread_;
    std::chrono::milliseconds popDelay_{0};
    std::vector<Sent> sent_;
    size_t mismatchedFrees_ = 0;
};

// The component factory as the session manager sees it: hands out the network, the buffer
// pool and the timers through QueryInterface. `startLayer` starts the real socket layer
// with short time constants; without it only captured sends work.
class TestServices final : public kvtest::StubComponentFactory {
public:
    // `eventPoolLimit` caps the socket layer's event records (0: no cap).
    explicit TestServices(bool startLayer = true, uint32_t eventPoolLimit = 0) {
        network_ = new TestNetwork();
        memory_ = new CMemoryAllocator(nullptr, nullptr);
        memory_->NonDelegatingAddRef();
        memory_->Init2(128, 0x800000, 10);
        timers_ = new CTimerAllocator(nullptr);
        timers_->NonDelegatingAddRef();
        timers_->StartTimer(0);
        WNET_SetLogInfo(&log_, 1);
        // The session layer writes to the module's own logger; the tests read the lines of
        // both layers from one place.
        savedLogMgr_ = g_pn_log_mgr.exchange(&log_);
        savedLoggerId_ = g_pn_logger_id.exchange(1);
        if (startLayer) {
            WNET_NETWORK::NetworkTimings timings;
            timings.timerFinestMs = 10;
            timings.timerCoarsestMs = 10;
            timings.checkPeriodMs = 20;
            timings.eventPoolLimit = eventPoolLimit;
            WNET_NETWORK::CGlobalConfig::SetTimings(timings);
            started_ = WNET_Init(1, 1, 1000, 1000, nullptr) == WNET_OK;
            WNET_SetLogInfo(&log_, 1);
        }
    }
    ~TestServices() {
        if (started_) WNET_Release();
        WNET_NETWORK::CGlobalConfig::SetTimings(WNET_NETWORK::NetworkTimings{});
        WNET_SetLogInfo(nullptr, 0);
        g_pn_log_mgr.store(savedLogMgr_);
        g_pn_logger_id.store(savedLoggerId_);
        timers_->StopTimer();
        timers_->NonDelegatingRelease();
        memory_->NonDelegatingRelease();
        network_->Destroy();
    }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    bool started() const { return started_; }
    TestNetwork& network() { return *network_; }
    IMemoryAllocator* memory() { return memory_; }
    nettest::CapturingLogMgr& log() { return log_; }
    // The address list the factory hands out as IIPConfig (none by default); not owned.
    void SetIPConfig(IIPConfig* config) { ipConfig_ = config; }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IWNetwork) return network_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_IMemoryAllocator) return memory_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_ITimerAllocator) return timers_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_IIPConfig && ipConfig_) {
            ipConfig_->AddRef();
            *out = ipConfig_;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    nettest::CapturingLogMgr log_;
    TestNetwork* network_;
    CMemoryAllocator* memory_;
    CTimerAllocator* timers_;
    IIPConfig* ipConfig_ = nullptr;
    Plenova::ILogMgr* savedLogMgr_ = nullptr;
    int64_t savedLoggerId_ = 0;
    bool started_ = false;
};

// service/servers/session_peer.py, started with the given endpoints, stopped on destruction.
class SessionPeerProcess {
public:
    struct Endpoint {
        std::string proto;
        std::string host;
        uint16_t port;
    };
    struct Packet {
        std::string proto, local, remote;
        int type;
        std::string hex;
    };

    // `endpoints`: "--tcp" / "--udp" argument pairs, e.g. {"--udp", "127.0.0.1:0/ping_delay_ms=50"}.
    explicit SessionPeerProcess(const std::vector<std::string>& endpointArgs)
        : ready_(dir_.file("ready")), record_(dir_.file("record")) {
        std::vector<std::string> argv = {
            "/usr/bin/python3", kvtest::sourceDir() + "/service/servers/session_peer.py",
            "--ready",          ready_,
            "--record",         record_};
        argv.insert(argv.end(), endpointArgs.begin(), endpointArgs.end());
        process_.reset(new kvtest::PeerProcess(argv, dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        Endpoint e;
        while (in >> e.proto >> e.host >> e.port) endpoints_.push_back(e);
    }

    bool ready() const { return !endpoints_.empty(); }
    // The n-th endpoint of a kind (TCP endpoints are listed first).
    const Endpoint& endpoint(const std::string& proto, size_t n = 0) const {
        for (const Endpoint& e : endpoints_)
            if (e.proto == proto && n-- == 0) return e;
        static const Endpoint none{"", "", 0};
        return none;
    }
    // "TCP:127.0.0.1:port" for the address list.
    std::string item(const std::string& proto, size_t n = 0) const {
        const Endpoint& e = endpoint(proto, n);
        std::string upper = proto;
        for (char& c : upper) c = char(toupper(c));
        return upper + ":" + e.host + ":" + std::to_string(e.port);
    }

    // Packets the peer received, in order.
    std::vector<Packet> Received() const {
        std::vector<Packet> out;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line)) {
            Packet p;
            p.proto = kvtest::jsonField(line, "proto");
            p.local = kvtest::jsonField(line, "local");
            p.remote = kvtest::jsonField(line, "remote");
            p.type = std::atoi(kvtest::jsonField(line, "type").c_str());
            p.hex = kvtest::jsonField(line, "hex");
            out.push_back(p);
        }
        return out;
    }
    // Packets of `type` that arrived at `endpoint`.
    size_t Count(int type, const Endpoint& at) const {
        size_t n = 0;
        const std::string local = at.host + ":" + std::to_string(at.port);
        for (const Packet& p : Received())
            if (p.type == type && p.local == local) ++n;
        return n;
    }

private:
    kvtest::TempDir dir_;
    std::string ready_, record_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    std::vector<Endpoint> endpoints_;
};

}  // namespace sessiontest
