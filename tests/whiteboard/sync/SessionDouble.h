// A session manager double for the whiteboard session client, and the main-thread hand-off of
// its tests. The double hands out session ids a test chooses, keeps each session's events in
// a queue of its own and calls the session's notification the way the session manager does:
// on a session thread, under the session's lock, which CloseSession also takes, so that no
// notification is under way once CloseSession has returned. A closed session keeps the
// events queued before (a test takes them with a node still in flight). Send records, on the
// main thread only, as the recording manager it derives from.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/RecordingSessionManager.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "keystone/baselib/WNotify.h"
#include "platform/MainThreadPost.h"

namespace wbsessiontest {

class SessionDouble : public kvtest::RecordingSessionManager {
public:
    struct Created {
        std::string link;
        uint32_t type;
        uint16_t appId;
        WBASE_NOTIFY notify;
    };

    // The ids the next CreateSession calls answer, in order; 0 once they are used up.
    void QueueIds(std::initializer_list<uint16_t> ids) {
        std::lock_guard<std::mutex> g(m_);
        ids_.insert(ids_.end(), ids);
    }

    // Queues an event of `type` for session `id` and calls the session's notification on a
    // thread of its own, returning when the call has ended.
    void Raise(uint16_t id, uint32_t type, const std::vector<uint8_t>& data = {}) {
        Push(id, type, data);
        std::thread([&] { Notify(id, type); }).join();
    }

    // Queues an event without a notification. Any thread.
    void Push(uint16_t id, uint32_t type, const std::vector<uint8_t>& data = {}) {
        auto owned = std::make_unique<Owned>();
        owned->bytes = data;
        owned->event = SESSION_EVENT{type, id, nullptr, uint32_t(data.size()), 0, 0};
        owned->event.data = owned->bytes.empty() ? nullptr : owned->bytes.data();
        std::lock_guard<std::mutex> g(m_);
        queues_[id].push_back(std::move(owned));
    }

    // Called inside CreateSession with the new id, before it is returned.
    std::function<void(uint16_t)> onCreate;

    // Calls the notification of `id` on the caller's thread, as a session thread does.
    void Notify(uint16_t id, uint32_t code) {
        std::lock_guard<std::mutex> g(sessionLock_);
        auto it = sessions_.find(id);
        if (it == sessions_.end() || closedSet_.count(id)) return;
        notifications_.fetch_add(1);
        WBASELIB::DeliverNotify(it->second, code, id);
    }

    std::vector<Created> created() {
        std::lock_guard<std::mutex> g(m_);
        return created_;
    }
    std::vector<uint16_t> closed() {
        std::lock_guard<std::mutex> g(m_);
        return closed_;
    }
    // Events handed out by GetEvent and not given back.
    int outstanding() const { return outstanding_.load(); }
    int notifications() const { return notifications_.load(); }

    uint16_t CreateSession(const char* link, SESSIONTYPE type, uint16_t appId, WBASE_NOTIFY* notify) override {
        uint16_t id = 0;
        {
            std::lock_guard<std::mutex> g(m_);
            if (!ids_.empty()) {
                id = ids_.front();
                ids_.pop_front();
            }
            created_.push_back(Created{link ? link : "", uint32_t(type), appId, notify ? *notify : WBASE_NOTIFY{}});
        }
        if (id && notify) {
            std::lock_guard<std::mutex> g(sessionLock_);
            sessions_[id] = *notify;
            closedSet_.erase(id);
        }
        if (id && onCreate) onCreate(id);
        return id;
    }
    SESSION_EVENT* GetEvent(uint16_t id) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = queues_.find(id);
        if (it == queues_.end() || it->second.empty()) return nullptr;
        Owned* owned = it->second.front().release();
        it->second.pop_front();
        outstanding_.fetch_add(1);
        return &owned->event;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* event) override {
        // The event is the first member of its record.
        delete reinterpret_cast<Owned*>(event);
        outstanding_.fetch_sub(1);
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override {
        {
            std::lock_guard<std::mutex> g(sessionLock_);
            closedSet_.insert(id);
        }
        std::lock_guard<std::mutex> g(m_);
        closed_.push_back(id);
        return S_OK;
    }

private:
    struct Owned {
        SESSION_EVENT event;
        std::vector<uint8_t> bytes;
    };

    std::mutex m_;
    std::deque<uint16_t> ids_;
    std::vector<Created> created_;
    std::vector<uint16_t> closed_;
    std::map<uint16_t, std::deque<std::unique_ptr<Owned>>> queues_;
    std::atomic<int> outstanding_{0};
    std::atomic<int> notifications_{0};
    // The sessions' lock: notifications are delivered under it.
    std::mutex sessionLock_;
    std::map<uint16_t, WBASE_NOTIFY> sessions_;
    std::set<uint16_t> closedSet_;
};

// The application's hand-off as the tests see it: every node goes to the installed
// main-thread post, which the test runs on its own thread; the calls are counted.
inline std::atomic<int>& HandOffs() {
    static std::atomic<int> count{0};
    return count;
}

// Counted once posted: a test that saw the count may run the post and find the node there.
inline void HandOff(MsgHandler* handler, CMsgMpNode* node) {
    platform::mainThreadPost()->post([handler, node] { handler->handleMsg(node); });
    HandOffs().fetch_add(1);
}

// Server events as the core's notification target receives them.
struct NotifyRecord {
    struct Call {
        uint32_t msgId;
        uint64_t wParam;
        int64_t lParam;
        uint64_t user;
    };
    std::mutex m;
    std::vector<Call> calls;

    static int Receive(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<NotifyRecord*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->calls.push_back(Call{msgId, wParam, lParam, user});
        return 1;
    }
    WBASE_NOTIFY Target(uint32_t msgId = 204) {
        return WBASELIB::MakeFunctionNotify(&NotifyRecord::Receive, msgId, reinterpret_cast<uint64_t>(this));
    }
};

}  // namespace wbsessiontest
