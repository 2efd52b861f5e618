/*
 * Copies what a command's reply holds into a plain record while the callback runs, then publishes
 * it to waiting tests. Fields of the reply are read only for status 0 and after null checks, so
 * other results keep the record's defaults.
 */
#include "webservice/RunnerTestSupport.h"

namespace kvtest {

void RecordingCallback::OnRequestResult(unsigned int taskId, int soapStatus, CCMDBase* command) {
    ReportedResult r;
    r.taskId = taskId;
    r.status = soapStatus;
    if (command != nullptr) {
        r.type = command->GetType();
        if (soapStatus == 0 && r.type == CCMDLoginUser::kType) {
            const ns2__ApiLoginUserRespose* out = static_cast<CCMDLoginUser*>(command)->response.out;
            if (out != nullptr && out->code != nullptr) {
                r.code = out->code;
            }
            if (out != nullptr && out->keyCode != nullptr) {
                r.keyCode = out->keyCode;
            }
        }
        if (soapStatus == 0 && r.type == CCMDGetRoomInfo::kType) {
            const ns2__ApiGetRoomsRespose* out = static_cast<CCMDGetRoomInfo*>(command)->response.out;
            if (out != nullptr && out->code != nullptr) {
                r.code = out->code;
            }
            if (out != nullptr && out->rooms != nullptr) {
                r.rooms = out->rooms->__sizeRoominfoVO;
            }
        }
    }
    // Runs before the result is stored and without the lock, so the hook may call results()
    // itself; it will not find the current result there yet.
    if (onResult) {
        onResult(taskId, soapStatus, command);
    }
    // Notified under the lock: a waiter that returns may destroy this object at once.
    std::lock_guard<std::mutex> guard(lock_);
    results_.push_back(r);
    changed_.notify_all();
}

bool RecordingCallback::waitForResults(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is tested before waiting, so results that came earlier count too.
    return changed_.wait_for(guard, limit, [&] { return results_.size() >= n; });
}

std::vector<ReportedResult> RecordingCallback::results() {
    std::lock_guard<std::mutex> guard(lock_);
    return results_;
}

}  // namespace kvtest
