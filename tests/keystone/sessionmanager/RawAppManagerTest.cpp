// Raw applications of a session manager on loopback, fed by plain sockets: registration,
// the prefix match of UDP datagrams and first TCP reads, the 5000-event UDP queue, a TCP
// application that reads its connection on its own thread and pauses and resumes at the
// queue marks, and connections no application owns.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <list>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "keystone/wnetwork/WNetwork.h"

using namespace smtest;

namespace {

// What a raw application's client was told: the event code and socket of every notify,
// and the thread that told it.
class RawClient {
public:
    WBASE_NOTIFY Notify() {
        return WBASELIB::MakeFunctionNotify(&RawClient::Deliver, 91, reinterpret_cast<uint64_t>(this));
    }
    size_t Notified() {
        std::lock_guard<std::mutex> g(m_);
        return codes_.size();
    }
    bool WaitNotified(size_t n, milliseconds limit = milliseconds(3000)) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, limit, [&] { return codes_.size() >= n; });
    }
    std::vector<uint64_t> Codes() {
        std::lock_guard<std::mutex> g(m_);
        return codes_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> g(m_);
        return threads_;
    }
    // The kernel id of the thread that told the last one.
    int LastTid() {
        std::lock_guard<std::mutex> g(m_);
        return tids_.empty() ? 0 : tids_.back();
    }

private:
    static int Deliver(uint32_t, uint64_t code, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<RawClient*>(user);
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->codes_.push_back(code);
            self->threads_.push_back(std::this_thread::get_id());
            self->tids_.push_back(kvtest::currentThreadId());
        }
        self->cv_.notify_all();
        return 1;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<uint64_t> codes_;
    std::vector<std::thread::id> threads_;
    std::vector<int> tids_;
};

SESSIONRAWAPP App(const std::string& pattern, uint8_t exact, uint8_t tcp, uint8_t udp) {
    SESSIONRAWAPP app{};
    std::memcpy(app.pattern, pattern.data(), std::min<size_t>(pattern.size(), sizeof app.pattern));
    app.patternLen = uint32_t(pattern.size());
    app.exact = exact;
    app.tcp = tcp;
    app.udp = udp;
    return app;
}

std::vector<uint8_t> Text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

class RawAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.started());
        ASSERT_TRUE(mgr_.started());
        tcpPort_ = uint16_t(kvtest::freeLoopbackPort());
        udpPort_ = uint16_t(kvtest::freeLoopbackPort(true));
        ASSERT_NE(mgr_->AddTcpListen2(Loopback(), tcpPort_, 1), 0u);
        ASSERT_NE(mgr_->AddUdpListen2(Loopback(), udpPort_, 1), 0u);
    }
    void TearDown() override { mgr_->Stop(); }

    uint32_t Register(const SESSIONRAWAPP& app, RawClient& client) {
        SESSIONRAWAPP copy = app;
        WBASE_NOTIFY notify = client.Notify();
        return mgr_->RegisterRawApplication(&copy, &notify);
    }
    // The oldest event of `id` as bytes (its code in `code`), given back at once.
    bool Take(uint32_t id, std::vector<uint8_t>* data = nullptr, uint32_t* code = nullptr) {
        WNET_EVENT* event = mgr_->GetRawEvent(id);
        if (!event) return false;
        if (data) data->assign(event->data, event->data + event->dataLen);
        if (code) *code = event->event;
        EXPECT_EQ(mgr_->FreeRawEvent(id, event), S_OK);
        return true;
    }

    sessiontest::TestServices services_;
    Manager mgr_{&services_};
    uint16_t tcpPort_ = 0, udpPort_ = 0;
    // Clients outlive the manager's Stop in TearDown, so no notify reaches a gone client.
    std::list<RawClient> clients_;
    RawClient& NewClient() { return clients_.emplace_back(); }
};

