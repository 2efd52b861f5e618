// Memory over 10000 calls through CWebService, on the worker and on the caller's thread. Every
// call reads a room list into the proxy's context; only because the runner frees that data once
// each result is handled does the process stay the same size.
#include <string>

#include <gtest/gtest.h>

#include "support/HeapBytes.h"
#include "webservice/RunnerTestSupport.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

constexpr int kCalls = 10000;
constexpr int kWarmUp = 1000;  // pools, the allocator's arenas and the peer settle first
constexpr int kBatch = 100;    // queued at once, so that the queue itself stays small
// Without the release the context keeps some 4.5 KiB per call here, about 40 MB over the
// measured calls; allocator noise stays well below this bound.
constexpr long kMaxGrowth = 1024 * 1024;

// What the process holds: its resident pages; under a sanitizer, whose allocator keeps freed
// blocks in quarantine and does not give pages back, the bytes its heap has handed out.
long memoryInUse() {
#ifdef KV_SANITIZED
    return long(heapBytesInUse());
#else
    return residentBytes();
#endif
}

ScriptedAnswer roomsAnswer() {
    std::string rooms;
    for (int i = 0; i < 10; ++i) {
        rooms += "<v:RoominfoVO><v:roomId>" + std::to_string(i) + "</v:roomId><v:roomName>Room " +
                 std::to_string(i) +
                 "</v:roomName><v:hopeStartTime>2024-05-01 09:00:00</v:hopeStartTime>"
                 "<v:hopeEndTime>2024-05-01 10:00:00</v:hopeEndTime><v:status>1</v:status></v:RoominfoVO>";
    }
    return xmlAnswer(envelope11("<k:getRoominfoResponse><k:out><r:code>0</r:code><r:rooms>" + rooms +
                                "</r:rooms></k:out></k:getRoominfoResponse>"));
}

class WebServiceMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.ready());
        peer_.script({roomsAnswer()});
        ASSERT_TRUE(service_.Init(peer_.endpoint()));
        cmd_.request.keyCode = key_;
        cmd_.request.pageSize = 10;
    }

    ScriptedHttpPeer peer_;
    CWebService service_;
    char key_[8] = "KEY-42";
    CCMDGetRoomInfo cmd_;
};

// Counts results without keeping them, so that the test itself does not grow.
class CountingCallback : public IWebServiceCallback {
public:
    void OnRequestResult(unsigned int, int soapStatus, CCMDBase* command) override {
        const auto* rooms = static_cast<CCMDGetRoomInfo*>(command)->response.out;
        const bool good = soapStatus == 0 && rooms != nullptr && rooms->rooms != nullptr &&
                          rooms->rooms->__sizeRoominfoVO == 10;
        std::lock_guard<std::mutex> guard(lock_);
        ++(good ? good_ : bad_);
        changed_.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return good_ + bad_ >= n; });
    }
    int good() {
        std::lock_guard<std::mutex> guard(lock_);
        return good_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int good_ = 0;
    int bad_ = 0;
};

TEST_F(WebServiceMemoryTest, FlatOverTenThousandAsyncCalls) {
    CountingCallback callback;
    long warm = 0;
    for (int done = 0; done < kCalls; done += kBatch) {
        if (done == kWarmUp) {
            warm = memoryInUse();
        }
        for (int i = 0; i < kBatch; ++i) {
            ASSERT_NE(0u, service_.AsyncRequest(&cmd_, &callback));
        }
        ASSERT_TRUE(callback.waitFor(done + kBatch));
    }
    const long growth = memoryInUse() - warm;
    RecordProperty("growth_bytes", std::to_string(growth));
    EXPECT_EQ(kCalls, callback.good());
    EXPECT_LT(growth, kMaxGrowth) << "grew by " << growth << " bytes";
}

TEST_F(WebServiceMemoryTest, FlatOverTenThousandSyncCalls) {
    long warm = 0;
    for (int i = 0; i < kCalls; ++i) {
        if (i == kWarmUp) {
            warm = memoryInUse();
        }
        ASSERT_EQ(0, service_.SyncRequest(&cmd_));
        ASSERT_NE(nullptr, cmd_.response.out);
    }
    const long growth = memoryInUse() - warm;
    RecordProperty("growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, kMaxGrowth) << "grew by " << growth << " bytes";
}

}  // namespace
