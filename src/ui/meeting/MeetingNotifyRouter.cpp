#include "ui/meeting/MeetingNotifyRouter.h"

#include <QDebug>
#include <algorithm>

#include "interfaces/IWMultiWhiteBoard.h"
#include "ui/meeting/MeetingStage.h"

MeetingNotifyRouter::MeetingNotifyRouter(std::function<void(MsgHandler*, CMsgMpNode*)> emitter)
    : emitToUiThread(std::move(emitter)) {}

void MeetingNotifyRouter::postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) {
    qDebug() << "MeetingUI::postMsgToUIThread";
    // Held over the emission, so that the list is in the order the events are delivered.
    std::lock_guard<std::mutex> guard(pendingLock);
    pending.emplace_back(handler, node);
    emitToUiThread(handler, node);
}

void MeetingNotifyRouter::slot_toUIThread(MsgHandler* target, CMsgMpNode* node) {
    MeetingStage::assertMainThread();
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        const auto it = std::find(pending.begin(), pending.end(), std::make_pair(target, node));
        if (it != pending.end()) pending.erase(it);
    }
    if (target) target->handleMsg(node);
}

void MeetingNotifyRouter::dropPending() {
    std::deque<std::pair<MsgHandler*, CMsgMpNode*>> left;
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        left.swap(pending);
    }
    // As the hand-off does with a node no window takes: back to the handler's own pool.
    for (const auto& [handler, node] : left)
        if (auto* owner = dynamic_cast<MsgDropHandler*>(handler)) owner->dropMsg(node, true);
}
