// The whiteboard synchronisation's two hot paths, each against a baseline in the same run:
//   indicator updates: one ModifyDocNode per pointer move, built (TinyXML element, print,
//     body, framing) and sent over a loopback control session between two session managers,
//     against the session layer's Send of the same payloads prepared beforehand; "ratio" is
//     the updates' rate over the plain Sends' rate (goal >= 0.8);
//   loading a fetched document of about 2 MB (20 boards of 500 strokes) into the engine on
//     headless views, against TinyXML parsing the same text alone; "ratio" is the parse time
//     over the load time (goal >= 0.3).
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <string>
#include <vector>

#include "keystone/sessionmanager/SessionManager.h"
#include "whiteboard/engine/HeadlessViews.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/sync/WBDocSync.h"

#include "../sessionmanager/BenchServices.h"
#include "../sessionmanager/BenchSessions.h"
#include "../support/BenchNet.h"

namespace {

using kvbench::Client;
using kvbench::Manager;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint16_t kApp = 0x0130;
constexpr int kBoard = 7;
// Pointer moves sent between two waits for the server to have them all.
constexpr int kBatch = 256;

double Nanos(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

SESSIONMGR::SessionManagerSettings QuickAcks() {
    SESSIONMGR::SessionManagerSettings s;
    // Acknowledged soon, so that the send window never fills during a batch.
    s.dataAckDelayMs = 10;
    return s;
}

// The payload the document side sends for a pointer move to (x, y), written by hand: flag 0,
// id 0x1506, counted path, counted XML.
std::vector<uint8_t> IndicatorPayload(int x, int y) {
    const std::string path = "WBItem ID=" + std::to_string(kBoard) + "/Indicator";
    const std::string xml = "<Indicator X=\"" + std::to_string(x) + "\" Y=\"" + std::to_string(y) + "\" />";
    std::vector<uint8_t> p{0, 0x06, 0x15};
    for (const std::string* s : {&path, &xml}) {
        const size_t n = s->size() + 1;
        p.push_back(uint8_t(n));
        p.push_back(uint8_t(n >> 8));
        p.insert(p.end(), s->begin(), s->end());
        p.push_back(0);
    }
    return p;
}

void BM_IndicatorUpdatesAgainstPlainSend(benchmark::State& state) {
    BenchServices services(100);
    Manager server(&services, QuickAcks()), client(&services, QuickAcks());
    Client serverEvents(server.get()), clientEvents(client.get());
    uint16_t port = kvbench::FreeLoopbackPort(SOCK_STREAM);
    server->AddTcpListen2(kvbench::Loopback(), port, 1);
    WBASE_NOTIFY serverNotify = serverEvents.Notify();
    server->RegisterApplication(kApp, &serverNotify, 0);
    WBASE_NOTIFY clientNotify = clientEvents.Notify();
    const std::string link = "TCP:127.0.0.1:" + std::to_string(port);
    const uint16_t sid = client->CreateSession(link.c_str(), SESSIONTYPE_CONTROL, kApp, &clientNotify);
    if (!sid || !clientEvents.Wait([](Client& c) { return c.events[SESSION_EVENT_CREATED] > 0; })) {
        state.SkipWithError("no session");
        return;
    }
    CWBDocSync sync;
    if (!sync.AttachSession(client.get(), services.memory(), sid)) {
        state.SkipWithError("no processor");
        return;
    }
    // The server's acceptance of the login, as it arrives (its GetDocReq goes out too).
    const uint8_t accepted[] = {0, 0x10, 0x15, 0, 0, 0, 0};
    sync.ProcessMsg(accepted, sizeof accepted);
    uint64_t expected = 1;
    if (!serverEvents.Wait([&](Client& c) { return c.dataPackets >= expected; })) {
        state.SkipWithError("no login");
        return;
    }
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < kBatch; ++i) payloads.push_back(IndicatorPayload(100 + i, 200 + i));

    double syncNs = 0, sendNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) sync.RequestModifyIndicator(kBoard, 100 + i, 200 + i);
        const auto t1 = Clock::now();
        expected += kBatch;
        if (!serverEvents.Wait([&](Client& c) { return c.dataPackets >= expected; }, milliseconds(5000))) {
            state.SkipWithError("updates lost");
            return;
        }
        const auto t2 = Clock::now();
        for (const std::vector<uint8_t>& p : payloads)
            client->Send(sid, reinterpret_cast<char*>(const_cast<uint8_t*>(p.data())), uint32_t(p.size()));
        const auto t3 = Clock::now();
        expected += kBatch;
        if (!serverEvents.Wait([&](Client& c) { return c.dataPackets >= expected; }, milliseconds(5000))) {
            state.SkipWithError("payloads lost");
            return;
        }
        syncNs += Nanos(t0, t1);
        sendNs += Nanos(t2, t3);
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["updates_per_s"] = syncNs > 0 ? n * 1e9 / syncNs : 0;
    state.counters["plain_sends_per_s"] = sendNs > 0 ? n * 1e9 / sendNs : 0;
    state.counters["ratio"] = syncNs > 0 ? sendNs / syncNs : 0;
    client->CloseSession(sid);
}

