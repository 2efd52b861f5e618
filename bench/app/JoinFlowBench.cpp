// A join through the whole meeting flow on loopback: from the hub's join request to the
// meeting window's stopLoading, with the application object, its meeting flow and service,
// the stand-in windows and the real core and session manager (the components without a
// module yet are the core tests' fakes), against service/servers/meeting_server.py --happy;
// median of 20 joins, each left through a close request before the next.
// Baseline, interleaved in the same run on the same server: the core's CStartupRoomAction
// alone (tests/core/joinpeer's client), from Excute to its result.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "AppRig.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KorvaniMain.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/joinpeer/JoinRig.h"
#include "support/standin/StandinMeeting.h"

#include "../support/BenchSupport.h"

namespace {

constexpr int kJoins = 20;
constexpr auto kJoinLimit = std::chrono::seconds(10);

void BM_JoinFlowOnLoopback(benchmark::State& state) {
    joinpeer::MeetingServer server;
    if (!server.ready()) {
        state.SkipWithError("meeting server did not start");
        return;
    }
    joinpeer::JoinFactory factory;
    apptest::AppRig rig;
    rig.seams.initFrameWork = [&factory](int8_t, const wchar_t*, const wchar_t*, IComponentFactory** out) {
        *out = &factory;
        return HRESULT(0);
    };
    if (!rig.start()) {
        state.SkipWithError("application did not start");
        return;
    }
    const std::string link = server.frontLink();
    IConfConfig* config = rig.app().getContainer()->GetConfConfig();
    NetworkParam net;
    config->ReadNetParam(net);
    net.SetServerPort = 1;
    net.ServerPort = std::stoi(link.substr(link.rfind(':') + 1));
    config->WriteNetParam(net);
    auto* manager = dynamic_cast<standin::CMeetingManager*>(rig.app().getMeetingManager());
    // The core's action alone, as the baseline.
    // Made once the application object (the QApplication) exists; gone before it.
    auto owned = std::make_unique<joinpeer::JoinClient>(server.frontLink());
    joinpeer::JoinClient& core = *owned;
    if (!core.initialised()) {
        state.SkipWithError("core client did not initialise");
        return;
    }
    auto coreJoin = [&]() -> double {
        const int before = core.notify().results;
        const auto start = kvbench::Clock::now();
        if (!core.join()) return -1;
        if (!joinpeer::JoinClient::spinUntil([&] { return core.notify().results > before; }, kJoinLimit)) return -1;
        const double us = kvbench::secondsSince(start) * 1e6;
        core.action().Cancel();
        return core.notify().log.back() == "result 0,4" ? us : -1;
    };

    auto flowJoin = [&]() -> double {
        MeetingRequest request;
        request.roomId = 123456;
        request.name = "Ann";
        const auto start = kvbench::Clock::now();
        emit KVSignaler::instance()->sig_meeting_joinRequest(request);
        auto* window = static_cast<standin::MeetingUI*>(manager->getMeetingUi());
        if (!window) return -1;
        if (!joinpeer::JoinClient::spinUntil([&] { return !manager->getMeetingUi() || !window->loading(); },
                                             kJoinLimit))
            return -1;
        const double us = kvbench::secondsSince(start) * 1e6;
        if (!manager->getMeetingUi()) return -1;
        emit KVSignaler::instance()->sig_meeting_closeRequest();
        manager->releaseMeetingUi();
        return us;
    };

    if (coreJoin() < 0 || flowJoin() < 0) {
        state.SkipWithError("warm-up join failed");
        return;
    }
    std::vector<double> flows, cores;
    for (auto _ : state) {
        for (int i = 0; i < kJoins; ++i) {
            const double flow = flowJoin();
            const double alone = coreJoin();
            if (flow < 0 || alone < 0) {
                state.SkipWithError("join failed");
                return;
            }
            flows.push_back(flow);
            cores.push_back(alone);
        }
    }
    const kvbench::Percentiles f = kvbench::reportPercentiles(state, "flow", flows, "us");
    const kvbench::Percentiles c = kvbench::reportPercentiles(state, "core", cores, "us");
    state.counters["ratio_p50"] = kvbench::ratioOrZero(f.p50, c.p50);
    owned.reset();
    rig.destroy();
}
BENCHMARK(BM_JoinFlowOnLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    installFrameworkModules();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