TEST_F(RawAppTest, RegistrationHandsOutIdsFrom65536AndRefusesBadRecords) {
    RawClient& client = NewClient();
    SESSIONRAWAPP app = App("KVRW", 0, 0, 1);
    WBASE_NOTIFY notify = client.Notify();
    EXPECT_EQ(mgr_->RegisterRawApplication(nullptr, &notify), 0u);
    EXPECT_EQ(mgr_->RegisterRawApplication(&app, nullptr), 0u);
    SESSIONRAWAPP tooLong = App(std::string(32, 'x'), 1, 1, 1);
    tooLong.patternLen = 33;
    EXPECT_EQ(Register(tooLong, client), 0u);
    EXPECT_EQ(Register(App(std::string(32, 'x'), 1, 1, 1), client), 65536u);
    EXPECT_EQ(Register(app, client), 65537u);
    EXPECT_EQ(mgr_->UnRegisterRawApplication(65536), S_OK);
    // Ids are not handed out twice; unknown ids are ignored.
    EXPECT_EQ(Register(app, client), 65538u);
    EXPECT_EQ(mgr_->UnRegisterRawApplication(7), S_OK);
    EXPECT_EQ(mgr_->GetRawEvent(65536), nullptr);
    EXPECT_EQ(mgr_->GetRawEvent(65537), nullptr);
    EXPECT_EQ(mgr_->FreeRawEvent(65537, nullptr), S_OK);
    mgr_->Stop();
    EXPECT_EQ(Register(app, client), 0u);
}

TEST_F(RawAppTest, DatagramsGoToTheFirstApplicationWhosePatternTheyExtend) {
    RawClient &text = NewClient(), &exact = NewClient(), &withNul = NewClient(), &tcpOnly = NewClient();
    // In id order: a text pattern, an exact one, a text one with a NUL inside, a TCP one.
    const uint32_t textId = Register(App("KvRw", 0, 0, 1), text);
    const uint32_t exactId = Register(App("XY", 1, 0, 1), exact);
    const uint32_t nulId = Register(App(std::string("A\0BC", 4), 0, 0, 1), withNul);
    ASSERT_NE(Register(App("SKIP", 0, 1, 0), tcpOnly), 0u);
    ASSERT_NE(textId, 0u);

    struct Row {
        const char* name;
        std::string datagram;
        uint32_t app;  // 0: nobody takes it
    } rows[] = {
        {"text pattern in other letter case", "kVrW!", textId},
        {"text pattern with more bytes", "KVRW payload", textId},
        {"exactly the pattern's length", "KvRw", 0},
        {"one byte differs", "KvRx1", 0},
        {"exact pattern", "XYZ", exactId},
        {"exact pattern in other case", "xyZ", 0},
        {"NUL inside the pattern, rest alike", std::string("a\0bc-", 5), nulId},
        {"NUL inside the pattern, rest differs", std::string("a\0XC-", 5), 0},
        {"only a TCP application matches", "SKIP this", 0},
    };
    RawClient* clients[] = {&text, &exact, &withNul};
    const uint32_t ids[] = {textId, exactId, nulId};
    RawSocket udp(true);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        size_t before[3];
        for (int i = 0; i < 3; ++i) before[i] = clients[i]->Notified();
        ASSERT_TRUE(udp.Send(Text(r.datagram), udpPort_));
        // A datagram nobody takes is followed by one the text application takes: once that
        // arrives, the first has been decided.
        const std::string sentinel = "kvrw-sentinel";
        if (r.app == 0) {
            ASSERT_TRUE(udp.Send(Text(sentinel), udpPort_));
        }
        const int expected = r.app == 0 ? 0 : int(std::find(ids, ids + 3, r.app) - ids);
        ASSERT_TRUE(clients[expected]->WaitNotified(before[expected] + 1));
        std::vector<uint8_t> got;
        uint32_t code = 0;
        ASSERT_TRUE(Take(ids[expected], &got, &code));
        EXPECT_EQ(code, WNET_EVENT_UDP_RECV);
        EXPECT_EQ(got, Text(r.app == 0 ? sentinel : r.datagram));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(clients[i]->Notified(), before[i] + (i == expected ? 1 : 0)) << i;
            EXPECT_FALSE(Take(ids[i])) << i;
        }
    }
    EXPECT_EQ(tcpOnly.Notified(), 0u);
}

