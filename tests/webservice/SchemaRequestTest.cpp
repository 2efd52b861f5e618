// Requests as the generated proxy writes them, captured by tests/peers/soap_canned_server.py
// and compared with bytes derived by hand.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

class SchemaRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new CannedSoapServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->ready());
        url_ = server_->endpoint();
        proxy_ = std::make_unique<kvServiceHttpBindingProxy>(url_.c_str(), kvsoap::kInputMode);
        prepareProxy(*proxy_);
    }
    void TearDown() override { proxy_->destroy(); }
    // Answers `operation` with a response element holding code 0.
    void answer(const std::string& operation) {
        server_->serve(operation, envelope11("<k:" + operation +
                                             "Response><k:out><r:code>0</r:code></k:out></k:" + operation +
                                             "Response>"));
    }
    static CannedSoapServer* server_;
    std::string url_;
    std::unique_ptr<kvServiceHttpBindingProxy> proxy_;
};
CannedSoapServer* SchemaRequestTest::server_ = nullptr;

// The envelope of every request: the XML declaration, then SOAP-ENV:Envelope declaring the
// eight prefixes in table order (SOAP-ENV, SOAP-ENC, xsi, xsd, ns2, ns3, ns4, ns1), no
// Header, and the Body with the request element as its only child. No indentation.
const std::string kEnvelopeStart =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns2=\"http://response.webservice.kvmeeting.korvani.com\""
    " xmlns:ns3=\"http://request.webservice.kvmeeting.korvani.com\""
    " xmlns:ns4=\"http://vo.webservice.kvmeeting.korvani.com\" "
    "xmlns:ns1=\"http://webservice.kvmeeting.korvani.com\">"
    "<SOAP-ENV:Body>";
// ... and the envelope closed, followed by CR LF.
const std::string kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

// Canonical form (xmllint --c14n) of the loginUser request below: no declaration, the
// namespace declarations sorted by prefix, empty elements opened and closed, & < > escaped
// in text, the UTF-8 bytes unchanged.
const std::string kLoginUserC14n =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:ns1=\"http://webservice.kvmeeting.korvani.com\""
    " xmlns:ns2=\"http://response.webservice.kvmeeting.korvani.com\""
    " xmlns:ns3=\"http://request.webservice.kvmeeting.korvani.com\""
    " xmlns:ns4=\"http://vo.webservice.kvmeeting.korvani.com\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body><ns1:loginUser>"
    "<ns1:venderSign>0123456789ABCDEF0123456789ABCDEF</ns1:venderSign>"
    "<ns1:loginName>j\xc3\xbcrgen@\xe4\xbe\x8b\xe3\x81\x88.jp</ns1:loginName>"
    "<ns1:type>0</ns1:type>"
    "<ns1:password>p&amp;ss&lt;\"w&gt;</ns1:password>"
    "</ns1:loginUser></SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST_F(SchemaRequestTest, LoginUserCanonicalFormEqualsTheGoldenEnvelope) {
    answer("loginUser");
    char sign[] = "0123456789ABCDEF0123456789ABCDEF";
    char name[] = "j\xc3\xbcrgen@\xe4\xbe\x8b\xe3\x81\x88.jp";
    char type[] = "0";
    char password[] = "p&ss<\"w>";
    _ns1__loginUser req;
    req.soap_default(proxy_.get());
    req.venderSign = sign;
    req.loginName = name;
    req.type = type;
    req.password = password;
    _ns1__loginUserResponse resp;
    ASSERT_EQ(SOAP_OK, proxy_->loginUser(&req, &resp));

    const std::string sent = server_->request("loginUser");
    ASSERT_EQ(0u, sent.find(kEnvelopeStart)) << sent;  // the prefixes in table order, no Header
    EXPECT_EQ(std::string::npos, sent.find("Header"));
    EXPECT_EQ(std::string::npos, sent.find("xsi:type"));

    TempDir dir;
    writeFile(dir.file("sent.xml"), sent);
    std::string xmllint = findProgram("xmllint");
    ASSERT_FALSE(xmllint.empty());
    PeerProcess c14n({xmllint, "--c14n", dir.file("sent.xml")}, dir.file("c14n.xml"));
    ASSERT_TRUE(waitFor([&] { return !c14n.running(); }));
    std::string canonical = readFile(dir.file("c14n.xml"));
    while (!canonical.empty() && (canonical.back() == '\n' || canonical.back() == '\r')) canonical.pop_back();
    EXPECT_EQ(kLoginUserC14n, canonical);

    // HTTP POST to the endpoint's path with an empty quoted SOAPAction.
    const std::string head = server_->head("loginUser");
    EXPECT_EQ(0u, head.find("POST /kvmeetingApi/kvService HTTP/1.1\n")) << head;
    EXPECT_NE(std::string::npos, head.find("Content-Type: text/xml; charset=utf-8")) << head;
    EXPECT_NE(std::string::npos, head.find("SOAPAction: \"\"")) << head;
}

