// Decode and dispatch of 10,000 relay packets from memory: header decoding, routing by
// command and packet id, body parsing and the call of the waiting callable or the shell.
// The mix is 5,000 replies 319 with a fully set GetT5InfoRsp (~170 body bytes) and 5,000
// microphone-level pushes 346, interleaved at random.
// The baseline, measured in the same iterations, is ParseFromArray alone over the same
// bodies, each into a fresh message as the dispatch does. "ratio" is baseline time over
// dispatch time (1 = no cost beyond parsing; the goal is at least 0.8).
// The info callables are registered while the clock is paused: registration belongs to
// sending a request, not to receiving its reply. Debug lines are formatted and dropped by a
// message handler that keeps nothing (BM_DispatchWithDebugLines) or not formatted at all
// because the "t5" debug category is off (BM_Dispatch).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <chrono>
#include <random>
#include <vector>

#include "T5.User.pb.h"
#include "t5/T5CallbackContainer.h"
#include "t5/T5PkgHeader.h"
#include "t5/T5Shell.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPackets = 10000;

class CountingShell : public T5::T5Shell {
public:
    uint64_t levels = 0;
    void t5StateChanged(uint64_t, T5::Base::T5StateType) override {}
    void syncT5DeviceList(uint64_t, T5::T5DeviceInfoList&) override {}
    void microphoneSoundDigital(uint64_t, uint32_t digital) override { levels += digital + 1; }
    void t5lostConnect() override {}
    void meetingEnd() override {}
    QString t5ServiceAddr() override { return QString(); }
    QSqlDatabase* korvaniDb() override { return nullptr; }
    QString getCurUserName() override { return QString(); }
    void infomation(int, const QString&, const QString&) override {}
    void stopMeetingLoading() override {}
};

// A packet as the connection's reader holds it once read: header bytes and body bytes.
struct Packet {
    QByteArray header;
    QByteArray body;
    uint16_t command;
};

// The info replies are numbered 1, 2, ... in the order they arrive.
struct Stream {
    std::vector<Packet> packets;
    int replies = 0;
};

Stream makeStream() {
    T5::User::GetT5InfoRsp info;
    info.set_t5id(81234567890ull);
    info.set_name("三楼大会议室 Room 301");
    info.set_resolutions("1920,1080;1280,720;640,480");
    info.set_resolution("1920,1080");
    info.set_imei("356938035643809");
    info.set_sysversion("Linux 4.9.118 armv8");
    info.set_appversion("2.4.17.1022");
    info.set_nettype(T5::Base::NET_TYPE_1);
    info.set_ip("192.168.31.204");
    info.set_mask("255.255.255.0");
    info.set_gateway("192.168.31.1");
    info.set_dns("192.168.31.1");
    info.set_state(T5::Base::T5_STATE_ONLINE);
    info.set_volume(65);
    info.set_audioinput(2);
    info.set_audiooutput(1);
    T5::User::T5SoundDigitalReq level;

    Stream s;
    std::mt19937 random(7);
    int pushes = 0;
    for (int i = 0; i < kPackets; ++i) {
        const bool reply = (s.replies < kPackets / 2) && (pushes == kPackets / 2 || (random() & 1));
        T5::T5PkgHeader h;
        QByteArray body;
        if (reply) {
            T5::T5PkgHeaderHelper::init(&h, &info, 81234567890ull, &body);
            h.command = T5::Base::CMD_GET_T5_INFO_RSP;
            h.packetid = uint32_t(++s.replies);
        } else {
            level.set_digital(int(random() % 100));
            T5::T5PkgHeaderHelper::init(&h, &level, 81234567890ull, &body);
            h.command = T5::Base::CMD_T5_SOUND_DIGITAL_REQ;
            ++pushes;
        }
        QByteArray header;
        T5::T5PkgHeaderHelper::serialize(h, &header);
        s.packets.push_back({header, body, h.command});
    }
    return s;
}

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void run(benchmark::State& state, bool debugLines) {
    QLoggingCategory::setFilterRules(debugLines ? "t5.debug=true" : "t5.debug=false");
    const QtMessageHandler previous = qInstallMessageHandler(dropMessage);
    const Stream stream = makeStream();
    CountingShell shell;
    T5::T5CallbackContainer container;
    container.setShell(&shell);
    uint64_t volumes = 0;
    double oursNs = 0, baseNs = 0;
    int64_t firstId = 1;
    bool allTaken = true;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < stream.replies; ++i)
            container.addGetT5InfoCallback([&volumes](T5::T5ResponeStatus, T5::User::GetT5InfoRsp rsp) {
                volumes += uint64_t(rsp.volume());
            });
        state.ResumeTiming();

        const auto t0 = Clock::now();
        for (const Packet& p : stream.packets) {
            T5::T5PkgHeader h;
            T5::T5PkgHeaderHelper::deserialize(p.header, &h);
            if (h.command == T5::Base::CMD_GET_T5_INFO_RSP) h.packetid += uint32_t(firstId - 1);
            allTaken &= container.call(h, p.body);
        }
        const auto t1 = Clock::now();
        for (const Packet& p : stream.packets) {
            if (p.command == T5::Base::CMD_GET_T5_INFO_RSP) {
                T5::User::GetT5InfoRsp m;
                benchmark::DoNotOptimize(m.ParseFromArray(p.body.constData(), p.body.size()));
                volumes += uint64_t(m.volume());
            } else {
                T5::User::T5SoundDigitalReq m;
                benchmark::DoNotOptimize(m.ParseFromArray(p.body.constData(), p.body.size()));
                shell.levels += uint64_t(m.digital()) + 1;
            }
        }
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        firstId += stream.replies;
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    if (!allTaken) state.SkipWithError("a packet was not dispatched");
    benchmark::DoNotOptimize(volumes);
    const double packets = double(state.iterations()) * kPackets;
    state.counters["packets_per_s"] = oursNs > 0 ? packets * 1e9 / oursNs : 0;
    state.counters["ns_per_packet"] = oursNs / packets;
    state.counters["baseline_ns_per_packet"] = baseNs / packets;
    state.counters["ratio"] = oursNs > 0 ? baseNs / oursNs : 0;
}

void BM_Dispatch(benchmark::State& state) {
    run(state, false);
}

void BM_DispatchWithDebugLines(benchmark::State& state) {
    run(state, true);
}

}  // namespace

BENCHMARK(BM_Dispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchWithDebugLines)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
