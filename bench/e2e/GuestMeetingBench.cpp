// The real program against the loopback meeting service, on an Xvfb display and a PulseAudio
// of its own (the end-to-end tests' rig, tests/e2e): from the program's start, through the
// welcome window's Join Meeting with the standing meeting's number, to the guest's first
// picture in the meeting window (the guest's tile no longer one flat colour). Baseline,
// interleaved in the same run: the same join with a service whose rooms announce no media
// servers, to the meeting window. Then one minute in the meeting with the guest: the
// program's CPU time and resident memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "E2eRig.h"

namespace {

using namespace std::chrono_literals;

constexpr int kJoins = 5;
constexpr auto kSeen = 30s;
constexpr auto kWithGuest = 60s;

// Starts the program, joins the standing meeting and waits for the meeting window (and with
// `picture` for the guest's picture in it); the seconds from the start, or -1.
double joinUntil(e2e::Rig& rig, bool picture) {
    const auto start = kvbench::Clock::now();
    if (!rig.startClient()) return -1;
    const e2e::Window welcome = rig.waitWindow(e2e::isWelcome, kSeen);
    if (welcome.id.empty()) return -1;
    rig.joinByNumber(welcome, rig.meetingNumber(), "Bench");
    const e2e::Window meeting = rig.waitWindow(e2e::isMeetingWindow, kSeen);
    if (meeting.id.empty()) return -1;
    if (picture &&
        !kvtest::waitFor([&] { return rig.grab(e2e::guestTile(meeting)).isPicture(); }, kSeen, 20ms))
        return -1;
    return kvbench::secondsSince(start);
}

void BM_GuestPictureFromProgramStart(benchmark::State& state) {
    e2e::Rig rig;
    if (!rig.why().empty()) {
        state.SkipWithError(rig.why().c_str());
        return;
    }
    std::vector<double> pictures, joins;
    for (auto _ : state) {
        for (int i = 0; i < kJoins; ++i) {
            if (!rig.startService({"--without-media-servers"})) {
                state.SkipWithError("the service without media servers did not start");
                return;
            }
            const double joined = joinUntil(rig, false);
            rig.stopClient();
            if (!rig.startService()) {
                state.SkipWithError("the service did not start");
                return;
            }
            const double seen = joinUntil(rig, true);
            if (joined < 0 || seen < 0) {
                state.SkipWithError("a join did not complete");
                return;
            }
            joins.push_back(joined * 1000);
            pictures.push_back(seen * 1000);
            if (i + 1 < kJoins) rig.stopClient();
        }
        // The last join stays: one minute with the guest.
        const int pid = rig.clientPid();
        const double cpu0 = kvbench::cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat");
        const auto start = kvbench::Clock::now();
        std::vector<double> resident;
        while (kvbench::Clock::now() - start < kWithGuest) {
            std::this_thread::sleep_for(1s);
            resident.push_back(kvbench::residentMiB(pid));
        }
        const double cpu = kvbench::cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat") - cpu0;
        const double span = kvbench::secondsSince(start);
        state.counters["cpu_percent_of_one_core"] = 100 * cpu / span;
        kvbench::reportPercentiles(state, "rss", resident, "MiB");
        rig.stopClient();
    }
    const kvbench::Percentiles p = kvbench::reportPercentiles(state, "picture", pictures, "ms");
    const kvbench::Percentiles j = kvbench::reportPercentiles(state, "joined_without_media", joins, "ms");
    state.counters["ratio_p50"] = kvbench::ratioOrZero(p.p50, j.p50);
}
BENCHMARK(BM_GuestPictureFromProgramStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
