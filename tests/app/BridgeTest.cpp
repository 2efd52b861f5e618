// The hand-off of framework messages to the main thread while meeting windows come and go:
// every node is handled once on the main thread or dropped, and each thread's nodes keep
// their order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <thread>
#include <vector>

#include "app/UiThreadBridge.h"
#include "app/windows/MeetingWindows.h"
#include "keystone/baselib/MsgToUIThread.h"

namespace {

// What the producers post: which thread, and its running number.
struct Node {
    int thread;
    int sequence;
};

// Records on the main thread the nodes it is given.
class RecordingHandler : public MsgHandler {
public:
    void handleMsg(void* message) override {
        const Node* node = static_cast<const Node*>(message);
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMainThread;
        handled.push_back(*node);
    }
    std::vector<Node> handled;
    int offMainThread = 0;
};

// A meeting window for the test: it queues each message to itself, as the real one does;
// what is still queued when it goes is counted as lost with it.
class TestMeetingWindow : public QWidget, public IMeetingUI {
public:
    explicit TestMeetingWindow(int* lost = nullptr) : lost_(lost) {}
    ~TestMeetingWindow() override {
        if (lost_) *lost_ += pending_;
    }
    QWidget* widget() override { return this; }
    void setLoadType(LoadType) override {}
    void fakeShow() override {}
    void loadingForbidClick() override {}
    void stopLoading() override {}
    void onClickOnDock() override {}
    void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) override {
        ++pending_;
        QMetaObject::invokeMethod(
            this,
            [this, handler, node] {
                --pending_;
                handler->handleMsg(node);
            },
            Qt::QueuedConnection);
    }

private:
    int* lost_;
    int pending_ = 0;
};

TEST(MainThreadBridge, EachNodeIsHandledOnceOnTheMainThreadOrDroppedInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kNodes = 10000;
    constexpr int kWindows = 100;
    std::vector<std::vector<Node>> nodes(kThreads, std::vector<Node>(kNodes));
    RecordingHandler handler;
    const uint64_t droppedBefore = droppedUiThreadMessages();

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int n = 0; n < kNodes; ++n) {
                nodes[t][n] = {t, n};
                birdgeMsgToUiThread(&handler, reinterpret_cast<CMsgMpNode*>(&nodes[t][n]));
            }
        });
    }
    int lostWithWindows = 0;
    for (int w = 0; w < kWindows; ++w) {
        auto window = std::make_unique<TestMeetingWindow>(&lostWithWindows);
        EXPECT_EQ(IMeetingUI::share(), window.get());
        for (int spin = 0; spin < 5; ++spin) QCoreApplication::processEvents();
        window.reset();
        EXPECT_EQ(IMeetingUI::share(), nullptr);
        QCoreApplication::processEvents();
    }
    for (std::thread& producer : producers) producer.join();
    // What is still queued reaches no window and is dropped.
    for (int spin = 0; spin < 20; ++spin) QCoreApplication::processEvents();

    EXPECT_EQ(handler.offMainThread, 0);
    std::vector<int> last(kThreads, -1);
    for (const Node& node : handler.handled) {
        ASSERT_GT(node.sequence, last[node.thread]) << "thread " << node.thread;
        last[node.thread] = node.sequence;
    }
    const uint64_t dropped = droppedUiThreadMessages() - droppedBefore;
    EXPECT_EQ(handler.handled.size() + dropped + size_t(lostWithWindows), size_t(kThreads) * kNodes);
    // The windows were there long enough to take some of them.
    EXPECT_GT(handler.handled.size(), 0u);
}

TEST(MainThreadBridge, WithoutAMeetingWindowTheMessageIsDropped) {
    RecordingHandler handler;
    Node node{0, 0};
    const uint64_t droppedBefore = droppedUiThreadMessages();
    birdgeMsgToUiThread(&handler, reinterpret_cast<CMsgMpNode*>(&node));
    // Never inside the call, also on the main thread.
    EXPECT_EQ(droppedUiThreadMessages(), droppedBefore);
    QCoreApplication::processEvents();
    EXPECT_EQ(droppedUiThreadMessages(), droppedBefore + 1);
    EXPECT_TRUE(handler.handled.empty());

    TestMeetingWindow window;
    birdgeMsgToUiThread(&handler, reinterpret_cast<CMsgMpNode*>(&node));
    for (int spin = 0; spin < 3; ++spin) QCoreApplication::processEvents();
    EXPECT_EQ(handler.handled.size(), 1u);
}

}  // namespace
