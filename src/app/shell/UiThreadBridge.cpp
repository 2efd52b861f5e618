#include "app/shell/UiThreadBridge.h"

#include <atomic>

#include "app/windows/MeetingWindows.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "platform/MainThreadPost.h"

namespace {

std::atomic<uint64_t> g_dropped{0};

// A node that reaches no window goes back to its producer's pool, when the handler has one.
void drop(MsgHandler* handler, CMsgMpNode* node, bool onMainThread) {
    g_dropped.fetch_add(1, std::memory_order_relaxed);
    if (auto* owner = dynamic_cast<MsgDropHandler*>(handler)) owner->dropMsg(node, onMainThread);
}

}  // namespace

void birdgeMsgToUiThread(MsgHandler* handler, CMsgMpNode* node) {
    platform::MainThreadPost* post = platform::mainThreadPost();
    const bool queued = post && post->post([handler, node] {
        // On the main thread, where meeting windows are made and deleted.
        if (IMeetingUI* window = IMeetingUI::share()) {
            window->postMsgToUIThread(handler, node);
        } else {
            drop(handler, node, true);
        }
    });
    if (!queued) drop(handler, node, false);
}

uint64_t droppedUiThreadMessages() {
    return g_dropped.load(std::memory_order_relaxed);
}
