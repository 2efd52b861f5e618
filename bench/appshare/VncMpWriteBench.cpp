// VNC-MP writing between two in-process session managers over loopback TCP: WriteData of
// 4 MiB chunks (fragments of 64518 bytes, the blocked ones queued and sent on "writable
// again") against the same packets sent straight with the session layer's Send in the same
// run, MB/s of chunk bytes delivered to the receiving manager. Goal: ratio >= 0.9.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../sessionmanager/BenchServices.h"
#include "../sessionmanager/BenchSessions.h"
#include "../support/BenchNet.h"
#include "../support/BenchSupport.h"
#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace {

using kvbench::Client;
using std::chrono::milliseconds;

constexpr uint16_t kApp = 0x0603;
constexpr uint32_t kChunk = 4u << 20;
constexpr int kChunksPerRound = 16;

// A listening manager and a client manager with one control session between them.
struct Link {
    Link() : server(&services), client(&services), serverEvents(server.get()), clientEvents(client.get()) {
        const uint16_t port = kvbench::FreeLoopbackPort();
        server->AddTcpListen2(kvbench::Loopback(), port, 1);
        WBASE_NOTIFY accept = serverEvents.Notify();
        server->RegisterApplication(kApp, &accept, 0);
        WBASE_NOTIFY notify = clientEvents.Notify();
        const std::string link = "TCP:127.0.0.1:" + std::to_string(port);
        session = client->CreateSession2(link.c_str(), SESSIONTYPE_CONTROL, kApp, &notify, 0);
        if (session && !clientEvents.Wait([](Client& c) { return c.events[SESSION_EVENT_CREATED] > 0; }))
            session = 0;
        void* out = nullptr;
        client->QueryInterface(IID_ISessionManager, &out);
        legacy = static_cast<ISessionManager*>(static_cast<IUnknown*>(out));
    }
    ~Link() {
        if (legacy) legacy->Release();
        client->Stop();
        server->Stop();
    }
    size_t Writable() {
        size_t n = 0;
        clientEvents.Wait([&](Client& c) {
            n = c.events[SESSION_EVENT_WRITABLE];
            return true;
        });
        return n;
    }
    // Waits for a "writable again" after the `seen`-th one.
    bool WaitWritable(size_t seen) {
        return clientEvents.Wait([&](Client& c) { return c.events[SESSION_EVENT_WRITABLE] > seen; },
                                 milliseconds(10000));
    }
    bool WaitDelivered(uint64_t bytes) {
        return serverEvents.Wait([&](Client& c) { return c.dataBytes >= bytes; }, milliseconds(30000));
    }

    BenchServices services{16};
    kvbench::Manager server, client;
    Client serverEvents, clientEvents;
    uint16_t session = 0;
    ISessionManager* legacy = nullptr;
};

// Bytes on the session of one chunk: its payload and a 6-byte header per fragment.
constexpr uint64_t kChunkPacketBytes =
    kChunk + CVncMPMsgProcessor::kDataHeaderSize *
                 ((kChunk + CVncMPMsgProcessor::kFragmentPayload - 1) / CVncMPMsgProcessor::kFragmentPayload);

void BM_VncMpWriteData(benchmark::State& state) {
    Link link;
    if (!link.session || !link.legacy) {
        state.SkipWithError("no session");
        return;
    }
    IVncMPMsgReader reader;
    CVncMPMsgProcessor processor;
    processor.Init(link.legacy, link.services.memory(), &reader, link.session, 0);
    const std::vector<uint8_t> chunk(kChunk, 0x5A);

    // The same packets as WriteData makes, for the plain Send.
    std::vector<std::vector<uint8_t>> packets;
    for (uint32_t at = 0; at < kChunk; at += CVncMPMsgProcessor::kFragmentPayload) {
        const uint32_t n = std::min(CVncMPMsgProcessor::kFragmentPayload, kChunk - at);
        packets.emplace_back(n + CVncMPMsgProcessor::kDataHeaderSize, 0x5A);
    }

    uint64_t delivered = 0;
    uint64_t queued = 0, chunks = 0;
    // Each returns the seconds until the receiver had every byte, or -1 on a failure.
    auto viaWriteData = [&]() -> double {
        const auto start = kvbench::Clock::now();
        for (int i = 0; i < kChunksPerRound; ++i) {
            size_t writable = link.Writable();
            processor.WriteData(chunk.data(), kChunk);
            queued += processor.GetQueuedCount();
            ++chunks;
            while (processor.GetQueuedCount()) {
                if (!link.WaitWritable(writable)) return -1;
                writable = link.Writable();
                processor.SendData();
            }
        }
        delivered += kChunkPacketBytes * kChunksPerRound;
        return link.WaitDelivered(delivered) ? kvbench::secondsSince(start) : -1;
    };
    auto viaSend = [&]() -> double {
        const auto start = kvbench::Clock::now();
        for (int i = 0; i < kChunksPerRound; ++i) {
            for (auto& packet : packets) {
                for (;;) {
                    const size_t writable = link.Writable();
                    const HRESULT hr = link.legacy->Send(link.session, reinterpret_cast<char*>(packet.data()),
                                                         uint32_t(packet.size()));
                    if (hr == S_OK) break;
                    if (hr != E_PENDING || !link.WaitWritable(writable)) return -1;
                }
            }
        }
        delivered += kChunkPacketBytes * kChunksPerRound;
        return link.WaitDelivered(delivered) ? kvbench::secondsSince(start) : -1;
    };

    double vncmpSec = 0, sendSec = 0;
    bool vncmpFirst = true;
    for (auto _ : state) {
        // The order alternates, so that neither side always runs on a warmer connection.
        const double a = vncmpFirst ? viaWriteData() : viaSend();
        const double b = vncmpFirst ? viaSend() : viaWriteData();
        if (a < 0 || b < 0) {
            state.SkipWithError("data lost or never writable again");
            return;
        }
        vncmpSec += vncmpFirst ? a : b;
        sendSec += vncmpFirst ? b : a;
        vncmpFirst = !vncmpFirst;
    }
    processor.Release();
    const double bytes = double(kChunk) * kChunksPerRound * double(state.iterations());
    state.counters["vncmp_MBps"] = bytes / vncmpSec / 1e6;
    state.counters["session_send_MBps"] = bytes / sendSec / 1e6;
    // Fragments held back per chunk: what the session's send window could not take at once.
    state.counters["queued_fragments_per_chunk"] = chunks ? double(queued) / double(chunks) : 0;
    state.counters["ratio_vs_session_send"] = kvbench::ratioOrZero(sendSec, vncmpSec);
}

}  // namespace

BENCHMARK(BM_VncMpWriteData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

BENCHMARK_MAIN();
