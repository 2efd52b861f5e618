// A control session whose client drains slowly while an independent peer
// (tests/peers/flood_peer.py) sends 100,000 packets as fast as TCP lets it: every packet
// arrives once and in order, nothing is acknowledged before the client has it queued, and the
// peer's sending blocks instead. Run plain, scrambled, and with the socket layer's or the
// session manager's event records capped so that allocation fails often.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"

namespace {

using smtest::Clock;
using std::chrono::milliseconds;

constexpr uint32_t kPackets = 100000;
constexpr uint32_t kPayload = 16;
// System buffers of both ends of the connection: small, so that what the client does not read
// soon stops the peer (the kernel would otherwise take megabytes on loopback).
constexpr int kSystemBuffer = 131072;

// tests/peers/flood_peer.py serving one session, stopped on destruction.
class FloodPeer {
public:
    FloodPeer(uint32_t count, uint32_t size, int security)
        : ready_(dir_.file("ready")), result_(dir_.file("result")) {
        process_.reset(
            new kvtest::PeerProcess({"/usr/bin/python3", kvtest::sourceDir() + "/tests/peers/flood_peer.py",
                                     "--ready", ready_, "--result", result_, "--count", std::to_string(count),
                                     "--size", std::to_string(size), "--security", std::to_string(security),
                                     "--sndbuf", std::to_string(kSystemBuffer), "--limit", "90"},
                                    dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        std::string proto, host;
        in >> proto >> host >> port_;
    }
    std::string item() const { return "TCP:127.0.0.1:" + std::to_string(port_); }
    bool ready() const { return port_ != 0; }
    // The peer's summary, once it has ended its run (empty until then).
    std::string Result() const {
        std::ifstream in(result_);
        std::string line;
        std::getline(in, line);
        return line;
    }

private:
    kvtest::TempDir dir_;
    std::string ready_, result_;
    uint16_t port_ = 0;
    std::unique_ptr<kvtest::PeerProcess> process_;
};

// The client: takes events on a thread of its own, slowly in stretches. Each cycle it takes
// nothing for a while, then takes events at 1 ms each, then as fast as they come; the sleeps
// pace the client on purpose, so that the peer outruns it again and again.
class SlowReader {
public:
    struct Pace {
        milliseconds stall{150};
        uint32_t slowEvents = 100;
        milliseconds perSlowEvent{1};
        uint32_t cycleEvents = 25000;
    };

    SlowReader(ISessionManager2* mgr, Pace pace) : mgr_(mgr), pace_(pace) {}
    ~SlowReader() { Stop(); }

    WBASE_NOTIFY Notify() {
        return WBASELIB::MakeFunctionNotify(&SlowReader::Deliver, 77, reinterpret_cast<uint64_t>(this));
    }
    void Start(uint16_t sid) {
        sid_ = sid;
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool WaitData(uint32_t count, milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_);
        return done_.wait_for(lock, limit, [&] { return data_ >= count || !firstError_.empty(); });
    }
    uint32_t Data() {
        std::lock_guard<std::mutex> g(m_);
        return data_;
    }
    uint32_t Count(uint32_t type) {
        std::lock_guard<std::mutex> g(m_);
        return types_[type];
    }
    std::string FirstError() {
        std::lock_guard<std::mutex> g(m_);
        return firstError_;
    }

private:
    static int Deliver(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<SlowReader*>(user);
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->notified_ = true;
        }
        self->cv_.notify_all();
        return 1;
    }

    // Payload k: k as 4 bytes big-endian, then (k + i) & 0xFF.
    void Check(const uint8_t* p, uint32_t n) {
        const uint32_t k = data_;
        std::string error;
        if (n != kPayload) {
            error = "packet " + std::to_string(k) + " has " + std::to_string(n) + " bytes";
        } else {
            const uint32_t index = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            if (index != k)
                error = "packet " + std::to_string(k) + " carries number " + std::to_string(index);
            for (uint32_t i = 4; i < n && error.empty(); ++i)
                if (p[i] != uint8_t(k + i - 4)) error = "packet " + std::to_string(k) + " is corrupt";
        }
        if (!error.empty() && firstError_.empty()) firstError_ = error;
        ++data_;
    }

    bool TakeOne() {
        SESSION_EVENT* ev = mgr_->GetEvent(sid_);
        if (!ev) return false;
        {
            std::lock_guard<std::mutex> g(m_);
            ++types_[ev->type];
            if (ev->type == SESSION_EVENT_DATA) Check(ev->data, ev->dataLen);
        }
        mgr_->FreeEvent(sid_, ev);
        done_.notify_all();
        return true;
    }

    void Run() {
        uint32_t inCycle = 0;
        for (;;) {
            if (inCycle == 0) {
                std::unique_lock<std::mutex> lock(m_);
                if (cv_.wait_for(lock, pace_.stall, [&] { return stop_; })) return;
            }
            const bool slow = inCycle < pace_.slowEvents;
            if (TakeOne()) {
                inCycle = (inCycle + 1) % pace_.cycleEvents;
                if (slow) std::this_thread::sleep_for(pace_.perSlowEvent);
                continue;
            }
            std::unique_lock<std::mutex> lock(m_);
            if (cv_.wait_for(lock, milliseconds(20), [&] { return stop_ || notified_; }) && stop_) return;
            notified_ = false;
        }
    }

    ISessionManager2* mgr_;
    Pace pace_;
    uint16_t sid_ = 0;
    std::mutex m_;
    std::condition_variable cv_, done_;
    bool notified_ = false;
    bool stop_ = false;
    uint32_t data_ = 0;
    std::map<uint32_t, uint32_t> types_;
    std::string firstError_;
    std::thread thread_;
};

struct FloodRow {
    const char* name;
    int security;
    uint32_t socketEventLimit;   // the socket layer's event records (0: no cap)
    uint32_t sessionEventLimit;  // the session manager's event records (0: no cap)
    const char* shortageLine;    // the line that shows allocation failed, when it must
};

class SlowReaderFlood : public ::testing::TestWithParam<FloodRow> {};

TEST_P(SlowReaderFlood, EveryPacketArrivesOnceInOrderAndThePeerBlocks) {
    const FloodRow& row = GetParam();
    sessiontest::TestServices services(true, row.socketEventLimit);
    ASSERT_TRUE(services.started());
    FloodPeer peer(kPackets, kPayload, row.security);
    ASSERT_TRUE(peer.ready());
    SESSIONMGR::SessionManagerSettings settings = smtest::ShortSettings();
    settings.connect.eventPoolLimit = row.sessionEventLimit;
    smtest::Manager mgr(&services, settings);
    ASSERT_TRUE(mgr.started());

    SlowReader reader(mgr.get(), SlowReader::Pace{});
    WBASE_NOTIFY notify = reader.Notify();
    const uint16_t sid = mgr->CreateSession(peer.item().c_str(), SESSIONTYPE_CONTROL, 9, &notify);
    ASSERT_NE(sid, 0);
    const auto start = Clock::now();
    reader.Start(sid);
    ASSERT_TRUE(kvtest::waitFor([&] { return reader.Count(SESSION_EVENT_CREATED) == 1; }));
    const int recvBuffer = kSystemBuffer;
    mgr->SetSessionParam(sid, SESSIONMGR::CWSession::kParamSysRecvBuf,
                         reinterpret_cast<const char*>(&recvBuffer), sizeof recvBuffer);
    // The peer starts when it has the first data packet, with the buffer already small.
    char go = 1;
    ASSERT_EQ(mgr->Send(sid, &go, 1), S_OK);
    EXPECT_TRUE(reader.WaitData(kPackets, milliseconds(60000)));
    const double ms = smtest::Ms(start, Clock::now());
    EXPECT_EQ(reader.FirstError(), "");
    EXPECT_EQ(reader.Data(), kPackets);
    EXPECT_TRUE(kvtest::waitFor([&] { return !peer.Result().empty(); }, std::chrono::seconds(10)));
    reader.Stop();
    mgr->CloseSession(sid);

    const std::string result = peer.Result();
    EXPECT_EQ(kvtest::jsonNumber(result, "acked", -1), kPackets) << result;
    EXPECT_EQ(kvtest::jsonNumber(result, "wrapped", -1), 0) << result;
    EXPECT_GE(kvtest::jsonNumber(result, "blocked", -1), 1) << result;
    EXPECT_EQ(reader.Count(SESSION_EVENT_CREATED), 1u);
    EXPECT_EQ(reader.Count(SESSION_EVENT_RECONNECTING), 0u);
    EXPECT_EQ(services.log().Count("Lost packet"), 0u);
    EXPECT_EQ(services.log().Count("Duplicate packet dropped"), 0u);
    EXPECT_GE(services.log().Count("Hold sock read"), 1u);
    if (row.shortageLine) {
        EXPECT_GE(services.log().Count(row.shortageLine), 1u) << row.shortageLine;
    }
    std::printf("[ %s ] %u packets in %.0f ms; peer: %s\n", row.name, unsigned(kPackets), ms, result.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SlowReaderFlood,
    ::testing::Values(FloodRow{"Plain", 0, 0, 0, nullptr}, FloodRow{"Scrambled", 1, 0, 0, nullptr},
                      FloodRow{"TinySocketEventPool", 0, 4, 0, "no event for"},
                      FloodRow{"SmallSessionEventPool", 1, 0, 64, "alloca event failed"}),
    [](const ::testing::TestParamInfo<FloodRow>& info) { return std::string(info.param.name); });

}  // namespace
