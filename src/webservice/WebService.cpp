/*
 * Commands go out by two paths that share the endpoint, the settings and the retry rule, but not a
 * proxy. SyncRequest sends on the caller's thread; AsyncRequest clones the command into a task,
 * which WorkerLoop takes in queue order, sends and reports. lock_ guards what passes between the
 * threads and is released before a send or callback. Init has to come first: until then both paths
 * hold a null proxy and sends end with -1.
 */
#include "webservice/WebService.h"

#include <cstring>

#include "platform/ThreadName.h"
#include "webservice/WebServiceLog.h"
#include "webservice/proxy/ServiceProxy.h"

namespace {

// Ids run 1 to 2049 and start again at 1; shared by every runner of the process.
constexpr uint64_t kTaskIdWrap = 2049;
std::atomic<uint64_t> g_taskCounter{0};

}  // namespace

CWebService::CWebService() : CWebService(kvws::WebServiceSettings{}) {}

CWebService::CWebService(const kvws::WebServiceSettings& settings) : settings_(settings) {
    // Started in the body, when lock_, wake_ and queue_ are already constructed, because
    // WorkerLoop uses them at once.
    worker_ = std::thread([this] {
        platform::setThreadName("WebService");
        WorkerLoop();
    });
}

CWebService::~CWebService() {
    StopAsyncThread();
    // Joined before lock_ is taken: the worker needs that lock to wake and see stop_, so joining
    // under it would deadlock.
    if (worker_.joinable()) {
        worker_.join();
    }
    std::lock_guard<std::mutex> guard(lock_);
    proxy_.reset();
    for (const std::unique_ptr<TASK>& task : queue_) {
        kvws::WebServiceLog("%s delete task cmd [Task=%d].\n", "~CWebService",
                            static_cast<int>(task->taskId));
    }
    queue_.clear();
}

bool CWebService::Init(const std::string& endpoint) {
    std::lock_guard<std::mutex> guard(lock_);
    if (initialised_) {
        return true;
    }
    std::memset(endpoint_, 0, sizeof endpoint_);
    // Copying one byte less than the buffer keeps the last zero as terminator, so a longer URL is
    // cut.
    std::strncpy(endpoint_, endpoint.c_str(), sizeof endpoint_ - 1);
    proxy_.reset(kvws::CreateServiceProxy(endpoint_, settings_));
    if (!proxy_) {
        // initialised_ stays false here, so a later Init can try again.
        return false;
    }
    initialised_ = true;
    return true;
}

int CWebService::SendWithRetry(CCMDBase* command, kvServiceHttpBindingProxy* proxy) {
    int result = command->SendReq(proxy);
    // Read once, so a change during the call counts from the next command. With 2 extra tries,
    // results 5, 5, 0 mean three sends and a return of 0.
    const int32_t extra = retryCount.load();
    for (int32_t tries = 0; result != 0 && tries < extra; ++tries) {
        result = command->SendReq(proxy);
    }
    return result;
}

int CWebService::SyncRequest(CCMDBase* command) {
    if (command == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> sync(syncLock_);
    if (syncProxy_) {
        syncProxy_->destroy();  // the previous synchronous response is no longer needed
    } else {
        // Held only while the proxy is created, not during the send, so a slow synchronous call
        // does not block AsyncRequest or the worker.
        std::lock_guard<std::mutex> guard(lock_);
        if (initialised_) {
            syncProxy_.reset(kvws::CreateServiceProxy(endpoint_, settings_));
        }
    }
    return SendWithRetry(command, syncProxy_.get());
}

uint32_t CWebService::AllocateTaskId() {
    uint64_t current = g_taskCounter.load();
    uint64_t next;
    do {
        // 2048 gives 2049 and 2049 gives 1; 0 is never issued, which leaves it free as
        // AsyncRequest's failure value. A failed exchange reloads current, and next is worked out
        // again.
        next = (current >= kTaskIdWrap ? 0 : current) + 1;
    } while (!g_taskCounter.compare_exchange_weak(current, next));
    return static_cast<uint32_t>(next);
}

uint32_t CWebService::AsyncRequest(CCMDBase* command, IWebServiceCallback* callback) {
    if (command == nullptr) {
        return 0;
    }
    auto task = std::make_unique<TASK>();
    task->taskId = AllocateTaskId();
    task->callback = callback;
    task->command.reset(command->Clone());
    if (!task->command) {
        return 0;
    }
    // Kept before the move, since the worker may finish and free the task before this method
    // returns.
    const uint32_t id = task->taskId;
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return id;
}

void CWebService::SetAsyncCallback(std::function<void(int, TASK*)> observer) {
    std::lock_guard<std::mutex> guard(lock_);
    observer_ = std::move(observer);
}

void CWebService::StopAsyncThread() {
    {
        // Setting the flag under lock_ keeps it from falling between the worker's check and its
        // wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> guard(lock_);
        stop_.store(true);
    }
    wake_.notify_all();
}

bool CWebService::ShouldStop() {
    return stop_.load();
}

void CWebService::WorkerLoop() {
    for (;;) {
        std::unique_ptr<TASK> task;
        std::function<void(int, TASK*)> observer;
        kvServiceHttpBindingProxy* proxy = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stop_.load() || !queue_.empty(); });
            // Tested before the queue, so a stop wins over waiting tasks.
            if (stop_.load()) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            // A copy, so SetAsyncCallback can replace the hook while this one runs.
            observer = observer_;
            proxy = proxy_.get();
        }
        // No lock is held from here on: a callback may queue the next request.
        int result = -1;
        if (task->command) {
            result = SendWithRetry(task->command.get(), proxy);
        }
        if (observer) {
            observer(result, task.get());
        }
        if (task->callback != nullptr) {
            kvws::WebServiceLog("%s Callback OnRequestResult[Task=%d] begin.\n", "operator()",
                                static_cast<int>(task->taskId));
            task->callback->OnRequestResult(task->taskId, result, task->command.get());
            kvws::WebServiceLog("%s Callback OnRequestResult[Task=%d] end.\n", "operator()",
                                static_cast<int>(task->taskId));
        }
        task->command.reset();
        kvws::WebServiceLog("%s delete task cmd [Task=%d].\n", "operator()", static_cast<int>(task->taskId));
        task.reset();
        // The result has been handled: free what the call read, so nothing grows call by call.
        if (proxy != nullptr) {
            proxy->destroy();
        }
    }
}