TEST_F(RawAppTest, FiveThousandUnreadDatagramsAreKeptAndTheNextIsDroppedUnannounced) {
    RawClient& client = NewClient();
    const uint32_t id = Register(App("KVRW", 0, 0, 1), client);
    ASSERT_NE(id, 0u);
    RawSocket udp(true);
    const std::vector<uint8_t> datagram = Text("kvrw datagram");
    // Sent in small batches so the kernel's buffer keeps up; a lost datagram is sent again.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (client.Notified() < 5000 && Clock::now() < deadline) {
        const size_t have = client.Notified();
        for (size_t i = 0; i < std::min<size_t>(50, 5000 - have); ++i)
            ASSERT_TRUE(udp.Send(datagram, udpPort_));
        client.WaitNotified(std::min<size_t>(have + 50, 5000), milliseconds(500));
    }
    ASSERT_EQ(client.Notified(), 5000u);
    ASSERT_TRUE(udp.Send(datagram, udpPort_));
    ASSERT_TRUE(
        kvtest::waitFor([&] { return services_.log().Count("event list is full,so drop udp data") == 1; }));
    EXPECT_EQ(client.Notified(), 5000u);
    // One taken makes room for exactly one more.
    ASSERT_TRUE(Take(id));
    ASSERT_TRUE(udp.Send(datagram, udpPort_));
    ASSERT_TRUE(client.WaitNotified(5001));
    ASSERT_TRUE(udp.Send(datagram, udpPort_));
    ASSERT_TRUE(
        kvtest::waitFor([&] { return services_.log().Count("event list is full,so drop udp data") == 2; }));
    EXPECT_EQ(client.Notified(), 5001u);
    size_t taken = 0;
    while (taken < 6000 && Take(id)) ++taken;
    EXPECT_EQ(taken, 5000u);
}

