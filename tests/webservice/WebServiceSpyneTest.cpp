// The sign-in and the room list end to end through CWebService, on the caller's thread and
// on the worker, against service/servers/soap_service.py (python3-spyne, validating each request
// against kvService.wsdl).
#include <string>

#include <gtest/gtest.h>

#include "webservice/RunnerTestSupport.h"
#include "webservice/SpynePeer.h"

using namespace kvtest;

namespace {

std::string str(const char* s) {
    return s ? s : "<null>";
}

class WebServiceSpyneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new SpynePeer; }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(peer_->ready()) << peer_->log();
        service_ = std::make_unique<CWebService>();  // the service's own 7-second time-outs
        service_->retryCount = 2;
        ASSERT_TRUE(service_->Init(peer_->endpoint()));
    }

    static SpynePeer* peer_;
    std::unique_ptr<CWebService> service_;
};
SpynePeer* WebServiceSpyneTest::peer_ = nullptr;

TEST_F(WebServiceSpyneTest, LoginUser) {
    char sign[] = "0123456789ABCDEF0123456789ABCDEF";
    char name[] = "j\xc3\xbcrgen@\xe4\xbe\x8b\xe3\x81\x88.jp";  // 12 characters
    char type[] = "0";
    char password[] = "s3cr&t<";
    CCMDLoginUser cmd;
    cmd.request.venderSign = sign;
    cmd.request.loginName = name;
    cmd.request.type = type;
    cmd.request.password = password;

    ASSERT_EQ(0, service_->SyncRequest(&cmd));
    const ns2__ApiLoginUserRespose* out = cmd.response.out;
    ASSERT_NE(nullptr, out);
    EXPECT_EQ("0", str(out->code));
    EXPECT_EQ(name, str(out->displayName));
    EXPECT_EQ("KEY-0123", str(out->keyCode));
    EXPECT_EQ("127.0.0.1:1089", str(out->serviceAddrs));
    ASSERT_NE(nullptr, out->serviceAppId);
    EXPECT_EQ(3, *out->serviceAppId);
    ASSERT_NE(nullptr, out->userId);
    EXPECT_EQ(12, *out->userId);  // the service decoded our bytes as UTF-8

    RecordingCallback callback;
    const uint32_t id = service_->AsyncRequest(&cmd, &callback);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(callback.waitForResults(1));
    const ReportedResult r = callback.results()[0];
    EXPECT_EQ(id, r.taskId);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(CCMDLoginUser::kType, r.type);
    EXPECT_EQ("0", r.code);
    EXPECT_EQ("KEY-0123", r.keyCode);

    // Without a password the service answers its own error code: a reply, not a failure.
    cmd.request.password = nullptr;
    ASSERT_EQ(0, service_->SyncRequest(&cmd));
    ASSERT_NE(nullptr, cmd.response.out);
    EXPECT_EQ("20001", str(cmd.response.out->code));

    // Without the application key it answers a Fault whose code is Client (in its own
    // envelope prefix): status 1 after the last try.
    cmd.request.venderSign = nullptr;
    EXPECT_EQ(1, service_->SyncRequest(&cmd));
    EXPECT_EQ(nullptr, cmd.response.out);
    service_->AsyncRequest(&cmd, &callback);
    ASSERT_TRUE(callback.waitForResults(2));
    EXPECT_EQ(1, callback.results()[1].status);
}

TEST_F(WebServiceSpyneTest, GetRoominfo) {
    char key[] = "KEY-0123";
    char search[] = "Weekly";
    CCMDGetRoomInfo cmd;
    cmd.request.pageNo = 2;
    cmd.request.pageSize = 3;
    cmd.request.searchName = search;
    cmd.request.keyCode = key;

    ASSERT_EQ(0, service_->SyncRequest(&cmd));
    const ns2__ApiGetRoomsRespose* out = cmd.response.out;
    ASSERT_NE(nullptr, out);
    EXPECT_EQ("0", str(out->code));
    ASSERT_NE(nullptr, out->rooms);
    ASSERT_EQ(3, out->rooms->__sizeRoominfoVO);
    for (int i = 0; i < 3; ++i) {
        const ns4__RoominfoVO* room = out->rooms->RoominfoVO[i];
        ASSERT_NE(nullptr, room);
        ASSERT_NE(nullptr, room->roomId);
        EXPECT_EQ(2000 + i, *room->roomId);
        EXPECT_EQ("Weekly " + std::to_string(i), str(room->roomName));
        EXPECT_EQ("2024-05-01 09:00:00", str(room->hopeStartTime));
    }
    ASSERT_NE(nullptr, out->page);
    ASSERT_NE(nullptr, out->page->tatolCount);
    EXPECT_EQ(3, *out->page->tatolCount);

    RecordingCallback callback;
    cmd.request.pageSize = 5;
    ASSERT_NE(0u, service_->AsyncRequest(&cmd, &callback));
    cmd.request.keyCode = nullptr;  // the queued copy keeps its own key
    ASSERT_NE(0u, service_->AsyncRequest(&cmd, &callback));
    ASSERT_TRUE(callback.waitForResults(2));
    const std::vector<ReportedResult> results = callback.results();
    EXPECT_EQ(0, results[0].status);
    EXPECT_EQ("0", results[0].code);
    EXPECT_EQ(5, results[0].rooms);
    EXPECT_EQ(0, results[1].status);
    EXPECT_EQ("10003", results[1].code);  // no key: the service's own error, no rooms
    EXPECT_EQ(-1, results[1].rooms);
}

}  // namespace
