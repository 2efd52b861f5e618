/*
 * Checks how messages travel from a bridge to its handler when the loop is turned by hand. Sending
 * only queues a call on the installed loop; the handler sees the pointer once runPending runs. The
 * cases cover order, a bridge destroyed before or during delivery, and no loop being installed.
 */
#include "keystone/baselib/MsgToUIThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/MainThreadPost.h"

namespace {

// The test thread plays the main thread and turns the synthetic loop by hand.
class MsgToUIThreadTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setMainThreadPost(&loop); }
    // Uninstalls the loop while it still exists, since the member is destroyed only after
    // TearDown.
    void TearDown() override { platform::setMainThreadPost(nullptr); }
    platform::SyntheticMainThreadPost loop;
};

struct Recorder : MsgHandler {
    void handleMsg(void* m) override { seen.push_back(reinterpret_cast<uintptr_t>(m)); }
    std::vector<uintptr_t> seen;
};

void* msg(uintptr_t v) {
    return reinterpret_cast<void*>(v);
}

TEST_F(MsgToUIThreadTest, DeliversLaterTheSamePointerInOrder) {
    Recorder h;
    MsgToUIThread bridge(&h);
    bridge.sendMsgToMainThread(msg(7));
    bridge.sendMsgToMainThread(msg(8));
    EXPECT_TRUE(h.seen.empty());  // posting on the main thread is deferred as well
    loop.runPending();
    EXPECT_EQ(h.seen, (std::vector<uintptr_t>{7, 8}));
}

TEST_F(MsgToUIThreadTest, QueuedMessagesOfADestroyedBridgeReachNoHandler) {
    auto h = std::make_unique<Recorder>();
    auto bridge = std::make_unique<MsgToUIThread>(h.get());
    bridge->sendMsgToMainThread(msg(1));
    bridge.reset();
    h.reset();  // the handler is gone too; a call would be a use after free
    // The queued call outlives its bridge and still counts as one, but must not touch the handler.
    EXPECT_EQ(loop.runPending(), 1);
}

TEST_F(MsgToUIThreadTest, HandlerMayDestroyItsOwnBridge) {
    struct SelfClosing : MsgHandler {
        void handleMsg(void*) override {
            ++calls;
            // Destroys the bridge from inside its own delivery, so message 2, already queued, is
            // dropped and calls stays at 1.
            bridge.reset();
        }
        std::unique_ptr<MsgToUIThread> bridge;
        int calls = 0;
    } h;
    h.bridge = std::make_unique<MsgToUIThread>(&h);
    h.bridge->sendMsgToMainThread(msg(1));
    h.bridge->sendMsgToMainThread(msg(2));
    loop.runPending();
    EXPECT_EQ(h.calls, 1);
}

TEST_F(MsgToUIThreadTest, WithoutAHandOffNothingIsDelivered) {
    // Undoes the installation from SetUp, so the send below leaves the fixture's loop empty.
    platform::setMainThreadPost(nullptr);
    Recorder h;
    MsgToUIThread bridge(&h);
    bridge.sendMsgToMainThread(msg(3));
    EXPECT_EQ(loop.pending(), 0);
    EXPECT_TRUE(h.seen.empty());
}

}  // namespace
