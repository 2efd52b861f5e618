// CWebService against tests/peers/scripted_http_server.py, which counts what it receives:
// the retry rule, stopping during a send, the life of the caller's command, follow-up
// requests from a callback, and the endpoint kept by the first Init.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webservice/RunnerTestSupport.h"
#include "webservice/ScriptedHttpPeer.h"

using namespace kvtest;

namespace {

kvws::WebServiceSettings quickSettings() {
    kvws::WebServiceSettings s;
    s.connectTimeoutMs = 2000;
    s.sendTimeoutMs = 2000;
    s.recvTimeoutMs = 2000;
    return s;
}

class WebServiceRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new ScriptedHttpPeer; }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(peer_->ready()); }

    static void fill(CCMDLoginUser& cmd) {
        static char sign[] = "0123456789ABCDEF0123456789ABCDEF";
        static char name[] = "ada";
        cmd.request.venderSign = sign;
        cmd.request.loginName = name;
    }

    static ScriptedHttpPeer* peer_;
};
ScriptedHttpPeer* WebServiceRunnerTest::peer_ = nullptr;

struct RetryRow {
    const char* name;
    int retry;
    std::vector<ScriptedAnswer> answers;
    int sends;
    int status;
};

// A failed send is tried again at once, up to the retry count; the result is the last try's.
// The same rule holds on the caller's thread and on the worker.
TEST_F(WebServiceRunnerTest, RetryRule) {
    const std::vector<RetryRow> rows = {
        {"always failing, retry 2", 2, {faultAnswer("s:Server")}, 3, 2},
        {"failing once, retry 2", 2, {faultAnswer("s:Client"), loginAnswer()}, 2, 0},
        {"always failing, retry 0", 0, {faultAnswer("s:Server")}, 1, 2},
        {"succeeding, retry 2", 2, {loginAnswer()}, 1, 0},
    };
    for (const bool async : {false, true}) {
        for (const RetryRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (async ? " (async)" : " (sync)"));
            peer_->script(row.answers);
            CWebService service(quickSettings());
            service.retryCount = row.retry;
            ASSERT_TRUE(service.Init(peer_->endpoint()));
            CCMDLoginUser cmd;
            fill(cmd);
            const int before = peer_->requestCount();
            if (async) {
                RecordingCallback callback;
                const uint32_t id = service.AsyncRequest(&cmd, &callback);
                ASSERT_NE(0u, id);
                ASSERT_TRUE(callback.waitForResults(1));
                const ReportedResult r = callback.results()[0];
                EXPECT_EQ(id, r.taskId);
                EXPECT_EQ(row.status, r.status);
                EXPECT_EQ(CCMDLoginUser::kType, r.type);
                if (row.status == 0) {
                    EXPECT_EQ("0", r.code);
                    EXPECT_EQ("KEY-42", r.keyCode);
                }
            } else {
                EXPECT_EQ(row.status, service.SyncRequest(&cmd));
            }
            EXPECT_EQ(row.sends, peer_->requestCount() - before);
        }
    }
}

// StopAsyncThread while a task is being sent: that task is still reported, the worker then
// ends, and the tasks behind it are never sent nor reported (the runner frees them).
TEST_F(WebServiceRunnerTest, StopDuringASend) {
    ScriptedAnswer slow = loginAnswer();
    slow.delayMs = 600;
    peer_->script({slow});
    RecordingCallback callback;
    const int before = peer_->requestCount();
    uint32_t first = 0;
    {
        CWebService service(quickSettings());
        service.retryCount = 2;
        ASSERT_TRUE(service.Init(peer_->endpoint()));
        CCMDLoginUser cmd;
        fill(cmd);
        first = service.AsyncRequest(&cmd, &callback);
        ASSERT_NE(0u, service.AsyncRequest(&cmd, &callback));
        ASSERT_NE(0u, service.AsyncRequest(&cmd, &callback));
        ASSERT_TRUE(peer_->waitForRequests(before + 1));
        service.StopAsyncThread();
        EXPECT_TRUE(service.ShouldStop());
        ASSERT_TRUE(callback.waitForResults(1));
        EXPECT_FALSE(callback.waitForResults(2, std::chrono::milliseconds(400)));
    }
    const std::vector<ReportedResult> results = callback.results();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(first, results[0].taskId);
    EXPECT_EQ(0, results[0].status);
    EXPECT_EQ("KEY-42", results[0].keyCode);
    EXPECT_EQ(1, peer_->requestCount() - before);
}