// Tree mode: two members that share one text are both written in full, with no id/href.
TEST_F(SchemaRequestTest, SharedTextIsWrittenTwiceWithoutReferences) {
    answer("loginUser");
    char same[] = "shared";
    _ns1__loginUser req;
    req.soap_default(proxy_.get());
    req.venderSign = same;
    req.loginName = same;
    req.type = same;
    req.password = same;
    _ns1__loginUserResponse resp;
    ASSERT_EQ(SOAP_OK, proxy_->loginUser(&req, &resp));
    const std::string sent = server_->request("loginUser");
    EXPECT_EQ(
        "<ns1:loginUser><ns1:venderSign>shared</ns1:venderSign><ns1:loginName>shared</ns1:loginName>"
        "<ns1:type>shared</ns1:type><ns1:password>shared</ns1:password></ns1:loginUser>",
        bodyOf(sent));
    EXPECT_EQ(std::string::npos, sent.find("href"));
    EXPECT_EQ(std::string::npos, sent.find(" id="));
}

struct RequestCase {
    const char* operation;
    std::function<int(kvServiceHttpBindingProxy&)> send;
    std::string body;  // the expected Body content
};

class SchemaRequestBodies : public SchemaRequestTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(SchemaRequestBodies, WritesMembersInServiceOrder) {
    const RequestCase& c = GetParam();
    answer(c.operation);
    ASSERT_EQ(SOAP_OK, c.send(*proxy_));
    const std::string sent = server_->request(c.operation);
    EXPECT_EQ(0u, sent.find(kEnvelopeStart));
    EXPECT_EQ(c.body, bodyOf(sent));
    EXPECT_EQ(sent.size() - kEnvelopeEnd.size(), sent.find(kEnvelopeEnd));
}

char gEmpty[] = "";
char gKey[] = "K1";
char gRoom[] = "R&D";

