// Receivers and commands that the runner tests hand to CWebService.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/RecordingFrameLog.h"
#include "webservice/WebService.h"
#include "webservice/commands/Commands.h"

namespace kvtest {

// What one OnRequestResult call delivered, copied during the call.
struct ReportedResult {
    unsigned int taskId = 0;
    int status = 0;
    int32_t type = 0;
    std::string code;     // out->code of a login or room reply, when present
    std::string keyCode;  // out->keyCode of a login reply
    int rooms = -1;       // number of rooms of a room-list reply
};

// Records every result; optional `onResult` runs inside the callback (on the worker).
class RecordingCallback : public IWebServiceCallback {
public:
    void OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) override;
    // Waits until `n` results arrived; true when they did within `limit`.
    bool waitForResults(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::vector<ReportedResult> results();

    std::function<void(unsigned int, int, CCMDBase*)> onResult;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<ReportedResult> results_;
};

// A command that counts its sends and succeeds only with a proxy (it never uses it).
class CountingCommand : public CCMDBase {
public:
    explicit CountingCommand(std::shared_ptr<std::atomic<int>> sends, bool cloneable = true)
        : CCMDBase(99), sends_(std::move(sends)), cloneable_(cloneable) {}
    int SendReq(kvServiceHttpBindingProxy* proxy) override {
        ++*sends_;
        return proxy != nullptr ? 0 : -1;
    }
    CCMDBase* Clone() override { return cloneable_ ? new CountingCommand(sends_) : nullptr; }

private:
    std::shared_ptr<std::atomic<int>> sends_;
    bool cloneable_;
};

}  // namespace kvtest
