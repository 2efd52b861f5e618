// A session manager started on the benchmark services, and a client that takes its events on
// a thread of its own, counting data and keeping the other events. Shared by the session
// benchmarks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "keystone/baselib/WNotify.h"
#include "keystone/sessionmanager/SessionManager.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"

namespace kvbench {

using SESSIONMGR::CWSessionManager;
using SESSIONMGR::SessionManagerSettings;
using SESSIONMGR::SetSessionManagerSettings;
using std::chrono::milliseconds;

// A started manager with the connector's measuring shortened; the other times are those of
// `s` (the protocol's own by default).
class Manager {
public:
    explicit Manager(IComponentFactory* services, SessionManagerSettings s = SessionManagerSettings{}) {
        s.connect.selectorCollectMs = 50;
        s.connect.selectorWaitMs = 20;
        s.connect.connectWaitMs = 20;
        // A connector that has done its work is let go at the next check.
        s.timeoutCheckMs = 200;
        SetSessionManagerSettings(s);
        HRESULT result = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object =
            CWSessionManager::CreateInstance(nullptr, services, &result);
        object->NonDelegatingAddRef();
        void* out = nullptr;
        object->NonDelegatingQueryInterface(IID_ISessionManager2, &out);
        object->NonDelegatingRelease();
        mgr_ = static_cast<ISessionManager2*>(static_cast<IUnknown*>(out));
        mgr_->Start();
        SetSessionManagerSettings(SessionManagerSettings{});
    }
    ~Manager() {
        mgr_->Stop();
        mgr_->Release();
    }
    ISessionManager2* operator->() { return mgr_; }
    ISessionManager2* get() { return mgr_; }

private:
    ISessionManager2* mgr_;
};

// Takes every event on a thread of its own; counts data and keeps the other events.
class Client {
public:
    explicit Client(ISessionManager2* mgr) : mgr_(mgr), thread_([this] { Run(); }) {}
    ~Client() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    WBASE_NOTIFY Notify() {
        return WBASELIB::MakeFunctionNotify(&Client::Deliver, 1, uint64_t(uintptr_t(this)));
    }
    // Waits until `pred` holds (checked after every batch of events) or `limit` passed.
    template <class P>
    bool Wait(P pred, milliseconds limit = milliseconds(30000)) {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, limit, [&] { return pred(*this); });
    }
    // Counters, read under Wait's lock or after the traffic stopped.
    std::map<uint32_t, size_t> events;
    std::set<uint16_t> accepted;
    uint64_t dataBytes = 0;
    uint64_t dataPackets = 0;

private:
    static int Deliver(uint32_t, uint64_t, int64_t lParam, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Client*>(uintptr_t(user));
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->pending_.insert(uint16_t(lParam));
        }
        self->cv_.notify_all();
        return 1;
    }
    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!stop_) {
            cv_.wait_for(lock, milliseconds(20), [&] { return stop_ || !pending_.empty(); });
            std::set<uint16_t> sids;
            sids.swap(pending_);
            lock.unlock();
            uint64_t bytes = 0, packets = 0;
            std::vector<std::pair<uint32_t, uint16_t>> other;
            for (uint16_t sid : sids) {
                while (SESSION_EVENT* ev = mgr_->GetEvent(sid)) {
                    if (ev->type == SESSION_EVENT_DATA) {
                        bytes += ev->dataLen;
                        ++packets;
                    } else {
                        other.emplace_back(ev->type, sid);
                    }
                    mgr_->FreeEvent(sid, ev);
                }
            }
            lock.lock();
            dataBytes += bytes;
            dataPackets += packets;
            for (const auto& e : other) {
                ++events[e.first];
                if (e.first == SESSION_EVENT_ACCEPTED) accepted.insert(e.second);
            }
            changed_.notify_all();
        }
    }

    ISessionManager2* mgr_;
    std::mutex m_;
    std::condition_variable cv_, changed_;
    std::set<uint16_t> pending_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kvbench
