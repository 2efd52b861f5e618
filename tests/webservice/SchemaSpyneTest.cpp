// The generated proxy against a real SOAP stack: service/servers/soap_service.py, a spyne server
// built from kvService.wsdl that validates every request against the WSDL's schema.
#include <string>

#include <gtest/gtest.h>

#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

std::string str(const char* s) {
    return s ? s : "<null>";
}

class SchemaSpyneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        port_ = freeLoopbackPort();
        peer_ =
            new PeerProcess({"/usr/bin/python3", sourceDir() + "/service/servers/soap_service.py",
                             std::to_string(port_), sourceDir() + "/src/webservice/schema/kvService.wsdl"},
                            log_.file("spyne.log"));
        // spyne builds its schema at start-up; give it time, but not forever
        ready_ = waitFor([] { return tcpPortOpen(port_); }, std::chrono::seconds(20));
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ready_) << readFile(log_.file("spyne.log"));
        url_ = "http://127.0.0.1:" + std::to_string(port_) + "/kvmeetingApi/kvService";
        proxy_ = std::make_unique<kvServiceHttpBindingProxy>(url_.c_str(), kvsoap::kInputMode);
        prepareProxy(*proxy_);
    }
    void TearDown() override { proxy_->destroy(); }

    static TempDir log_;
    static int port_;
    static PeerProcess* peer_;
    static bool ready_;
    std::string url_;
    std::unique_ptr<kvServiceHttpBindingProxy> proxy_;
};
TempDir SchemaSpyneTest::log_;
int SchemaSpyneTest::port_ = 0;
PeerProcess* SchemaSpyneTest::peer_ = nullptr;
bool SchemaSpyneTest::ready_ = false;

TEST_F(SchemaSpyneTest, LoginUserIsAcceptedAndAnswered) {
    char sign[] = "0123456789ABCDEF0123456789ABCDEF";
    char name[] = "j\xc3\xbcrgen@\xe4\xbe\x8b\xe3\x81\x88.jp";
    char password[] = "s3cr&t<";
    _ns1__loginUser req;
    req.soap_default(proxy_.get());
    req.venderSign = sign;
    req.loginName = name;
    req.password = password;  // type stays null: sent as nil, which the schema allows
    _ns1__loginUserResponse resp;
    ASSERT_EQ(SOAP_OK, proxy_->loginUser(&req, &resp));
    ASSERT_NE(nullptr, resp.out);
    EXPECT_EQ("0", str(resp.out->code));
    EXPECT_EQ(name, str(resp.out->displayName));  // the UTF-8 bytes came back unchanged
    EXPECT_EQ("KEY-0123", str(resp.out->keyCode));
    EXPECT_EQ("127.0.0.1:1089", str(resp.out->serviceAddrs));
    ASSERT_NE(nullptr, resp.out->serviceAppId);
    EXPECT_EQ(3, *resp.out->serviceAppId);
    ASSERT_NE(nullptr, resp.out->userId);
    // the service counts characters: 12 of them, so it decoded our bytes as UTF-8
    EXPECT_EQ(12, *resp.out->userId);
}

TEST_F(SchemaSpyneTest, GetRoominfoIsAcceptedAndAnswered) {
    char key[] = "KEY-0123";
    char search[] = "Weekly";
    _ns1__getRoominfo req;
    req.soap_default(proxy_.get());
    req.pageNo = 2;
    req.pageSize = 3;
    req.searchName = search;
    req.keyCode = key;
    _ns1__getRoominfoResponse resp;
    ASSERT_EQ(SOAP_OK, proxy_->getRoominfo(&req, &resp));
    ASSERT_NE(nullptr, resp.out);
    EXPECT_EQ("0", str(resp.out->code));
    ASSERT_NE(nullptr, resp.out->rooms);
    ASSERT_EQ(3, resp.out->rooms->__sizeRoominfoVO);
    for (int i = 0; i < 3; ++i) {
        const ns4__RoominfoVO* r = resp.out->rooms->RoominfoVO[i];
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(2000 + i, *r->roomId);
        EXPECT_EQ(880000 + i, *r->loginRoomNo);
        EXPECT_EQ("Weekly " + std::to_string(i), str(r->roomName));
        EXPECT_EQ("2024-05-01 09:00:00", str(r->hopeStartTime));
        EXPECT_EQ(nullptr, r->realStartTime);
    }
    ASSERT_NE(nullptr, resp.out->page);
    EXPECT_EQ(2, *resp.out->page->pageNo);
    EXPECT_EQ(3, *resp.out->page->tatolCount);

    // Without a key the service answers its own error code, and no rooms.
    req.keyCode = nullptr;
    ASSERT_EQ(SOAP_OK, proxy_->getRoominfo(&req, &resp));
    ASSERT_NE(nullptr, resp.out);
    EXPECT_EQ("10003", str(resp.out->code));
    EXPECT_EQ(nullptr, resp.out->rooms);
}

// spyne names the envelope namespace "soap11env": the runtime's own classification gives the
// catch-all 12, classifyFault gives the Client class the fault code names.
TEST_F(SchemaSpyneTest, FaultOfTheServiceIsClassified) {
    _ns1__loginUser req;
    req.soap_default(proxy_.get());
    _ns1__loginUserResponse resp;
    int rc = proxy_->loginUser(&req, &resp);
    EXPECT_EQ(SOAP_FAULT, rc);
    EXPECT_EQ(SOAP_CLI_FAULT, kvsoap::classifyFault(proxy_.get(), rc));
    EXPECT_EQ("venderSign is required", str(proxy_->soap_fault_string()));
    EXPECT_EQ(nullptr, resp.out);
}

}  // namespace
