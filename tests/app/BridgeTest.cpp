// The hand-off of framework messages to the main thread while meeting windows come and go:
// every node is handled once on the main thread or given back to its handler as dropped, and
// each thread's nodes keep their order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <thread>
#include <vector>

#include "app/shell/UiThreadBridge.h"
#include "BridgeTestWindow.h"
#include "app/windows/MeetingWindows.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "platform/MainThreadPost.h"
#include "interfaces/IWMultiWhiteBoard.h"

namespace {

// What the producers post: which thread, and its running number.
struct Node {
    int thread;
    int sequence;
};

bool OnMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Records on the main thread the nodes it is given, and those given back as dropped.
class RecordingHandler : public MsgHandler, public MsgDropHandler {
public:
    void handleMsg(void* message) override {
        const Node* node = static_cast<const Node*>(message);
        if (!OnMainThread()) ++offMainThread;
        handled.push_back(*node);
    }
    void dropMsg(CMsgMpNode* message, bool onMainThread) override {
        if (!OnMainThread()) ++offMainThread;
        if (!onMainThread) ++givenBackAway;
        dropped.push_back(*reinterpret_cast<const Node*>(message));
    }
    std::vector<Node> handled;
    std::vector<Node> dropped;
    int offMainThread = 0;
    int givenBackAway = 0;  // dropped with onMainThread false
};

// A handler without a pool: what is dropped is only counted.
class PlainHandler : public MsgHandler {
public:
    void handleMsg(void*) override { ++handled; }
    int handled = 0;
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
        auto window = std::make_unique<kvtest::TestMeetingWindow>(&lostWithWindows);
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
    EXPECT_EQ(handler.givenBackAway, 0);
    std::vector<int> last(kThreads, -1);
    for (const Node& node : handler.handled) {
        ASSERT_GT(node.sequence, last[node.thread]) << "thread " << node.thread;
        last[node.thread] = node.sequence;
    }
    const uint64_t dropped = droppedUiThreadMessages() - droppedBefore;
    EXPECT_EQ(handler.dropped.size(), dropped);
    EXPECT_EQ(handler.handled.size() + handler.dropped.size() + size_t(lostWithWindows),
              size_t(kThreads) * kNodes);
    // The windows were there long enough to take some of them.
    EXPECT_GT(handler.handled.size(), 0u);
}

TEST(MainThreadBridge, WithoutAMeetingWindowTheMessageIsDroppedAndGivenBack) {
    RecordingHandler handler;
    Node node{0, 7};
    const uint64_t droppedBefore = droppedUiThreadMessages();
    birdgeMsgToUiThread(&handler, reinterpret_cast<CMsgMpNode*>(&node));
    // Never inside the call, also on the main thread.
    EXPECT_EQ(droppedUiThreadMessages(), droppedBefore);
    EXPECT_TRUE(handler.dropped.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(droppedUiThreadMessages(), droppedBefore + 1);
    EXPECT_TRUE(handler.handled.empty());
    ASSERT_EQ(handler.dropped.size(), 1u);
    EXPECT_EQ(handler.dropped[0].sequence, 7);
    EXPECT_EQ(handler.offMainThread, 0);
    EXPECT_EQ(handler.givenBackAway, 0);

    // A handler that is not a MsgDropHandler: only counted.
    PlainHandler plain;
    birdgeMsgToUiThread(&plain, reinterpret_cast<CMsgMpNode*>(&node));
    QCoreApplication::processEvents();
    EXPECT_EQ(droppedUiThreadMessages(), droppedBefore + 2);
    EXPECT_EQ(plain.handled, 0);

    kvtest::TestMeetingWindow window;
    birdgeMsgToUiThread(&handler, reinterpret_cast<CMsgMpNode*>(&node));
    for (int spin = 0; spin < 3; ++spin) QCoreApplication::processEvents();
    EXPECT_EQ(handler.handled.size(), 1u);
    EXPECT_EQ(handler.dropped.size(), 1u);
}

TEST(MainThreadBridge, WithNoMainThreadToPostToTheMessageIsGivenBackAtOnce) {
    platform::MainThreadPost* installed = platform::mainThreadPost();
    platform::setMainThreadPost(nullptr);
    RecordingHandler handler;
    Node node{0, 9};
    birdgeMsgToUiThread(&handler, reinterpret_cast<CMsgMpNode*>(&node));
    platform::setMainThreadPost(installed);
    ASSERT_EQ(handler.dropped.size(), 1u);
    // At once, in the call, and told so (a component thread would be calling): only freed.
    EXPECT_EQ(handler.givenBackAway, 1);
}

}  // namespace
