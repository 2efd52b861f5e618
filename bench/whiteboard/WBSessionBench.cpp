// A stroke from one participant to another through service/servers/whiteboard_server.py on
// loopback, against a raw session packet of the same size through the same server, in the
// same run:
//   stroke: from the release of the mouse at A (engine, document side, session client) to the
//     object on B's page, through B's session thread, worker, hand-off and main thread (the
//     benchmark's thread, asleep until something is handed to it);
//   raw: the same payload, prepared beforehand, sent with the session layer's Send from one
//     session and taken with GetEvent from another once its notification has woken the
//     benchmark's thread; both sessions are logged into a document of their own;
// "ratio" is the stroke's median over the raw packet's (goal <= 1.5).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keystone/sessionmanager/SessionManager.h"
#include "platform/MainThreadPost.h"
#include "whiteboard/engine/HeadlessViews.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/sync/ClientSocket.h"
#include "whiteboard/sync/peer/WBPeerRig.h"

#include "../sessionmanager/BenchServices.h"
#include "../sessionmanager/BenchSessions.h"
#include "../support/BenchSupport.h"

namespace {

using kvbench::Clock;
using kvbench::Manager;

// Strokes drawn on one board before the next is opened.
constexpr int kStrokesPerBoard = 25;
constexpr uint16_t kApp = 30;
constexpr _GUID kStrokeDocument = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr _GUID kRawDocument = {0x0A0B0C0E, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 9}};

void HandOff(MsgHandler* handler, CMsgMpNode* node) {
    platform::mainThreadPost()->post([handler, node] { handler->handleMsg(node); });
}

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

// Wakes a thread that sleeps until something happened.
struct Wakeup {
    std::mutex lock;
    std::condition_variable signal;
    uint64_t count = 0;

    void Raise() {
        {
            std::lock_guard<std::mutex> g(lock);
            ++count;
        }
        signal.notify_one();
    }
    // Sleeps until the count passes `seen` or `until`; the count.
    uint64_t Wait(uint64_t seen, Clock::time_point until) {
        std::unique_lock<std::mutex> g(lock);
        signal.wait_until(g, until, [&] { return count != seen; });
        return count;
    }
    uint64_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return count;
    }
    static int Notify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
        reinterpret_cast<Wakeup*>(user)->Raise();
        return 1;
    }
};

// The benchmark's thread as the main thread: what is handed over runs when it turns.
class MainLoop final : public platform::MainThreadPost {
public:
    bool post(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> g(wakeup_.lock);
            queue_.push_back(std::move(fn));
        }
        wakeup_.Raise();
        return true;
    }
    // Runs what is handed over, asleep in between, until `done` holds (bounded).
    bool Turn(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (uint64_t seen = wakeup_.Count();; seen = wakeup_.Wait(seen, end)) {
            std::vector<std::function<void()>> ready;
            {
                std::lock_guard<std::mutex> g(wakeup_.lock);
                ready.swap(queue_);
            }
            for (auto& fn : ready) fn();
            if (done()) return true;
            if (Clock::now() >= end) return false;
        }
    }

private:
    Wakeup wakeup_;
    std::vector<std::function<void()>> queue_;
};

// One participant: the engine on headless views, networked through its session client.
struct Participant {
    Participant(ISessionManager2* manager, IComponentFactory* services, const std::string& link) {
        board.Initialized(&delegate, nullptr, 800, 1024);
        client.Initialized(manager, services, nullptr, WBASELIB::MakeFunctionNotify(&Ignore, 204, 0), &HandOff);
        client.SetNetWorkResponse(&board);
        board.SetRequestNetWork(&client);
        client.Create(&kStrokeDocument, 1001, 1, kApp, link.c_str());
    }
    ~Participant() { board.SetRequestNetWork(nullptr); }
    korvani::IPage* Page(int wbId) {
        for (auto it = delegate.views.rbegin(); it != delegate.views.rend(); ++it)
            if ((*it)->GetDoc() && (*it)->GetDoc()->GetWBId() == wbId) return (*it)->GetDoc()->GetPage(0);
        return nullptr;
    }
    wbtest::HeadlessView* View(int wbId) {
        for (auto& v : delegate.views)
            if (v->GetDoc() && v->GetDoc()->GetWBId() == wbId) return v->Cur();
        return nullptr;
    }

    wbtest::ScriptedDelegate delegate;
    CKVWhiteBoard board;
    ClientSocket client;
};

// A session whose events the benchmark's thread takes when the notification wakes it.
struct RawSession {
    RawSession(ISessionManager2* m, const std::string& link) : manager(m) {
        WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Wakeup::Notify, 200, reinterpret_cast<uint64_t>(&wakeup));
        id = manager->CreateSession(link.c_str(), SESSIONTYPE_CONTROL, kApp, &notify);
    }
    ~RawSession() {
        if (id) manager->CloseSession(id);
    }
    // The next event of `type` (others are dropped), waited for until `limit`; its data.
    bool Take(uint32_t type, std::vector<uint8_t>* data, Clock::time_point limit) {
        for (uint64_t seen = wakeup.Count(); Clock::now() < limit;) {
            SESSION_EVENT* ev = manager->GetEvent(id);
            if (!ev) {
                seen = wakeup.Wait(seen, limit);
                continue;
            }
            const bool match = ev->type == type;
            if (match && data) data->assign(ev->data, ev->data + ev->dataLen);
            manager->FreeEvent(id, ev);
            if (match) return true;
        }
        return false;
    }
    bool Send(std::vector<uint8_t>& payload) {
        return manager->Send(id, reinterpret_cast<char*>(payload.data()), uint32_t(payload.size())) == S_OK;
    }

    ISessionManager2* manager;
    Wakeup wakeup;
    uint16_t id = 0;
};

