// One answer of 1,000 chat messages (an IMMsgDataList of about 1 MiB) through the contact
// client's packet code, against the protobuf runtime alone on the same bytes in the same
// iterations:
//   receive: header deserialize + ParseFromArray of the body the header measures, against
//            ParseFromArray of the body alone;
//   send:    serializePkgReqBody + header init and serialize + appending the body into one
//            packet array, against SerializeToArray into a fresh buffer of the right size (the
//            difference is mostly the packet's second buffer and its copy of the body).
// "ratio" is baseline time / our time: 1 means the header and helpers cost nothing, and the
// goal is at least 0.95.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include <chrono>
#include <memory>
#include <string>

#include "Im.User.pb.h"
#include "im/ImPkgHeader.h"
#include "im/ImPkgHelper.h"

namespace {

using Clock = std::chrono::steady_clock;

Im::User::IMMsgDataList thousandMessages() {
    Im::User::IMMsgDataList list;
    for (int i = 0; i < 1000; ++i) {
        Im::User::IMMsgData* m = list.add_msgdata();
        m->set_msgtype(1);
        m->set_time(1700000000000ull + uint64_t(i));
        m->set_content(std::string(1019, char('a' + i % 26)));
        m->set_msgid(uint64_t(i) + 1);
        m->set_fromid(100001);
        m->set_toid(100002);
        m->set_devicetype(3);
        m->set_source(0);
    }
    return list;
}

void report(benchmark::State& state, double oursNs, double baseNs, size_t bodyBytes) {
    const double n = double(state.iterations());
    state.counters["body_bytes"] = double(bodyBytes);
    state.counters["ours_us"] = oursNs / n / 1000;
    state.counters["baseline_us"] = baseNs / n / 1000;
    state.counters["MiB_per_s"] = oursNs > 0 ? n * double(bodyBytes) / (1 << 20) / (oursNs / 1e9) : 0;
    state.counters["ratio"] = oursNs > 0 ? baseNs / oursNs : 0;
}

void BM_ReceiveMessageList(benchmark::State& state) {
    const Im::User::IMMsgDataList list = thousandMessages();
    QByteArray body;
    ImPkgHelper::serializePkgReqBody(const_cast<Im::User::IMMsgDataList*>(&list), body);
    QByteArray packet;
    Im::ImPkgHeaderHelper* helper = Im::ImPkgHeaderHelper::instance();
    helper->serialize(helper->init(7, 1037, body), packet);
    packet.append(body);

    double oursNs = 0, baseNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            Im::ImPkgHeader h;
            helper->deserialize(h, QByteArray::fromRawData(packet.constData(), Im::ImPkgHeader::kSize));
            Im::User::IMMsgDataList got;
            const bool ok = got.ParseFromArray(packet.constData() + Im::ImPkgHeader::kSize, h.length);
            benchmark::DoNotOptimize(ok);
            if (!ok || got.msgdata_size() != 1000) state.SkipWithError("the packet did not parse");
        }
        const auto t1 = Clock::now();
        {
            Im::User::IMMsgDataList got;
            const bool ok = got.ParseFromArray(body.constData(), body.size());
            benchmark::DoNotOptimize(ok);
        }
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    report(state, oursNs, baseNs, size_t(body.size()));
}

void BM_SendMessageList(benchmark::State& state) {
    Im::User::IMMsgDataList list = thousandMessages();
    Im::ImPkgHeaderHelper* helper = Im::ImPkgHeaderHelper::instance();
    double oursNs = 0, baseNs = 0;
    size_t bodyBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            QByteArray body;
            if (!ImPkgHelper::serializePkgReqBody(&list, body))
                state.SkipWithError("the body was not written");
            QByteArray packet;
            packet.reserve(Im::ImPkgHeader::kSize + body.size());
            helper->serialize(helper->init(7, 1036, body), packet);
            packet.append(body);
            benchmark::DoNotOptimize(packet.constData());
            bodyBytes = size_t(body.size());
        }
        const auto t1 = Clock::now();
        {
            const size_t size = list.ByteSizeLong();
            std::unique_ptr<char[]> raw(new char[size]);
            const bool ok = list.SerializePartialToArray(raw.get(), int(size));
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(raw.get());
        }
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    report(state, oursNs, baseNs, bodyBytes);
}

}  // namespace

BENCHMARK(BM_ReceiveMessageList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendMessageList)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
