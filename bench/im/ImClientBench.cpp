// The contact client's receive path and its round trips, each against a baseline in the same
// run:
//   dispatch:   framing plus dispatch of an in-memory stream of 10,000 packets (5,000 chat
//               pushes 1026 and 5,000 contact pages 523 of 100 contacts, each page answering a
//               waiting request, 10 requests waiting at a time) against ParseFromArray alone
//               over the same bodies; "ratio" = baseline time / our time, goal >= 0.8.
//   roundtrip:  round trips over loopback to a server thread that answers each request, for a
//               status-only answer (setUserState) and for a page of 10 contacts
//               (getFriendList), against a raw QTcpSocket that writes the same request bytes
//               and waits for as many answer bytes; "ratio" = our round trips per second / the
//               raw ones, goal >= 0.8.
// Log lines go to a handler that drops them: the figures are the client's own work, not the
// console's.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchNet.h"
#include "Im.User.pb.h"
#include "im/ImClientIdentifier.h"
#include "im/ImMicroservice.h"
#include "im/ImPkgHeader.h"
#include "im/ImPkgHelper.h"

namespace {

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t).count();
}

void dropLog(QtMsgType, const QMessageLogContext&, const QString&) {}

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_im_client";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = [] {
        auto* created = new QCoreApplication(argc, argv);
        qInstallMessageHandler(dropLog);
        Im::setNetworkInterfaceLister([] { return QList<Im::ImNetworkInterface>(); });
        return created;
    }();
    return *a;
}

QByteArray packet(uint16_t command, uint32_t packetId, const google::protobuf::MessageLite& body) {
    QByteArray b;
    ImPkgHelper::serializePkgReqBody(const_cast<google::protobuf::MessageLite*>(&body), b);
    QByteArray out;
    const Im::ImPkgHeaderHelper* h = Im::ImPkgHeaderHelper::instance();
    h->serialize(h->init(packetId, command, b), out);
    return out + b;
}

Im::User::FriendGetListRsp pageOf(int contacts, uint32_t index) {
    Im::User::FriendGetListRsp page;
    page.set_index(index);
    for (int i = 0; i < contacts; ++i) {
        Im::User::FriendInfo* f = page.add_info();
        f->set_userid(100000 + uint64_t(index) + uint64_t(i));
        f->set_email("contact" + std::to_string(i) + "@example.org");
        f->set_firstname("First" + std::to_string(i));
        f->set_lastname("Last" + std::to_string(i));
        f->set_remarkname("Remark " + std::to_string(i));
        f->set_timestamp(1700000000000ull + uint64_t(i));
        f->set_fstate(1);
        f->set_ustate(i % 3);
        f->set_createtime(1600000000000ull);
    }
    return page;
}

Im::User::IMMsgData chatOf(uint64_t id) {
    Im::User::IMMsgData m;
    m.set_msgtype(1);
    m.set_time(1700000000000ull + id);
    m.set_content(std::string(160, char('a' + id % 26)));
    m.set_msgid(id);
    m.set_fromid(100001);
    m.set_toid(100002);
    m.set_devicetype(3);
    m.set_source(0);
    return m;
}

