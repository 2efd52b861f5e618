// The slow reader as figures: a peer written here from the packet layouts floods one control
// session while the client takes one event per millisecond. Reported: packets lost (goal 0),
// how long the peer's sending was blocked, and the client's peak heap while it lagged, next
// to the bound the design gives (the session queue, what the socket layer reads before it
// pauses, and the system buffers stay in the kernel) and to the same flood drained at full
// speed in the same run (the baseline).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "../support/BenchNet.h"
#include "../support/BenchSupport.h"
#include "BenchServices.h"
#include "BenchSessions.h"
#include "keystone/sessionmanager/Session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kPackets = 10000;
// Payloads large enough that the flood outgrows the system buffers of both ends.
constexpr uint32_t kPayload = 100;
// System buffers of both ends, as in the slow-reader test.
constexpr int kSystemBuffer = 131072;

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The server end: answers the SessionReq, waits for the client's first data packet, then
// sends kPackets numbered SessionData packets as fast as the connection takes them and reads
// the SessionDataAcks.
class FloodServer {
public:
    FloodServer() { listener_ = kvbench::BoundLoopback(SOCK_STREAM, 1, port_); }
    ~FloodServer() {
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) close(conn_);
        close(listener_);
    }
    std::string Item() const { return "TCP:127.0.0.1:" + std::to_string(port_); }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    uint32_t acked() const { return acked_; }
    double blockedMs() const { return blockedMs_; }
    bool blocked() const { return blockedNow_; }