// 20 boards of one page with 500 strokes of five points each: about 2 MB of text.
std::string TwoMegabyteDocument() {
    std::string text = "<Doc>";
    int id = 1;
    for (int b = 1; b <= 20; ++b) {
        text += "<WBItem ID=\"" + std::to_string(b) + "\" Name=\"Board " + std::to_string(b) +
                "\"><FileList /><Tool Sel=\"1\" Zoom=\"100\" /><Rotate Angle=\"0\" /><BkColor color=\"16777215\" />"
                "<Indicator X=\"0\" Y=\"0\" /><Doc Count=\"1\" Width=\"800\" Height=\"1024\" Type=\"1\"><Page Id=\"1\">";
        for (int s = 0; s < 500; ++s, ++id) {
            text += "<Obj ID=\"" + std::to_string(id) + "\" Type=\"" + (s % 5 ? "3" : "4") +
                    "\" LS=\"0\" LW=\"4\" LC=\"16711680\">";
            for (int p = 0; p < 5; ++p)
                text += "<Pt Id=\"" + std::to_string(p) + "\" X=\"" + std::to_string((s * 7 + p * 13) % 800) +
                        "\" Y=\"" + std::to_string((s * 11 + p * 17) % 1024) + "\" />";
            text += "</Obj>";
        }
        text += "</Page></Doc><Scroll ptX=\"0\" ptY=\"0\" cxRate=\"100\" cyRate=\"100\" /><Action Name=\"\" /></WBItem>";
    }
    return text + "<WBSel Sel=\"1\" /></Doc>";
}

void BM_LoadDocumentAgainstTinyXmlParse(benchmark::State& state) {
    const std::string text = TwoMegabyteDocument();
    double loadNs = 0, parseNs = 0;
    int boards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto delegate = std::make_unique<wbtest::ScriptedDelegate>();
        auto board = std::make_unique<CKVWhiteBoard>();
        board->Initialized(delegate.get(), nullptr, 800, 1024);
        CWBDocSync sync;
        sync.SetNetWorkResponse(board.get());
        state.ResumeTiming();
        const auto t0 = Clock::now();
        sync.OnGetDocRep(text.c_str(), uint32_t(text.size()));
        const auto t1 = Clock::now();
        {
            TiXmlDocument doc;
            doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
            benchmark::DoNotOptimize(doc.RootElement());
        }
        const auto t2 = Clock::now();
        loadNs += Nanos(t0, t1);
        parseNs += Nanos(t1, t2);
        boards = board->GetWBCount();
        state.PauseTiming();
        board.reset();
        delegate.reset();
        state.ResumeTiming();
    }
    if (boards != 20) state.SkipWithError("the document did not load");
    const double n = double(state.iterations());
    state.counters["document_bytes"] = double(text.size());
    state.counters["load_ms"] = loadNs / n / 1e6;
    state.counters["parse_ms"] = parseNs / n / 1e6;
    state.counters["ratio"] = loadNs > 0 ? parseNs / loadNs : 0;
}

}  // namespace

BENCHMARK(BM_IndicatorUpdatesAgainstPlainSend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadDocumentAgainstTinyXmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
