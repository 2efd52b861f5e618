// The hand-off of framework messages to the meeting window's main thread: the only part of the
// window called off the main thread. It keeps what was emitted and not yet delivered, so that the
// window's end gives those back to their handlers. Owned by the window.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"

class MeetingNotifyRouter {
public:
    // `emitToUiThread` emits the window's queued hand-off signal; any thread calls it.
    explicit MeetingNotifyRouter(std::function<void(MsgHandler*, CMsgMpNode*)> emitToUiThread);

    // Any thread: keeps the hand-off and emits signal_toUIThread, delivered queued.
    void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node);
    // Main thread: the hand-off reaches its handler.
    void slot_toUIThread(MsgHandler* target, CMsgMpNode* node);
    // Gives every hand-off still queued back to its handler (the window is going).
    void dropPending();

private:
    const std::function<void(MsgHandler*, CMsgMpNode*)> emitToUiThread;
    // Hand-offs emitted and not yet delivered, in emission order: those the window's end
    // leaves go back to their handlers' pools instead of being lost with the queued events.
    std::mutex pendingLock;
    std::deque<std::pair<MsgHandler*, CMsgMpNode*>> pending;
};