private:
    bool ReadFull(uint8_t* p, size_t n) {
        while (n) {
            const ssize_t r = recv(conn_, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    void Run() {
        conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn_ < 0) return;
        setsockopt(conn_, SOL_SOCKET, SO_SNDBUF, &kSystemBuffer, sizeof kSystemBuffer);
        // SessionReq: size 12 | 0 | 0x12 | count and type | app (2) | requester id (2) | 0 1.
        uint8_t req[12];
        if (!ReadFull(req, sizeof req)) return;
        const uint16_t peer = uint16_t(req[8] << 8 | req[9]);
        // SessionAck: size 10 | requester id | 0x22 | security 0, accepted | own id 0x1000 | 0.
        uint8_t ack[10] = {0, 10, 0, 0, 0x22, 0x00, 0x10, 0x00, 0, 0};
        PutBE16(ack + 2, peer);
        send(conn_, ack, sizeof ack, MSG_NOSIGNAL);
        std::atomic<bool> go{false};
        std::thread reader([&] {
            std::vector<uint8_t> in;
            uint8_t buf[65536];
            uint32_t base = 0, last = 0;
            for (;;) {
                const ssize_t r = recv(conn_, buf, sizeof buf, 0);
                if (r <= 0) return;
                in.insert(in.end(), buf, buf + r);
                size_t at = 0;
                while (at + 5 <= in.size()) {
                    const size_t size = size_t(in[at]) << 8 | in[at + 1];
                    if (size < 5 || at + size > in.size()) break;
                    const int type = in[at + 4] >> 4;
                    if (type == 0) go = true;
                    // SessionDataAck: size 8 | our id | 0x52 | 1 | highest number in order.
                    if (type == 5 && size == 8) {
                        const uint32_t seq = uint32_t(in[at + 6]) << 8 | in[at + 7];
                        if (seq < last) base += 65536;
                        last = seq;
                        acked_ = base + seq + 1;
                        if (acked_ >= kPackets) return;
                    }
                    at += size;
                }
                in.erase(in.begin(), in.begin() + long(at));
            }
        });
        while (!go) std::this_thread::sleep_for(milliseconds(1));  // the client's go, on purpose
        // SessionData: size | peer id | 0x02 | number (2) | payload: number (4) then filler.
        const size_t packet = 7 + kPayload;
        std::vector<uint8_t> out;
        for (uint32_t k = 0; k < kPackets; k += 512) {
            out.clear();
            for (uint32_t i = k; i < std::min(kPackets, k + 512); ++i) {
                const size_t at = out.size();
                out.resize(at + packet);
                uint8_t* p = out.data() + at;
                PutBE16(p, uint16_t(packet));
                PutBE16(p + 2, peer);
                p[4] = 0x02;
                PutBE16(p + 5, uint16_t(i));
                p[7] = uint8_t(i >> 24);
                p[8] = uint8_t(i >> 16);
                p[9] = uint8_t(i >> 8);
                p[10] = uint8_t(i);
                for (uint32_t j = 4; j < kPayload; ++j) p[7 + j] = uint8_t(i + j);
            }
            size_t sent = 0;
            while (sent < out.size()) {
                pollfd w{conn_, POLLOUT, 0};
                const bool wouldBlock = poll(&w, 1, 0) == 0;
                const auto start = Clock::now();
                blockedNow_ = wouldBlock;
                const ssize_t n = send(conn_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                blockedNow_ = false;
                if (wouldBlock)
                    blockedMs_ =
                        blockedMs_ + std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (n <= 0) break;
                sent += size_t(n);
            }
        }
        reader.join();
    }

    int listener_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<uint32_t> acked_{0};
    std::atomic<double> blockedMs_{0};
    std::atomic<bool> blockedNow_{false};
};

struct FloodFigures {
    uint32_t received = 0;
    uint32_t outOfOrder = 0;
    size_t peakHeap = 0;  // above the heap in use when the flood was asked for
    double blockedMs = 0;
    double seconds = 0;
};

// One flood to a client that waits `perEvent` after each event it takes.
FloodFigures Flood(std::chrono::microseconds perEvent) {
    BenchServices services(16);
    kvbench::Manager mgr(&services);
    FloodServer server;
    server.Start();
    std::atomic<bool> ready{false};
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(
        [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
            reinterpret_cast<std::atomic<bool>*>(uintptr_t(user))->store(true);
            return 1;
        },
        1, uint64_t(uintptr_t(&ready)));
    size_t heapBefore = 0;
    const uint16_t sid = mgr->CreateSession(server.Item().c_str(), SESSIONTYPE_CONTROL, 9, &notify);
    FloodFigures f;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(120);
    bool created = false;
    uint32_t next = 0;
    while (f.received < kPackets && Clock::now() < end) {
        SESSION_EVENT* ev = mgr->GetEvent(sid);
        if (!ev) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // nothing queued yet
            continue;
        }
        if (ev->type == SESSION_EVENT_CREATED && !created) {
            created = true;
            const int buffer = kSystemBuffer;
            mgr->SetSessionParam(sid, SESSIONMGR::CWSession::kParamSysRecvBuf,
                                 reinterpret_cast<const char*>(&buffer), sizeof buffer);
            // The heap the session holds from here on is what the flood adds.
            heapBefore = HeapInUse();
            char go = 1;
            mgr->Send(sid, &go, 1);
        } else if (ev->type == SESSION_EVENT_DATA && ev->dataLen == kPayload) {
            const uint32_t k = uint32_t(ev->data[0]) << 24 | uint32_t(ev->data[1]) << 16 |
                               uint32_t(ev->data[2]) << 8 | ev->data[3];
            if (k != next) ++f.outOfOrder;
            next = k + 1;
            ++f.received;
        }
        mgr->FreeEvent(sid, ev);
        const size_t heap = HeapInUse();
        if (created && heap > heapBefore) f.peakHeap = std::max(f.peakHeap, heap - heapBefore);
        // The slow client, on purpose.
        if (perEvent.count() > 0) std::this_thread::sleep_for(perEvent);
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    server.Join();
    f.blockedMs = server.blockedMs();
    mgr->CloseSession(sid);
    return f;
}

// What the design lets the client hold: the session queue's events (each a record and a
// packet buffer of the pool's smallest class, 128 bytes), what the socket layer reads before
// it stops (its receive limit and one read, as packets and as socket events) and its receive
// buffer. The system buffers lie outside the process.
double BoundBytes() {
    const double events = SESSIONMGR::CSessionEventQueue::kCapacity;
    const double perEvent = sizeof(SESSION_EVENT2) + 128 * ((7 + kPayload + 127) / 128);
    const double socketLayer = 32768 + 8192;
    const double packetsHeld = socketLayer / (7 + kPayload);
    return events * perEvent + socketLayer + packetsHeld * 128 + 200 * 96 + 8192;
}

void BM_SlowReader(benchmark::State& state) {
    for (auto _ : state) {
        const FloodFigures fast = Flood(std::chrono::microseconds(0));
        const FloodFigures slow = Flood(std::chrono::microseconds(1000));
        state.counters["packets"] = kPackets;
        state.counters["packets_lost"] = double(kPackets) - slow.received;
        state.counters["out_of_order"] = slow.outOfOrder;
        state.counters["peer_blocked_ms"] = slow.blockedMs;
        state.counters["peak_heap_bytes"] = double(slow.peakHeap);
        state.counters["bound_bytes"] = BoundBytes();
        state.counters["peak_to_bound_ratio"] = kvbench::ratioOrZero(double(slow.peakHeap), BoundBytes());
        state.counters["fast_reader_peak_heap_bytes"] = double(fast.peakHeap);
        state.counters["peak_to_fast_reader_ratio"] =
            kvbench::ratioOrZero(double(slow.peakHeap), double(fast.peakHeap));
        state.counters["seconds"] = slow.seconds;
    }
}
BENCHMARK(BM_SlowReader)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
