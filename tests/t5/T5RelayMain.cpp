// Test main of the relay tests: its application object measures every event handler of the
// main thread in thread CPU time, so that a test can bound how long any one of them took.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <time.h>

#include <atomic>
#include <cstdint>

#include "t5/T5RelayRig.h"

namespace {

std::atomic<int64_t> g_longestNs{0};

int64_t threadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class TimingApp : public QCoreApplication {
public:
    TimingApp(int& argc, char** argv) : QCoreApplication(argc, argv) {}

    // Only outermost deliveries count: a nested one is part of its caller's handler.
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const int64_t start = threadCpuNs();
        const bool handled = QCoreApplication::notify(receiver, event);
        const int64_t spent = threadCpuNs() - start;
        --depth_;
        if (spent > g_longestNs.load()) g_longestNs.store(spent);
        return handled;
    }

private:
    int depth_ = 0;
};

}  // namespace

namespace t5test {

void resetLongestHandler() {
    g_longestNs.store(0);
}

int64_t longestHandlerNs() {
    return g_longestNs.load();
}

}  // namespace t5test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TimingApp app(argc, argv);
    return RUN_ALL_TESTS();
}