// One end of a loopback connection for the client, whose far end nobody reads: requests stay
// in the client's own write buffer.
int loopbackNear(int& far) {
    uint16_t port = 0;
    const int listener = kvbench::BoundLoopback(SOCK_STREAM, 1, port);
    const int near = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = kvbench::LoopbackAddress(port);
    connect(near, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    far = accept(listener, nullptr, nullptr);
    close(listener);
    return near;
}

constexpr int kPackets = 10000;
constexpr int kWaiting = 10;

void BM_FramingAndDispatch(benchmark::State& state) {
    app();
    // Batches of kWaiting pages and as many pushes; page i answers packet id i.
    std::vector<QByteArray> batches;
    std::vector<QByteArray> bodies;
    std::vector<bool> isPage;
    for (int b = 0; b < kPackets / (2 * kWaiting); ++b) {
        QByteArray batch;
        for (int i = 0; i < kWaiting; ++i) {
            const uint32_t id = uint32_t(b * kWaiting + i);
            const Im::User::FriendGetListRsp page = pageOf(100, id);
            const Im::User::IMMsgData chat = chatOf(id);
            batch += packet(523, id, page);
            batch += packet(1026, 0, chat);
            bodies.push_back(QByteArray::fromStdString(page.SerializeAsString()));
            isPage.push_back(true);
            bodies.push_back(QByteArray::fromStdString(chat.SerializeAsString()));
            isPage.push_back(false);
        }
        batches.push_back(batch);
    }
    size_t streamBytes = 0;
    for (const QByteArray& b : batches) streamBytes += size_t(b.size());
    int far = -1;
    const int near = loopbackNear(far);

    double oursNs = 0;
    double baseNs = 0;
    long long pages = 0;
    for (auto _ : state) {
        ImMicroservice client;
        client.getTcpSock()->setSocketDescriptor(dup(near));
        long long answered = 0;
        for (const QByteArray& batch : batches) {
            for (int i = 0; i < kWaiting; ++i)
                client.getFriendList(0, 0, 100, 0, [&](Im::ImResponseStatus s, Im::User::FriendGetListRsp m) {
                    answered += s == Im::IM_RESPONSE_SUCCESS && m.info_size() == 100;
                });
            QByteArray data = batch;
            QBuffer in(&data);
            in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            const auto t0 = Clock::now();
            client.processIncoming(in);
            oursNs += nsSince(t0);
        }
        if (answered != kPackets / 2) state.SkipWithError("a page did not reach its request");
        pages += answered;

        const auto t1 = Clock::now();
        for (size_t i = 0; i < bodies.size(); ++i) {
            bool ok;
            if (isPage[i]) {
                Im::User::FriendGetListRsp m;
                ok = m.ParseFromArray(bodies[i].constData(), bodies[i].size());
            } else {
                Im::User::IMMsgData m;
                ok = m.ParseFromArray(bodies[i].constData(), bodies[i].size());
            }
            benchmark::DoNotOptimize(ok);
        }
        baseNs += nsSince(t1);
    }
    close(near);
    close(far);
    const double n = double(state.iterations());
    state.counters["stream_MiB"] = double(streamBytes) / (1 << 20);
    state.counters["ours_ms"] = oursNs / n / 1e6;
    state.counters["baseline_ms"] = baseNs / n / 1e6;
    state.counters["packets_per_s"] = oursNs > 0 ? n * kPackets / (oursNs / 1e9) : 0;
    state.counters["ratio"] = oursNs > 0 ? baseNs / oursNs : 0;
    benchmark::DoNotOptimize(pages);
}

// Answers every request on one connection with `answer`, its packet id put in.
class AnswerServer {
public:
    explicit AnswerServer(QByteArray answer) : answer_(std::move(answer)) {
        listener_ = kvbench::BoundLoopback(SOCK_STREAM, 1, port);
        thread_ = std::thread([this] { serve(); });
    }
    ~AnswerServer() {
        shutdown(listener_, SHUT_RDWR);
        if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        if (conn_ >= 0) close(conn_);
    }
    uint16_t port = 0;

private:
    bool readFull(char* p, size_t n) {
        while (n > 0) {
            const ssize_t got = read(conn_, p, n);
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
        }
        return true;
    }
    void serve() {
        conn_ = accept(listener_, nullptr, nullptr);
        if (conn_ < 0) return;
        char header[Im::ImPkgHeader::kSize];
        std::vector<char> body;
        QByteArray out = answer_;
        while (readFull(header, sizeof header)) {
            uint32_t length;
            std::memcpy(&length, header + 8, 4);
            body.resize(length);
            if (length && !readFull(body.data(), length)) return;
            std::memcpy(out.data() + 4, header + 4, 4);  // the request's packet id
            if (write(conn_, out.constData(), size_t(out.size())) != out.size()) return;
        }
    }
    QByteArray answer_;
    int listener_ = -1;
    int conn_ = -1;
    std::thread thread_;
};

template <class Done>
void spin(const Done& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Arg 0: setUserState, answered by status alone; arg n > 0: getFriendList, answered by a page
// of n contacts.
void BM_RoundTrips(benchmark::State& state) {
    app();
    const int contacts = int(state.range(0));
    const QByteArray answer =
        contacts > 0 ? packet(523, 0, pageOf(contacts, 0)) : packet(269, 0, Im::User::UserStateInfos());
    AnswerServer forOurs(answer);
    AnswerServer forRaw(answer);

    ImMicroservice client;
    client.setImServerInfo("t", "127.0.0.1", forOurs.port);
    client.init(Im::Base::DEVICE_TYPE_3);
    spin([&] { return client.getTcpSock()->state() == QAbstractSocket::ConnectedState; });
    bool done = false;
    auto ask = [&] {
        done = false;
        if (contacts > 0)
            client.getFriendList(0, 0, 100, 0,
                                 [&](Im::ImResponseStatus, Im::User::FriendGetListRsp) { done = true; });
        else
            client.setUserState(Im::IM_USER_ONLINE, [&](Im::ImResponseStatus) { done = true; });
    };

    // The raw client writes the very bytes of our request and waits for as many bytes as the
    // answer has.
    Im::User::FriendGetListReq page;
    page.set_timestamp(0);
    page.set_index(0);
    page.set_num(100);
    page.set_ftype(0);
    Im::User::UserSetStateReq presence;
    presence.set_ustate(Im::IM_USER_ONLINE);
    const QByteArray request = contacts > 0 ? packet(522, 0, page) : packet(268, 0, presence);
    QTcpSocket raw;
    raw.connectToHost("127.0.0.1", forRaw.port);
    spin([&] { return raw.state() == QAbstractSocket::ConnectedState; });

    constexpr int kBlock = 200;
    double oursNs = 0;
    double rawNs = 0;
    long long trips = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            ask();
            spin([&] { return done; });
        }
        oursNs += nsSince(t0);
        const auto t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            raw.write(request);
            spin([&] { return raw.bytesAvailable() >= answer.size(); });
            benchmark::DoNotOptimize(raw.read(answer.size()));
        }
        rawNs += nsSince(t1);
        trips += kBlock;
    }
    state.counters["request_bytes"] = request.size();
    state.counters["answer_bytes"] = answer.size();
    state.counters["ours_per_s"] = oursNs > 0 ? double(trips) / (oursNs / 1e9) : 0;
    state.counters["raw_per_s"] = rawNs > 0 ? double(trips) / (rawNs / 1e9) : 0;
    state.counters["ratio"] = oursNs > 0 ? rawNs / oursNs : 0;
    raw.abort();
    client.getTcpSock()->abort();
}

}  // namespace

BENCHMARK(BM_FramingAndDispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrips)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