TEST_F(RawAppTest, TcpApplicationReadsItsConnectionOnItsOwnThreadAndPausesAtTheMarks) {
    RawClient& client = NewClient();
    const uint32_t id = Register(App("KVTCP", 0, 1, 0), client);
    ASSERT_NE(id, 0u);
    RawSocket tcp(false);
    ASSERT_TRUE(tcp.Connect(tcpPort_));
    tcp.NoDelay();
    std::vector<uint8_t> sent = Text("kvtcp hello");
    ASSERT_TRUE(tcp.Send(sent));
    ASSERT_TRUE(client.WaitNotified(1));

    // One read per send: each send waits until the last one was announced. The 5000th
    // queued event pauses the application's thread.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (int k = 0; k < 6000 && Clock::now() < deadline &&
                    services_.log().Count("event list is full,so pause working thread") == 0;
         ++k) {
        char chunk[12];
        std::snprintf(chunk, sizeof chunk, "%05d", k);
        const size_t have = client.Notified();
        ASSERT_TRUE(tcp.Send(Text(chunk)));
        sent.insert(sent.end(), chunk, chunk + 5);
        ASSERT_TRUE(client.WaitNotified(have + 1));
    }
    ASSERT_EQ(services_.log().Count("event list is full,so pause working thread"), 1u);
    ASSERT_EQ(client.Notified(), 5000u);
    // The first read was taken on the manager's thread, and the later ones on one other
    // thread; a read that arrives while the manager's thread is still handing the connection
    // over may be queued there too (in order), so a few are allowed.
    const std::vector<std::thread::id> threads = client.Threads();
    EXPECT_NE(threads.back(), threads[0]);
    EXPECT_GE(std::count(threads.begin() + 1, threads.end(), threads.back()), 4990);
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads[0]) +
                  std::count(threads.begin(), threads.end(), threads.back()),
              5000);

    // While paused the connection is not read by the application's thread. A message for the
    // connection still waiting on the manager's thread from the hand-over may read once more.
    const size_t slipped = size_t(std::count(threads.begin() + 1, threads.end(), threads[0]));
    // The application's thread finishes the message in which it paused (reading what is queued
    // by then) and sleeps until it is resumed; only then is more sent.
    ASSERT_TRUE(kvtest::waitUntilAsleep(client.LastTid()));
    ASSERT_TRUE(tcp.Send(Text("end")));
    sent.insert(sent.end(), {'e', 'n', 'd'});
    const size_t allowed = 5000u + (slipped > 0 ? 1 : 0);
    EXPECT_TRUE(kvtest::neverWithin([&] { return client.Notified() > allowed; }, milliseconds(300)));
    const size_t whilePaused = client.Notified();
    // Reading resumes once fewer than 2500 are left: after 2501 of the 5000 are taken.
    std::vector<uint8_t> received;
    size_t taken = 0;
    while (taken < 5000 && services_.log().Count("event list is low,so resume working thread") == 0) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(Take(id, &data));
        received.insert(received.end(), data.begin(), data.end());
        ++taken;
    }
    EXPECT_EQ(taken, whilePaused - 2499);
    ASSERT_TRUE(client.WaitNotified(5001));
    for (size_t i = 0; i < 5001 - taken; ++i) {
        std::vector<uint8_t> data;
        uint32_t code = 0;
        ASSERT_TRUE(Take(id, &data, &code)) << i;
        EXPECT_EQ(code, WNET_EVENT_TCP_RECV);
        received.insert(received.end(), data.begin(), data.end());
    }
    EXPECT_FALSE(Take(id));
    // Every byte, once and in order.
    EXPECT_EQ(received, sent);
}

TEST_F(RawAppTest, ConnectionsWithoutAnApplicationAreClosed) {
    RawClient& client = NewClient();
    const uint32_t id = Register(App("KVTCP", 1, 1, 0), client);
    ASSERT_NE(id, 0u);
    // A first read no application takes.
    {
        RawSocket tcp(false);
        ASSERT_TRUE(tcp.Connect(tcpPort_));
        ASSERT_TRUE(tcp.Send(Text("kvtcp is not KVTCP")));
        EXPECT_TRUE(tcp.Closed());
    }
    // A taken connection outlives its application only until its next event.
    RawSocket tcp(false);
    ASSERT_TRUE(tcp.Connect(tcpPort_));
    ASSERT_TRUE(tcp.Send(Text("KVTCP first")));
    ASSERT_TRUE(client.WaitNotified(1));
    // Its queued event goes with it.
    EXPECT_EQ(mgr_->UnRegisterRawApplication(id), S_OK);
    EXPECT_FALSE(Take(id));
    ASSERT_TRUE(tcp.Send(Text("more")));
    EXPECT_TRUE(tcp.Closed());
    EXPECT_EQ(client.Notified(), 1u);
}

// A stopping manager closes the connections its applications hold: nobody is left to take
// them, and the socket layer would go on reporting them to the manager's threads after the
// manager is gone.
TEST_F(RawAppTest, StoppingTheManagerClosesTheApplicationsConnections) {
    RawClient& client = NewClient();
    ASSERT_NE(Register(App("KVTCP", 1, 1, 0), client), 0u);
    RawSocket tcp(false);
    ASSERT_TRUE(tcp.Connect(tcpPort_));
    ASSERT_TRUE(tcp.Send(Text("KVTCP first")));
    ASSERT_TRUE(client.WaitNotified(1));
    mgr_->Stop();
    EXPECT_TRUE(tcp.Closed());
}

