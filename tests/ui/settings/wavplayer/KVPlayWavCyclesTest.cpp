// 200 players started, stopped, given and denied their receiver and destroyed at random points
// while their sound plays, on a synthetic sink whose clock a second thread drives fast, so
// that buffers come back, levels are taken and sounds end while the owner acts. Run under
// ThreadSanitizer and AddressSanitizer (presets tsan and asan) this shows the player's
// threads and the owner sharing nothing unguarded, and no report reaching a receiver after
// SetDelegate(nullptr) or the destructor returned.
#include <gtest/gtest.h>

#include <random>

#include "WavPlayerRig.h"

namespace {

TEST(KVPlayWavCycles, TwoHundredRandomCyclesWhilePlaying) {
    kvtest::TempDir dir;
    // No sound, less than a buffer, between one and two buffers, more than the queue.
    const size_t sizes[] = {0, 20000, 100000, 480000};
    std::vector<std::string> files;
    for (size_t bytes : sizes) {
        files.push_back(dir.file("t" + std::to_string(bytes) + ".wav"));
        wavtest::writeFile(files.back(), wavtest::pattern(bytes));
    }
    wavtest::SyntheticRig rig;
    std::atomic<bool> driving{true};
    // 2 ms of sound every 100 us: a 5 s file ends in about a quarter of a second.
    std::thread driver([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (driving.load() && std::chrono::steady_clock::now() < end) {
            rig.clock.advanceUs(2000);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    std::mt19937 random(78);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int starts = 0, late = 0;
    size_t ends = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        wavtest::Reports reports(rig.now());
        auto player = std::make_unique<KVPlayWav>(rig.factory());
        player->SetDelegate(&reports);
        player->SetFilePath(files[size_t(pick(4))]);
        player->Start();
        ++starts;
        int cycleStarts = 1;
        for (int op = pick(5); op > 0; --op) {
            std::this_thread::sleep_for(std::chrono::microseconds(pick(3000)));
            switch (pick(4)) {
                case 0:
                    player->SetFilePath(files[size_t(pick(4))]);
                    player->Start();
                    ++starts, ++cycleStarts;
                    break;
                case 1:
                    player->Stop();
                    break;
                case 2:
                    player->SetDelegate(nullptr);
                    player->SetDelegate(&reports);
                    break;
                default:
                    break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pick(3000)));
        if (pick(2) == 0) {
            player->SetDelegate(nullptr);
            reports.close();
            player.reset();
        } else {
            player.reset();
            reports.close();
        }
        late += reports.late();
        ends += reports.dones();
        // At most one end per start.
        EXPECT_LE(reports.dones(), size_t(cycleStarts)) << "cycle " << cycle;
    }
    driving = false;
    driver.join();
    EXPECT_EQ(0, late);
    EXPECT_EQ(0u, rig.device.queuesRunning());
    RecordProperty("starts", starts);
    RecordProperty("ends", int(ends));
}

}  // namespace
