/*
 * Queues notify messages and delivers them in order of arrival, one for each DispatchNotifyMessage
 * call. The listener passed as first is asked before the registered ones, and whoever returns true
 * ends the delivery.
 */
#include "whiteboard/engine/KVNotifyMsgDispatch.h"

#include "whiteboard/engine/INotifyMessageListener.h"

CKVNotifyMsgDispatch::CKVNotifyMsgDispatch() = default;
CKVNotifyMsgDispatch::~CKVNotifyMsgDispatch() = default;

void CKVNotifyMsgDispatch::DispatchNotifyMessage(korvani::INotifyMessageListener* first) {
    Message m;
    {
        // The lock covers only the queue and is released before listeners run: std::mutex is not
        // recursive, so a listener that posts would otherwise deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_messages.empty()) return;
        m = m_messages.front();
        m_messages.pop_front();
    }
    if (first && first->OnNotifyMessageRecv(m.wbId, m.type, m.p1, m.p2)) return;
    for (korvani::INotifyMessageListener* listener : m_listeners)
        if (listener->OnNotifyMessageRecv(m.wbId, m.type, m.p1, m.p2)) return;
}

void CKVNotifyMsgDispatch::RegNotifyMessage(korvani::INotifyMessageListener* listener) {
    if (listener) m_listeners.insert(listener);
}

void CKVNotifyMsgDispatch::UnRegNotifyMessage(korvani::INotifyMessageListener* listener) {
    m_listeners.erase(listener);
}

void CKVNotifyMsgDispatch::PostNotifyMessage(int wbId, int type, int64_t p1, int64_t p2) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.push_back(Message{wbId, type, p1, p2});
}