INSTANTIATE_TEST_SUITE_P(
    Members, SchemaRequestBodies,
    ::testing::Values(
        // A defaulted element: ints 0, texts nil, in the service's order.
        RequestCase{
            "getRoominfo",
            [](kvServiceHttpBindingProxy& p) {
                _ns1__getRoominfo req;
                req.soap_default(&p);
                _ns1__getRoominfoResponse resp;
                return p.getRoominfo(&req, &resp);
            },
            "<ns1:getRoominfo><ns1:loginRoomNo>0</ns1:loginRoomNo><ns1:searchName xsi:nil=\"true\"/>"
            "<ns1:roomType xsi:nil=\"true\"/><ns1:selectFields xsi:nil=\"true\"/><ns1:pageNo>0</ns1:pageNo>"
            "<ns1:pageSize>0</ns1:pageSize><ns1:keyCode xsi:nil=\"true\"/></ns1:getRoominfo>"},
        // An empty text is an empty element, not a nil one.
        RequestCase{"delRoom",
                    [](kvServiceHttpBindingProxy& p) {
                        _ns1__delRoom req;
                        req.soap_default(&p);
                        req.loginRoomNo = -2147483647 - 1;
                        req.keyCode = gEmpty;
                        _ns1__delRoomResponse resp;
                        return p.delRoom(&req, &resp);
                    },
                    "<ns1:delRoom><ns1:loginRoomNo>-2147483648</ns1:loginRoomNo><ns1:keyCode/>"
                    "</ns1:delRoom>"},
        // Numbers that are 0 are written all the same.
        RequestCase{
            "sendMails",
            [](kvServiceHttpBindingProxy& p) {
                _ns1__sendMails req;
                req.soap_default(&p);
                req.roomId = 17;
                req.keyCode = gKey;
                _ns1__sendMailsResponse resp;
                return p.sendMails(&req, &resp);
            },
            "<ns1:sendMails><ns1:sendTo xsi:nil=\"true\"/><ns1:roomId>17</ns1:roomId>"
            "<ns1:subject xsi:nil=\"true\"/><ns1:information xsi:nil=\"true\"/>"
            "<ns1:startTime xsi:nil=\"true\"/><ns1:sendTime xsi:nil=\"true\"/><ns1:timeZone>0</ns1:timeZone>"
            "<ns1:daylightSavingTime>0</ns1:daylightSavingTime><ns1:timeZoneInfo xsi:nil=\"true\"/>"
            "<ns1:keyCode>K1</ns1:keyCode></ns1:sendMails>"},
        // A null bean member is a nil element in its place.
        RequestCase{"editRoominfo2",
                    [](kvServiceHttpBindingProxy& p) {
                        _ns1__editRoominfo2 req;
                        req.soap_default(&p);
                        req.loginRoomNo = 880001;
                        req.keyCode = gKey;
                        _ns1__editRoominfo2Response resp;
                        return p.editRoominfo2(&req, &resp);
                    },
                    "<ns1:editRoominfo2><ns1:loginRoomNo>880001</ns1:loginRoomNo>"
                    "<ns1:reqRoomInfo xsi:nil=\"true\"/><ns1:keyCode>K1</ns1:keyCode></ns1:editRoominfo2>"},
        // A bean member: its set members only, in its own namespace, no xsi:type.
        RequestCase{"addRoominfo2",
                    [](kvServiceHttpBindingProxy& p) {
                        ns3__ReqRoomInfo info;
                        info.soap_default(&p);
                        int max = 10;
                        info.maxUserCount = &max;
                        info.roomName = gRoom;
                        info.roomDesc = gEmpty;
                        _ns1__addRoominfo2 req;
                        req.soap_default(&p);
                        req.reqRoomInfo = &info;
                        _ns1__addRoominfo2Response resp;
                        return p.addRoominfo2(&req, &resp);
                    },
                    "<ns1:addRoominfo2><ns1:reqRoomInfo><ns3:maxUserCount>10</ns3:maxUserCount>"
                    "<ns3:roomDesc/><ns3:roomName>R&amp;D</ns3:roomName></ns1:reqRoomInfo>"
                    "<ns1:keyCode xsi:nil=\"true\"/></ns1:addRoominfo2>"},
        // A bean whose members are all null: only its start and end tags.
        RequestCase{"sendMails2",
                    [](kvServiceHttpBindingProxy& p) {
                        ns3__ReqEmailSendInfo info;
                        info.soap_default(&p);
                        _ns1__sendMails2 req;
                        req.soap_default(&p);
                        req.reqEmailSendInfo = &info;
                        req.type = gKey;
                        req.keyCode = gKey;
                        _ns1__sendMails2Response resp;
                        return p.sendMails2(&req, &resp);
                    },
                    "<ns1:sendMails2><ns1:reqEmailSendInfo></ns1:reqEmailSendInfo><ns1:type>K1</ns1:type>"
                    "<ns1:keyCode>K1</ns1:keyCode></ns1:sendMails2>"},
        // The member spelled userID stays so.
        RequestCase{"resendMail",
                    [](kvServiceHttpBindingProxy& p) {
                        _ns1__resendMail req;
                        req.soap_default(&p);
                        req.userID = 42;
                        _ns1__resendMailResponse resp;
                        return p.resendMail(&req, &resp);
                    },
                    "<ns1:resendMail><ns1:venderSign "
                    "xsi:nil=\"true\"/><ns1:userID>42</ns1:userID></ns1:resendMail>"}));

// 1000 calls over HTTP, each followed by destroy: the context keeps nothing between calls
// (ASan builds also check that nothing leaks).
TEST_F(SchemaRequestTest, ThousandCallsWithDestroyLeaveNothing) {
    server_->serve("getRoominfo",
                   envelope11("<k:getRoominfoResponse><k:out><r:code>0</r:code><r:rooms>"
                              "<v:RoominfoVO><v:roomId>1</v:roomId><v:roomName>a</v:roomName></v:RoominfoVO>"
                              "<v:RoominfoVO><v:roomId>2</v:roomId></v:RoominfoVO></r:rooms></k:out>"
                              "</k:getRoominfoResponse>"));
    for (int i = 0; i < 1000; ++i) {
        _ns1__getRoominfo req;
        req.soap_default(proxy_.get());
        req.pageNo = i;
        _ns1__getRoominfoResponse resp;
        ASSERT_EQ(SOAP_OK, proxy_->getRoominfo(&req, &resp)) << i;
        ASSERT_NE(nullptr, resp.out);
        ASSERT_EQ(2, resp.out->rooms->__sizeRoominfoVO);
        proxy_->destroy();
        ASSERT_EQ(nullptr, proxy_->clist);
        ASSERT_EQ(nullptr, proxy_->alist);
    }
}

}  // namespace