// A body framed as the client frames it: flag 0 and the body, or flag 1 and its zlib stream
// when it is longer than 256 bytes.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
    if (body.size() > 256) {
        uLongf n = compressBound(uLong(body.size()));
        std::vector<uint8_t> out(1 + n, 1);
        compress(out.data() + 1, &n, body.data(), uLong(body.size()));
        out.resize(1 + n);
        return out;
    }
    std::vector<uint8_t> out(1 + body.size(), 0);
    std::copy(body.begin(), body.end(), out.begin() + 1);
    return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

void BM_StrokeAgainstRawPacket(benchmark::State& state) {
    wbpeer::WBServer server;
    if (!server.ready()) {
        state.SkipWithError("the whiteboard server did not start");
        return;
    }
    BenchServices services(100);
    SESSIONMGR::SessionManagerSettings settings;
    settings.dataAckDelayMs = 10;
    Manager manager(&services, settings);
    MainLoop loop;
    platform::setMainThreadPost(&loop);
    auto turn = [&](const std::function<bool()>& done) { return loop.Turn(done); };
    {
        Participant a(manager.get(), &services, server.link());
        Participant b(manager.get(), &services, server.link());
        RawSession r1(manager.get(), server.link()), r2(manager.get(), server.link());
        const auto limit = Clock::now() + std::chrono::seconds(10);
        // LoginReq of the raw sessions: flag 0 | id 0x1500 | 0 | 0 | user | check code | GUID.
        std::vector<uint8_t> login(13 + sizeof kRawDocument, 0);
        login[1] = 0x00;
        login[2] = 0x15;
        login[5] = 1;
        login[9] = 1;
        std::memcpy(login.data() + 13, &kRawDocument, sizeof kRawDocument);
        const bool ready = r1.Take(SESSION_EVENT_CREATED, nullptr, limit) &&
                           r2.Take(SESSION_EVENT_CREATED, nullptr, limit) && r1.Send(login) && r2.Send(login) &&
                           r1.Take(SESSION_EVENT_DATA, nullptr, limit) && r2.Take(SESSION_EVENT_DATA, nullptr, limit) &&
                           turn([&] { return a.client.IsWBLogin() && b.client.IsWBLogin(); });
        if (!ready) {
            state.SkipWithError("the participants did not log in");
        } else {
            a.board.SetDrawTool(KVToolPen);
            std::vector<double> strokeNs, rawNs;
            std::vector<uint8_t> payload;
            int board = 0;
            int onBoard = kStrokesPerBoard;
            for (auto _ : state) {
                if (onBoard == kStrokesPerBoard) {
                    // A fresh board now and then: the server's work per stroke stays that of a
                    // small page, as it is for the raw packets.
                    state.PauseTiming();
                    if (board) a.board.CloseWB(board);
                    board = a.board.OpenLocalWB(nullptr);
                    onBoard = 0;
                    const bool opened = turn([&] { return b.Page(board) != nullptr; });
                    state.ResumeTiming();
                    if (!opened) {
                        state.SkipWithError("a board did not arrive");
                        break;
                    }
                }
                wbtest::HeadlessView* view = a.View(board);
                const int y = 20 + 30 * onBoard;
                // The pointer's position updates of the moves are not part of the stroke's way.
                a.board.SetRequestNetWork(nullptr);
                view->OnMouseDown(100, y);
                for (int x = 120; x <= 300; x += 20) view->OnMouseMove(x, y + x / 40);
                a.board.SetRequestNetWork(&a.client);
                const auto t0 = Clock::now();
                view->OnMouseUp(320, y + 8);
                ++onBoard;
                if (!turn([&] { return b.Page(board)->GetDrawObjects() == onBoard; })) {
                    state.SkipWithError("a stroke did not arrive");
                    break;
                }
                const auto t1 = Clock::now();
                if (payload.empty()) {
                    // The stroke's node message as the server took it, framed as the client
                    // framed it.
                    for (const wbpeer::ServerEvent& e : server.received(0x1505))
                        if (e.body.find("4f626a") != std::string::npos) payload = Frame(FromHex(e.body));
                    if (payload.empty()) {
                        state.SkipWithError("the stroke's payload was not recorded");
                        break;
                    }
                }
                const auto t2 = Clock::now();
                std::vector<uint8_t> got;
                if (!r1.Send(payload) || !r2.Take(SESSION_EVENT_DATA, &got, Clock::now() + std::chrono::seconds(5))) {
                    state.SkipWithError("a raw packet did not arrive");
                    break;
                }
                const auto t3 = Clock::now();
                strokeNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
                rawNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count());
            }
            const kvbench::Percentiles stroke = kvbench::reportPercentiles(state, "stroke", strokeNs, "us", 1000);
            const kvbench::Percentiles raw = kvbench::reportPercentiles(state, "raw", rawNs, "us", 1000);
            state.counters["payload_bytes"] = double(payload.size());
            state.counters["ratio"] = kvbench::ratioOrZero(stroke.p50, raw.p50);
        }
    }
    loop.Turn([] { return true; });
    platform::setMainThreadPost(nullptr);
}

}  // namespace

BENCHMARK(BM_StrokeAgainstRawPacket)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_MAIN();
