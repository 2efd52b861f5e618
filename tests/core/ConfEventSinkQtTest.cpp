// The event sink on a real Qt main loop: eight component threads report at once through the
// notify record the sink handed out, and every report reaches the callback on the main
// thread, each thread's reports in the order it made them, while the node pool stays bounded
// by the reports in flight.
#include "core/container/ConfEventSink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/qt/QtMainThreadPost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProducers = 8;
constexpr int kReports = 10000;
// Reports a producer lets run ahead of the main thread in the bounded round.
constexpr int kWindow = 50;

// Checks, on the main thread, that each producer's sequence numbers arrive in order.
class OrderCheck : public IConfEventCallback {
public:
    std::array<std::atomic<int>, kProducers> received{};
    std::atomic<int> total{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> offMainThread{0};
    std::thread::id mainThread = std::this_thread::get_id();

    void OnCMNotify(uint64_t producer, int64_t seq) override {
        if (std::this_thread::get_id() != mainThread) ++offMainThread;
        if (producer >= kProducers) {
            ++outOfOrder;
            return;
        }
        std::atomic<int>& r = received[producer];
        if (seq != r.load()) ++outOfOrder;
        r.store(int(seq) + 1, std::memory_order_release);
        total.fetch_add(1, std::memory_order_release);
    }
};

class SinkQtTest : public ::testing::Test {
protected:
    SinkQtTest() : app_(argc_, argv_) {}
    void SetUp() override { platform::setMainThreadPost(&post_); }
    void TearDown() override { platform::setMainThreadPost(nullptr); }

    bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Every producer sends kReports through `notify`; with `window` it waits (bounded) while
    // that many of its reports are still on their way.
    void runProducers(const WBASE_NOTIFY& notify, OrderCheck& check, int window) {
        std::atomic<int> refused{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&, p] {
                const auto giveUp = Clock::now() + std::chrono::seconds(60);
                for (int i = 0; i < kReports; ++i) {
                    while (window > 0 &&
                           i - check.received[size_t(p)].load(std::memory_order_acquire) >= window &&
                           Clock::now() < giveUp)
                        std::this_thread::yield();
                    if (WBASELIB::DeliverNotify(notify, uint64_t(p), i) != 1) ++refused;
                }
            });
        }
        const bool done =
            spinUntil([&] { return check.total.load() == kProducers * kReports; }, std::chrono::seconds(120));
        for (auto& t : producers) t.join();
        EXPECT_TRUE(done) << check.total.load() << " reports arrived";
        EXPECT_EQ(refused.load(), 0);
    }

private:
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
    platform::QtMainThreadPost post_;
};

TEST_F(SinkQtTest, EightProducersReachTheMainThreadEachInItsOrder) {
    CConfEventSink sink;
    OrderCheck check;
    sink.SetEventCallback(&check);
    WBASE_NOTIFY notify{};
    sink.GetCMNotify(notify);

    runProducers(notify, check, 0);
    EXPECT_EQ(check.outOfOrder.load(), 0);
    EXPECT_EQ(check.offMainThread.load(), 0);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(check.received[size_t(p)].load(), kReports);
    const uint32_t nodes = sink.GetPoolNodeCount();
    EXPECT_EQ(nodes % 10u, 0u);  // nodes are made in batches of 10
    EXPECT_LE(nodes, uint32_t(kProducers * kReports));
}

TEST_F(SinkQtTest, ThePoolStaysWithinTheReportsInFlight) {
    CConfEventSink sink;
    WBASE_NOTIFY notify{};
    sink.GetCMNotify(notify);
    const uint32_t bound = kProducers * kWindow + 10u;  // plus one batch of 10
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        OrderCheck check;
        sink.SetEventCallback(&check);
        runProducers(notify, check, kWindow);
        EXPECT_EQ(check.outOfOrder.load(), 0);
        EXPECT_LE(sink.GetPoolNodeCount(), bound);
        sink.SetEventCallback(nullptr);
    }
}

}  // namespace
