// CWebService without a server: task ids, the tries of a request that has no proxy yet, the
// order of observer and callback, and what AsyncRequest refuses.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webservice/RunnerTestSupport.h"
#include "webservice/WebService.h"

using namespace kvtest;

namespace {

// Ids run 1 .. 2049 and start again at 1; AsyncRequest takes them from the same counter.
TEST(WebServiceRunnerUnitTest, TaskIdsWrapAfter2049) {
    uint32_t id = CWebService::AllocateTaskId();
    for (int i = 0; i < 2100 && id != 2048; ++i) {
        ASSERT_GE(id, 1u);
        ASSERT_LE(id, 2049u);
        id = CWebService::AllocateTaskId();
    }
    ASSERT_EQ(2048u, id);
    EXPECT_EQ(2049u, CWebService::AllocateTaskId());
    EXPECT_EQ(1u, CWebService::AllocateTaskId());

    CWebService service;
    auto sends = std::make_shared<std::atomic<int>>(0);
    CountingCommand cmd(sends);
    EXPECT_EQ(2u, service.AsyncRequest(&cmd, nullptr));
    EXPECT_EQ(3u, CWebService::AllocateTaskId());
}

// A null command takes no id; a command that gives no copy uses one up and is never reported.
TEST(WebServiceRunnerUnitTest, RefusedRequests) {
    CWebService service;
    RecordingCallback callback;
    EXPECT_EQ(-1, service.SyncRequest(nullptr));
    const uint32_t before = CWebService::AllocateTaskId();
    EXPECT_EQ(0u, service.AsyncRequest(nullptr, &callback));
    auto sends = std::make_shared<std::atomic<int>>(0);
    CountingCommand uncopyable(sends, false);
    EXPECT_EQ(0u, service.AsyncRequest(&uncopyable, &callback));
    const uint32_t after = CWebService::AllocateTaskId();
    auto next = [](uint32_t id) { return id % 2049 + 1; };
    EXPECT_EQ(next(next(before)), after);  // one id for the uncopyable command, none for null
    EXPECT_FALSE(callback.waitForResults(1, std::chrono::milliseconds(100)));
    EXPECT_EQ(0, sends->load());
}

// Before Init there is no proxy: each try fails with -1, and with retry count 2 the request
// is tried 3 times. The observer sees each task before its callback does.
TEST(WebServiceRunnerUnitTest, RequestQueuedBeforeInitFailsAfterThreeTries) {
    CWebService service;
    service.retryCount = 2;
    std::mutex lock;
    std::vector<std::string> events;
    service.SetAsyncCallback([&](int result, TASK* task) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back("observer " + std::to_string(task->taskId) + " " + std::to_string(result));
    });
    RecordingCallback callback;
    callback.onResult = [&](unsigned int id, int status, CCMDBase*) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back("callback " + std::to_string(id) + " " + std::to_string(status));
    };
    auto sends = std::make_shared<std::atomic<int>>(0);
    CountingCommand cmd(sends);
    const uint32_t id = service.AsyncRequest(&cmd, &callback);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(callback.waitForResults(1));
    EXPECT_EQ(3, sends->load());
    EXPECT_EQ(-1, callback.results()[0].status);
    EXPECT_EQ(99, callback.results()[0].type);
    std::lock_guard<std::mutex> guard(lock);
    const std::string tail = std::to_string(id) + " -1";
    EXPECT_EQ((std::vector<std::string>{"observer " + tail, "callback " + tail}), events);
}

// Requests accepted after StopAsyncThread are queued but never run; the runner frees them.
// The component log tells each task's road: callback begin and end, then the deletion, or
// the deletion by the destructor of a task that never ran.
TEST(WebServiceRunnerUnitTest, NothingRunsAfterStopAndTheLogTellsEachTask) {
    RecordingLog log;
    auto sends = std::make_shared<std::atomic<int>>(0);
    RecordingCallback callback;
    uint32_t ran = 0;
    uint32_t dropped = 0;
    {
        CWebService service;
        CountingCommand cmd(sends);
        ran = service.AsyncRequest(&cmd, &callback);
        ASSERT_TRUE(callback.waitForResults(1));
        service.StopAsyncThread();
        EXPECT_TRUE(service.ShouldStop());
        dropped = service.AsyncRequest(&cmd, &callback);
        EXPECT_NE(0u, dropped);
        EXPECT_FALSE(callback.waitForResults(2, std::chrono::milliseconds(100)));
    }
    EXPECT_EQ(1, sends->load());  // only the first task ran (without proxy, retry count 0)
    EXPECT_EQ(1u, callback.results().size());
    const std::string r = std::to_string(ran);
    const std::string d = std::to_string(dropped);
    EXPECT_EQ((std::vector<std::string>{"operator() Callback OnRequestResult[Task=" + r + "] begin.\n",
                                        "operator() Callback OnRequestResult[Task=" + r + "] end.\n",
                                        "operator() delete task cmd [Task=" + r + "].\n",
                                        "~CWebService delete task cmd [Task=" + d + "].\n"}),
              log.lines());
}

}  // namespace
