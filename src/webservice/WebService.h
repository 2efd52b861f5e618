// CWebService runs web-service commands against the one service proxy: synchronously on the
// caller's thread, or queued to its single worker thread, which reports each result through
// IWebServiceCallback.
//
// Threads: the application creates and destroys the runner (main thread) and calls Init and
// StopAsyncThread there. AsyncRequest, AllocateTaskId and SetAsyncCallback may be called from
// any thread, including the worker inside a callback. Callbacks run on the worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "webservice/commands/CMDBase.h"
#include "webservice/proxy/WebServiceSettings.h"

class kvServiceHttpBindingProxy;

// The receiver of an asynchronous request's result.
class IWebServiceCallback {
public:
    // Called on the worker thread once per finished task. `soapStatus` is the status of the
    // last try (0 success, the proxy's status, -1 without command or proxy). `command` is the
    // task's copy with the response filled when the status is 0; it and the response data
    // are freed as soon as this returns, so copy what is needed now.
    virtual void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) = 0;
    virtual ~IWebServiceCallback() = default;
};

// One queued asynchronous request.
struct TASK {
    uint32_t taskId = 0;
    std::unique_ptr<CCMDBase> command;        // the task's own copy of the caller's command
    IWebServiceCallback* callback = nullptr;  // not owned; may be null
};

class CWebService {
public:
    // Starts the worker thread, which waits for tasks at once; no proxy until Init.
    CWebService();
    // The same with other time-outs or TLS trust than the service's defaults.
    explicit CWebService(const kvws::WebServiceSettings& settings);
    // Stops the worker (after the task in hand, its callback included) and joins it, then
    // frees the proxy and every task still queued, unreported.
    ~CWebService();
    CWebService(const CWebService&) = delete;
    CWebService& operator=(const CWebService&) = delete;

    // First call only: keeps the service URL (at most 1023 characters) and creates the proxy
    // on it. True once initialised; false only when the TLS context of an https URL cannot be
    // made (the runner then stays uninitialised).
    bool Init(const std::string& endpoint);

    // Sends on the caller's thread with the retry rule; -1 for a null command. The response
    // stays readable until the next SyncRequest. Sync calls have a proxy of their own, so
    // they never touch the worker's.
    int SyncRequest(CCMDBase* command);

    // Queues a copy of `command` (which stays the caller's and may be discarded at once) for
    // the worker; `callback` receives the result. The task id, or 0 when nothing was queued
    // (null command, or no copy).
    uint32_t AsyncRequest(CCMDBase* command, IWebServiceCallback* callback);

    // The next task id from the process-wide counter: 1 to 2049, then 1 again.
    static uint32_t AllocateTaskId();

    // Replaces the hook called with (result, task) for every finished task before its callback.
    void SetAsyncCallback(std::function<void(int, TASK*)> observer);

    // Asks the worker to end after the task in hand; tasks behind it are never run.
    void StopAsyncThread();
    bool ShouldStop();

    // Extra tries after a failed send; the application sets 2 (at most 3 sends).
    std::atomic<int32_t> retryCount{0};

private:
    void WorkerLoop();
    int SendWithRetry(CCMDBase* command, kvServiceHttpBindingProxy* proxy);

    const kvws::WebServiceSettings settings_;
    char endpoint_[1024] = {};

    std::mutex lock_;  // the queue, the observer, the proxy pointer and the flags
    std::condition_variable wake_;
    std::list<std::unique_ptr<TASK>> queue_;
    std::function<void(int, TASK*)> observer_;
    std::unique_ptr<kvServiceHttpBindingProxy> proxy_;  // used only by the worker
    std::atomic<bool> stop_{false};
    bool initialised_ = false;

    std::mutex syncLock_;  // one synchronous call at a time
    std::unique_ptr<kvServiceHttpBindingProxy> syncProxy_;

    std::thread worker_;
};
