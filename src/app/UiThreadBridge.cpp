#include "app/UiThreadBridge.h"

#include <atomic>

#include "app/windows/MeetingWindows.h"
#include "platform/MainThreadPost.h"

namespace {
std::atomic<uint64_t> g_dropped{0};
}  // namespace

void birdgeMsgToUiThread(MsgHandler* handler, CMsgMpNode* node) {
    platform::MainThreadPost* post = platform::mainThreadPost();
    const bool queued = post && post->post([handler, node] {
        // On the main thread, where meeting windows are made and deleted.
        if (IMeetingUI* window = IMeetingUI::share()) {
            window->postMsgToUIThread(handler, node);
        } else {
            g_dropped.fetch_add(1, std::memory_order_relaxed);
        }
    });
    if (!queued) g_dropped.fetch_add(1, std::memory_order_relaxed);
}

uint64_t droppedUiThreadMessages() {
    return g_dropped.load(std::memory_order_relaxed);
}
