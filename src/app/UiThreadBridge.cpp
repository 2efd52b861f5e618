#include "app/UiThreadBridge.h"

#include <atomic>
#include <memory>
#include <utility>

#include "app/windows/MeetingWindows.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "platform/MainThreadPost.h"
#include "whiteboard/IWMultiWhiteBoard.h"

namespace {

std::atomic<uint64_t> g_dropped{0};

// A node that reaches no window goes back to its producer's pool, when the handler has one.
void drop(MsgHandler* handler, CMsgMpNode* node, bool onMainThread) {
    g_dropped.fetch_add(1, std::memory_order_relaxed);
    if (auto* owner = dynamic_cast<MsgDropHandler*>(handler)) owner->dropMsg(node, onMainThread);
}

// The node of a queued call until the call takes it. A call the main loop never runs (the
// program ends with it still queued) is destroyed with it and gives the node back. The drop
// handler is looked up while the poster's handler surely lives; a handler without a pool is
// never touched again.
class PendingNode {
public:
    PendingNode(MsgHandler* handler, CMsgMpNode* node)
        : handler_(handler), owner_(dynamic_cast<MsgDropHandler*>(handler)), node_(node) {}
    ~PendingNode() {
        if (!node_) return;
        g_dropped.fetch_add(1, std::memory_order_relaxed);
        if (owner_) owner_->dropMsg(node_, false);
    }
    PendingNode(const PendingNode&) = delete;
    PendingNode& operator=(const PendingNode&) = delete;

    MsgHandler* handler() const { return handler_; }
    CMsgMpNode* take() { return std::exchange(node_, nullptr); }

private:
    MsgHandler* handler_;
    MsgDropHandler* owner_;
    CMsgMpNode* node_;
};

}  // namespace

void birdgeMsgToUiThread(MsgHandler* handler, CMsgMpNode* node) {
    auto pending = std::make_shared<PendingNode>(handler, node);
    platform::MainThreadPost* post = platform::mainThreadPost();
    // Without a hand-off, or refused by it, the node goes back at once, as the call is gone.
    if (!post) return;
    post->post([pending] {
        CMsgMpNode* taken = pending->take();
        // On the main thread, where meeting windows are made and deleted.
        if (IMeetingUI* window = IMeetingUI::share()) {
            window->postMsgToUIThread(pending->handler(), taken);
        } else {
            drop(pending->handler(), taken, true);
        }
    });
}

uint64_t droppedUiThreadMessages() {
    return g_dropped.load(std::memory_order_relaxed);
}
