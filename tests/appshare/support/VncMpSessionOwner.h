// The owner of one VNC-MP session on a real session manager, the way a screen-sharing
// component owns it: the session manager's notification only wakes the owner's thread, which
// takes the session's events (creation, data, writable again) and runs every processor call;
// work from the test is posted to that thread. The reader's messages are kept for the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace kvtest {

class VncMpSessionOwner : private IVncMPMsgReader {
public:
    struct Reply {
        std::string kind;  // "HostRep" or "ViewRep"
        _GUID guid;
        uint32_t id1, id2;
        uint16_t result;
    };

    VncMpSessionOwner(ISessionManager* sm, IMemoryAllocator* allocator, uint32_t capacity)
        : sm_(sm), allocator_(allocator), capacity_(capacity), thread_([this] { Run(); }) {}
    ~VncMpSessionOwner() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        if (session_) sm_->CloseSession(session_);
    }
    VncMpSessionOwner(const VncMpSessionOwner&) = delete;
    VncMpSessionOwner& operator=(const VncMpSessionOwner&) = delete;

    // Creates the session and waits until it is created and the processor bound to it.
    bool Open(const std::string& addrLink, uint16_t appId, std::chrono::milliseconds limit) {
        WBASE_NOTIFY notify =
            WBASELIB::MakeFunctionNotify(&VncMpSessionOwner::Deliver, 90, uint64_t(uintptr_t(this)));
        const uint16_t id = sm_->CreateSession(addrLink.c_str(), SESSIONTYPE_CONTROL, appId, &notify);
        if (!id) return false;
        {
            std::lock_guard<std::mutex> g(m_);
            session_ = id;
        }
        return WaitFor([&] { return ready_ || failed_; }, limit) && ready_;
    }

    // Queues `fn` for the owner's thread, with its processor.
    void Post(std::function<void(CVncMPMsgProcessor&)> fn) {
        {
            std::lock_guard<std::mutex> g(m_);
            tasks_.push_back([this, fn] { fn(processor_); });
        }
        cv_.notify_all();
    }
    // The processor itself, for the one kind of call a component makes from another thread:
    // the Bye messages of its stop.
    CVncMPMsgProcessor& processor() { return processor_; }

    // Runs `fn` on the owner's thread with its processor, and waits for it.
    void Run(std::function<void(CVncMPMsgProcessor&)> fn) {
        bool done = false;
        {
            std::lock_guard<std::mutex> g(m_);
            tasks_.push_back([&, fn] {
                fn(processor_);
                std::lock_guard<std::mutex> g2(m_);
                done = true;
                changed_.notify_all();
            });
        }
        cv_.notify_all();
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [&] { return done; });
    }

    // Waits until `pred` holds (checked under the owner's lock after every event).
    template <class P>
    bool WaitFor(P pred, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, limit, pred);
    }

    // Read under WaitFor's lock or once the traffic stopped.
    std::vector<Reply> replies;
    std::vector<std::vector<uint8_t>> chunks;

private:
    static int Deliver(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<VncMpSessionOwner*>(uintptr_t(user));
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->pending_ = true;
        }
        self->cv_.notify_all();
        return 1;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!stop_) {
            cv_.wait_for(lock, std::chrono::milliseconds(50),
                         [&] { return stop_ || pending_ || !tasks_.empty(); });
            if (stop_) break;
            std::deque<std::function<void()>> tasks;
            tasks.swap(tasks_);
            const bool events = pending_;
            pending_ = false;
            const uint16_t session = session_;
            lock.unlock();
            for (auto& task : tasks) task();
            if (events && session) TakeEvents(session);
            lock.lock();
            changed_.notify_all();
        }
        lock.unlock();
        processor_.Release();
    }

    void TakeEvents(uint16_t session) {
        for (int i = 0; i < 100000; ++i) {
            SESSION_EVENT* ev = sm_->GetEvent(session);
            if (!ev) return;
            switch (ev->type) {
                case SESSION_EVENT_CREATED: {
                    const bool ok = processor_.Init(sm_, allocator_, this, session, capacity_);
                    std::lock_guard<std::mutex> g(m_);
                    ready_ = ok;
                    failed_ = !ok;
                    break;
                }
                case SESSION_EVENT_CREATEFAILED:
                case SESSION_EVENT_CLOSED: {
                    std::lock_guard<std::mutex> g(m_);
                    failed_ = true;
                    break;
                }
                case SESSION_EVENT_DATA:
                    processor_.ProcessMsg(ev->data, ev->dataLen);
                    break;
                case SESSION_EVENT_WRITABLE:
                    processor_.SendData();
                    break;
                default:
                    break;
            }
            sm_->FreeEvent(session, ev);
        }
    }

    int OnHostRep(const _GUID& g, uint32_t id, uint16_t result) override {
        std::lock_guard<std::mutex> lock(m_);
        replies.push_back({"HostRep", g, id, 0, result});
        return 0;
    }
    int OnViewRep(const _GUID& g, uint32_t id1, uint32_t id2, uint16_t result) override {
        std::lock_guard<std::mutex> lock(m_);
        replies.push_back({"ViewRep", g, id1, id2, result});
        return 0;
    }
    int OnData(uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> lock(m_);
        chunks.emplace_back(data, data + length);
        return 0;
    }

    ISessionManager* sm_;
    IMemoryAllocator* allocator_;
    uint32_t capacity_;
    CVncMPMsgProcessor processor_;
    std::mutex m_;
    std::condition_variable cv_, changed_;
    std::deque<std::function<void()>> tasks_;
    uint16_t session_ = 0;
    bool pending_ = false;
    bool ready_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kvtest
