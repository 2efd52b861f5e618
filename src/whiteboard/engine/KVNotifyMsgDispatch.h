// The engine's queue of notify messages and its listeners. Posting may come from any thread;
// only the message list is guarded. Listeners are called outside the lock, and the listener
// set is changed and dispatched on the GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

namespace korvani {
class INotifyMessageListener;
}

class CKVNotifyMsgDispatch {
public:
    CKVNotifyMsgDispatch();
    CKVNotifyMsgDispatch(const CKVNotifyMsgDispatch&) = delete;
    CKVNotifyMsgDispatch& operator=(const CKVNotifyMsgDispatch&) = delete;
    virtual ~CKVNotifyMsgDispatch();

    // Takes the oldest message and offers it to `first` (may be null), then to each listener
    // in set order, until one consumes it; nothing when the list is empty.
    virtual void DispatchNotifyMessage(korvani::INotifyMessageListener* first);
    // Not owned; a listener registered twice is kept once.
    virtual void RegNotifyMessage(korvani::INotifyMessageListener* listener);
    virtual void UnRegNotifyMessage(korvani::INotifyMessageListener* listener);
    // Appends the message at the end of the list; the caller dispatches.
    virtual void PostNotifyMessage(int wbId, int type, int64_t p1, int64_t p2);

private:
    struct Message {
        int wbId;
        int type;
        int64_t p1;
        int64_t p2;
    };

    std::set<korvani::INotifyMessageListener*> m_listeners;
    std::deque<Message> m_messages;
    std::mutex m_lock;  // guards m_messages
};