TEST_F(RawAppTest, ABurstBehindTheFirstReadArrivesWholeAndInOrder) {
    // The connection moves to the application's thread while more of it is queued, so the
    // manager's thread and the application's both read it for a moment. The manager's
    // thread is made slow between taking an event and handing it over.
    RawClient& client = NewClient();
    const uint32_t id = Register(App("KVTCP", 0, 1, 0), client);
    ASSERT_NE(id, 0u);
    std::thread::id managerThread;
    {
        RawSocket warmup(false);
        ASSERT_TRUE(warmup.Connect(tcpPort_));
        ASSERT_TRUE(warmup.Send(Text("KVTCP warm-up")));
        ASSERT_TRUE(client.WaitNotified(1));
        managerThread = client.Threads()[0];
        ASSERT_TRUE(Take(id));
    }
    services_.network().DelayTcpPops(managerThread, milliseconds(5));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RawSocket tcp(false);
        ASSERT_TRUE(tcp.Connect(tcpPort_));
        tcp.NoDelay();
        std::vector<uint8_t> sent = Text("KVTCP burst");
        ASSERT_TRUE(tcp.Send(sent));
        // Separate reads queue up while the manager's thread holds the first one.
        for (int k = 0; k < 40; ++k) {
            std::this_thread::sleep_for(milliseconds(1));  // paces the stream: one read per chunk
            char chunk[8];
            std::snprintf(chunk, sizeof chunk, "%04d;", k);
            ASSERT_TRUE(tcp.Send(Text(chunk)));
            sent.insert(sent.end(), chunk, chunk + 5);
        }
        std::vector<uint8_t> received;
        kvtest::waitFor(
            [&] {
                std::vector<uint8_t> data;
                uint32_t code = 0;
                while (received.size() < sent.size() && Take(id, &data, &code))
                    if (code == WNET_EVENT_TCP_RECV)
                        received.insert(received.end(), data.begin(), data.end());
                return received.size() >= sent.size();
            },
            std::chrono::seconds(10), milliseconds(1));
        EXPECT_EQ(std::string(received.begin(), received.end()), std::string(sent.begin(), sent.end()));
    }
    services_.network().DelayTcpPops(std::thread::id(), milliseconds(0));
}

TEST_F(RawAppTest, AMessageQueueNotifyGetsTheEventCodeAndSocket) {
    const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    if (queue < 0) GTEST_SKIP() << "no System V message queues here";
    WBASE_NOTIFY notify = WBASELIB::MakeQueueNotify(queue, 7, 91, 0);
    SESSIONRAWAPP app = App("KVRW", 0, 0, 1);
    const uint32_t id = mgr_->RegisterRawApplication(&app, &notify);
    ASSERT_NE(id, 0u);
    RawSocket udp(true);
    ASSERT_TRUE(udp.Send(Text("kvrw by queue"), udpPort_));
    // Message type 7 | wParam u64 (event code) | lParam i64 (socket id) | 4 zero bytes.
    struct {
        long type;
        uint8_t body[20];
    } m{};
    ssize_t got = -1;
    kvtest::waitFor([&] {
        got = msgrcv(queue, &m, sizeof m.body, 0, IPC_NOWAIT);
        return got >= 0;
    });
    WNET_EVENT* event = mgr_->GetRawEvent(id);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(got, 20);
    EXPECT_EQ(m.type, 7);
    uint64_t code = 0;
    int64_t sock = 0;
    std::memcpy(&code, m.body, 8);
    std::memcpy(&sock, m.body + 8, 8);
    EXPECT_EQ(code, WNET_EVENT_UDP_RECV);
    EXPECT_EQ(sock, int64_t(event->sockId));
    EXPECT_EQ(std::string(event->data, event->data + event->dataLen), "kvrw by queue");
    EXPECT_EQ(mgr_->FreeRawEvent(id, event), S_OK);
    EXPECT_EQ(mgr_->UnRegisterRawApplication(id), S_OK);
    msgctl(queue, IPC_RMID, nullptr);
}

}  // namespace