// The caller's command and texts may be freed the moment AsyncRequest returns: the worker
// sends its own copy. (Under ASan a read of the freed buffers fails the test.)
TEST_F(WebServiceRunnerTest, CallerBuffersAreFreeAfterAsyncRequest) {
    peer_->script({loginAnswer()});
    CWebService service(quickSettings());
    ASSERT_TRUE(service.Init(peer_->endpoint()));
    RecordingCallback callback;
    const int before = peer_->requestCount();
    {
        auto text = [](const char* s) {
            char* buffer = new char[std::strlen(s) + 1];
            std::strcpy(buffer, s);
            return buffer;
        };
        auto cmd = std::make_unique<CCMDLoginUser>();
        cmd->request.venderSign = text("0123456789ABCDEF0123456789ABCDEF");
        cmd->request.loginName = text("grace@example.com");
        cmd->request.type = text("0");
        cmd->request.password = text("hopper");
        ASSERT_NE(0u, service.AsyncRequest(cmd.get(), &callback));
        for (char* t :
             {cmd->request.venderSign, cmd->request.loginName, cmd->request.type, cmd->request.password}) {
            std::memset(t, 'x', std::strlen(t));
            delete[] t;
        }
    }
    ASSERT_TRUE(callback.waitForResults(1));
    EXPECT_EQ(0, callback.results()[0].status);
    const std::string body = splitRequest(peer_->request(before + 1)).second;
    EXPECT_NE(std::string::npos, body.find("<ns1:loginName>grace@example.com</ns1:loginName>")) << body;
    EXPECT_NE(std::string::npos, body.find("<ns1:password>hopper</ns1:password>")) << body;
}

// A callback may queue the next request (the second step of a sign-in runs so); it is sent
// after the first task is finished, on the same worker.
TEST_F(WebServiceRunnerTest, FollowUpRequestFromTheCallback) {
    peer_->script({loginAnswer()});
    CWebService service(quickSettings());
    ASSERT_TRUE(service.Init(peer_->endpoint()));
    RecordingCallback callback;
    std::atomic<uint32_t> followUp{0};
    callback.onResult = [&](unsigned int, int status, CCMDBase*) {
        if (followUp.load() == 0 && status == 0) {
            CCMDLoginUser next;  // on the worker's stack, like the sign-in's
            fill(next);
            followUp = service.AsyncRequest(&next, &callback);
        }
    };
    CCMDLoginUser cmd;
    fill(cmd);
    const uint32_t first = service.AsyncRequest(&cmd, &callback);
    ASSERT_TRUE(callback.waitForResults(2));
    const std::vector<ReportedResult> results = callback.results();
    EXPECT_EQ(first, results[0].taskId);
    EXPECT_EQ(followUp.load(), results[1].taskId);
    EXPECT_EQ(0, results[1].status);
}

// Only the first Init counts: a later one with another URL leaves the proxy where it was.
TEST_F(WebServiceRunnerTest, SecondInitKeepsTheFirstEndpoint) {
    peer_->script({loginAnswer()});
    CWebService service(quickSettings());
    ASSERT_TRUE(service.Init(peer_->endpoint()));
    ASSERT_TRUE(service.Init("http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/other"));
    const int before = peer_->requestCount();
    CCMDLoginUser cmd;
    fill(cmd);
    EXPECT_EQ(0, service.SyncRequest(&cmd));
    RecordingCallback callback;
    service.AsyncRequest(&cmd, &callback);
    ASSERT_TRUE(callback.waitForResults(1));
    EXPECT_EQ(0, callback.results()[0].status);
    EXPECT_EQ(2, peer_->requestCount() - before);
}

}  // namespace
