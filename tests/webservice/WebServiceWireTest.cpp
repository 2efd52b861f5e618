// The client's HTTP exchange with the web service, against tests/peers/scripted_http_server.py:
// the bytes of a request as they reach a raw socket, and the status of a call for each kind
// of answer a server can give.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webservice/ReplyKinds.h"
#include "webservice/RunnerTestSupport.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/WebService.h"
#include "webservice/commands/Commands.h"

using namespace kvtest;

namespace {

kvws::WebServiceSettings quickSettings() {
    kvws::WebServiceSettings s;
    s.connectTimeoutMs = 2000;
    s.sendTimeoutMs = 2000;
    s.recvTimeoutMs = 2000;
    return s;
}

// The envelope around every request: the XML declaration and a line feed, SOAP-ENV:Envelope
// declaring the eight prefixes in table order (SOAP-ENV, SOAP-ENC, xsi, xsd, ns2, ns3, ns4,
// ns1), no Header, the Body with the request element as its only child, no indentation, and
// CR LF after the envelope.
const std::string kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns2=\"http://response.webservice.kvmeeting.korvani.com\""
    " xmlns:ns3=\"http://request.webservice.kvmeeting.korvani.com\""
    " xmlns:ns4=\"http://vo.webservice.kvmeeting.korvani.com\""
    " xmlns:ns1=\"http://webservice.kvmeeting.korvani.com\">"
    "<SOAP-ENV:Body>";
const std::string kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

class WebServiceWireTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new ScriptedHttpPeer; }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(peer_->ready()); }

    static ScriptedHttpPeer* peer_;
};
ScriptedHttpPeer* WebServiceWireTest::peer_ = nullptr;

// The HTTP frame of a call: a POST to the endpoint's path with the SOAP 1.1 headers and a
// Content-Length that counts the body exactly; never chunked.
TEST_F(WebServiceWireTest, LoginUserRequestBytes) {
    peer_->script({loginAnswer()});
    const int before = peer_->requestCount();
    CWebService service(quickSettings());
    ASSERT_TRUE(service.Init(peer_->endpoint()));

    char sign[] = "0123456789ABCDEF0123456789ABCDEF";
    char name[] = "j\xc3\xbcrgen@\xe4\xbe\x8b.jp";  // UTF-8 goes out unchanged
    char type[] = "0";
    char password[] = "a<b&c";
    CCMDLoginUser cmd;
    cmd.request.venderSign = sign;
    cmd.request.loginName = name;
    cmd.request.type = type;
    cmd.request.password = password;
    ASSERT_EQ(0, service.SyncRequest(&cmd));

    ASSERT_EQ(before + 1, peer_->requestCount());
    const auto [head, body] = splitRequest(peer_->request(before + 1));
    EXPECT_EQ(0u, head.find("POST /kvmeetingApi/kvService HTTP/1.1\r\n")) << head;
    EXPECT_EQ("127.0.0.1:" + std::to_string(peer_->port()), headerValue(head, "Host"));
    EXPECT_EQ("text/xml; charset=utf-8", headerValue(head, "Content-Type"));
    EXPECT_EQ("\"\"", headerValue(head, "SOAPAction"));
    EXPECT_EQ(std::to_string(body.size()), headerValue(head, "Content-Length"));
    EXPECT_EQ("", headerValue(head, "Transfer-Encoding"));
    EXPECT_EQ(kEnvelopeStart +
                  "<ns1:loginUser>"
                  "<ns1:venderSign>0123456789ABCDEF0123456789ABCDEF</ns1:venderSign>"
                  "<ns1:loginName>j\xc3\xbcrgen@\xe4\xbe\x8b.jp</ns1:loginName>"
                  "<ns1:type>0</ns1:type>"
                  "<ns1:password>a&lt;b&amp;c</ns1:password>"
                  "</ns1:loginUser>" +
                  kEnvelopeEnd,
              body);
}

// A null text is a nil element and an empty text an empty element, exactly as the request
// holds them; numbers are always written. A request queued with AsyncRequest is sent as its
// copy, in which an empty text became null: it reaches the service as nil.
TEST_F(WebServiceWireTest, NullAndEmptyTextsAsSentAndAsQueued) {
    peer_->script(
        {xmlAnswer(envelope11("<k:sendMailsResponse><k:out><r:code>0</r:code></k:out>"
                              "</k:sendMailsResponse>"))});
    CWebService service(quickSettings());
    ASSERT_TRUE(service.Init(peer_->endpoint()));

    char to[] = "a@example.com";
    char empty[] = "";
    CCMDInviteMeeting cmd;
    cmd.request.sendTo = to;
    cmd.request.roomId = 0;
    cmd.request.subject = empty;
    cmd.request.information = nullptr;
    cmd.request.timeZone = -480;

    // Layout of "ns1:sendMails": sendTo, roomId, subject, information, startTime, sendTime,
    // timeZone, daylightSavingTime, timeZoneInfo, keyCode.
    auto mail = [](const std::string& subject) {
        return kEnvelopeStart +
               "<ns1:sendMails>"
               "<ns1:sendTo>a@example.com</ns1:sendTo>"
               "<ns1:roomId>0</ns1:roomId>" +
               subject +
               "<ns1:information xsi:nil=\"true\"/>"
               "<ns1:startTime xsi:nil=\"true\"/>"
               "<ns1:sendTime xsi:nil=\"true\"/>"
               "<ns1:timeZone>-480</ns1:timeZone>"
               "<ns1:daylightSavingTime>0</ns1:daylightSavingTime>"
               "<ns1:timeZoneInfo xsi:nil=\"true\"/>"
               "<ns1:keyCode xsi:nil=\"true\"/>"
               "</ns1:sendMails>" +
               kEnvelopeEnd;
    };

    const int before = peer_->requestCount();
    ASSERT_EQ(0, service.SyncRequest(&cmd));
    ASSERT_TRUE(peer_->waitForRequests(before + 1));
    EXPECT_EQ(mail("<ns1:subject/>"), splitRequest(peer_->request(before + 1)).second);

    ASSERT_NE(0u, service.AsyncRequest(&cmd, nullptr));
    ASSERT_TRUE(peer_->waitForRequests(before + 2));
    EXPECT_EQ(mail("<ns1:subject xsi:nil=\"true\"/>"), splitRequest(peer_->request(before + 2)).second);
}

struct AnswerRow {
    std::string name;
    std::vector<ScriptedAnswer> answers;  // empty: nothing listens on the port
    int status;
    bool waits = false;  // the status comes from the receive time-out
};

// The kinds of reply shared with the actions' tests, and those only the call itself meets.
std::vector<AnswerRow> answerRows() {
    ScriptedAnswer silent;
    silent.mode = "silent";
    ScriptedAnswer notFound = xmlAnswer("<html>no such page</html>", "HTTP/1.1 404 Not Found");
    notFound.headers[0].second = "text/html";
    std::vector<AnswerRow> rows = {
        {"Fault Client", {faultAnswer("s:Client")}, 1},
        {"HTTP 404", {notFound}, 404},
        {"another element",
         {xmlAnswer(
             envelope11("<k:getRoominfoResponse><k:out><r:code>0</r:code></k:out></k:getRoominfoResponse>"))},
         3},
        {"empty Body", {xmlAnswer(envelope11(""))}, 6},
        {"closed port", {}, 28},
        {"accept then silence", {silent}, -1, true},
    };
    for (const ReplyKind& kind : replyKinds("loginUser", "ApiLoginUserRespose", loginOut())) {
        rows.push_back({kind.name, {kind.answer}, kind.status});
    }
    return rows;
}

void expectLoginOut(const ns2__ApiLoginUserRespose* out) {
    ASSERT_NE(nullptr, out);
    ASSERT_NE(nullptr, out->code);
    EXPECT_STREQ("0", out->code);
    EXPECT_STREQ("Ada \xe6\x9d\x8e", out->displayName);
    EXPECT_STREQ("KEY-42", out->keyCode);
    EXPECT_STREQ("10.0.0.1:1089", out->serviceAddrs);
    ASSERT_NE(nullptr, out->serviceAppId);
    EXPECT_EQ(3, *out->serviceAppId);
    ASSERT_NE(nullptr, out->userId);
    EXPECT_EQ(42, *out->userId);
}

// One call per kind of answer on the caller's thread, then the same call on the runner's
// worker, with the application's retry count: a success is sent once, a failure three times,
// and both report the status of the last try. The receive time-out is shortened so that the
// silent server ends each try in a fraction of a second; a server that answers gets a time-out
// that a loaded machine cannot reach.
TEST_F(WebServiceWireTest, StatusOfEachKindOfAnswer) {
    for (const AnswerRow& row : answerRows()) {
        SCOPED_TRACE(row.name);
        std::string url = peer_->endpoint();
        if (row.answers.empty()) {
            url = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/kvmeetingApi/kvService";
        } else {
            peer_->script(row.answers);
        }
        kvws::WebServiceSettings settings = quickSettings();
        settings.recvTimeoutMs = row.waits ? 300 : 3000;
        CWebService service(settings);
        service.retryCount = 2;
        ASSERT_TRUE(service.Init(url));
        const int sends = row.answers.empty() ? 0 : row.status == 0 ? 1 : 3;

        char sign[] = "0123456789ABCDEF0123456789ABCDEF";
        char name[] = "ada";
        CCMDLoginUser cmd;
        cmd.request.venderSign = sign;
        cmd.request.loginName = name;
        int before = peer_->requestCount();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(row.status, service.SyncRequest(&cmd));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(5));  // short of the default time-out of 7 s
        if (row.waits) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(3 * 250));  // each try waited for the time-out
        }
        EXPECT_EQ(sends, peer_->requestCount() - before);
        if (row.status == 0) {
            expectLoginOut(cmd.response.out);
        } else if (row.status != 3 && row.status != -1) {
            // Nothing was read; after 3 or -1 the answer may be half read, and no caller
            // looks at it.
            EXPECT_EQ(nullptr, cmd.response.out);
        }

        before = peer_->requestCount();
        RecordingCallback callback;
        ASSERT_NE(0u, service.AsyncRequest(&cmd, &callback));
        ASSERT_TRUE(callback.waitForResults(1));
        const ReportedResult r = callback.results()[0];
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(CCMDLoginUser::kType, r.type);
        if (row.status == 0) {
            EXPECT_EQ("0", r.code);
            EXPECT_EQ("KEY-42", r.keyCode);
        }
        EXPECT_EQ(sends, peer_->requestCount() - before);
    }
}

}  // namespace

namespace {

// A self-signed certificate for `host` (as IP address when it is one, and as name) in
// PREFIX-cert.pem with its key in PREFIX-key.pem, made by Debian's openssl.
bool makeCertificate(const TempDir& dir, const std::string& prefix, const std::string& host) {
    const std::string openssl = findProgram("openssl");
    if (openssl.empty()) {
        return false;
    }
    const bool ip = host.find_first_not_of("0123456789.") == std::string::npos;
    PeerProcess gen(
        {openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + host,
         "-addext", "subjectAltName=" + (ip ? "IP:" + host + "," : std::string()) + "DNS:" + host, "-keyout",
         dir.file(prefix + "-key.pem"), "-out", dir.file(prefix + "-cert.pem")},
        dir.file("openssl.log"));
    return waitFor([&] { return !gen.running(); }, std::chrono::seconds(20)) &&
           !readFile(dir.file(prefix + "-cert.pem")).empty();
}

// An https endpoint goes through TLS: the server's certificate must come from a trusted
// authority (here the test's own, given as the CA file) and name the endpoint's host; any
// other ends the call before anything is sent. A CA file that cannot be read fails Init.
TEST(WebServiceTlsTest, HttpsEndpoint) {
    TempDir dir;
    ASSERT_TRUE(makeCertificate(dir, "local", "127.0.0.1")) << readFile(dir.file("openssl.log"));
    ASSERT_TRUE(makeCertificate(dir, "other", "service.example.org")) << readFile(dir.file("openssl.log"));
    ScriptedHttpPeer peer(dir.file("local-cert.pem"), dir.file("local-key.pem"));
    ASSERT_TRUE(peer.ready());
    peer.script({loginAnswer()});
    char sign[] = "0123456789ABCDEF0123456789ABCDEF";
    char name[] = "ada";

    kvws::WebServiceSettings trusted = quickSettings();
    trusted.caFile = dir.file("local-cert.pem");
    {
        CWebService service(trusted);
        ASSERT_TRUE(service.Init(peer.endpoint()));
        CCMDLoginUser cmd;
        cmd.request.venderSign = sign;
        cmd.request.loginName = name;
        ASSERT_EQ(0, service.SyncRequest(&cmd));
        ASSERT_NE(nullptr, cmd.response.out);
        EXPECT_STREQ("KEY-42", cmd.response.out->keyCode);
        ASSERT_EQ(1, peer.requestCount());
        EXPECT_EQ(0u, peer.request(1).find("POST /kvmeetingApi/kvService HTTP/1.1\r\n"));
    }
    {
        CWebService service(quickSettings());  // the system's authorities only
        ASSERT_TRUE(service.Init(peer.endpoint()));
        CCMDLoginUser cmd;
        cmd.request.venderSign = sign;
        EXPECT_EQ(SOAP_SSL_ERROR, service.SyncRequest(&cmd));
        EXPECT_EQ(1, peer.requestCount());
    }
    {
        ScriptedHttpPeer otherHost(dir.file("other-cert.pem"), dir.file("other-key.pem"));
        ASSERT_TRUE(otherHost.ready());
        otherHost.script({loginAnswer()});
        kvws::WebServiceSettings settings = quickSettings();
        settings.caFile = dir.file("other-cert.pem");  // trusted, but for another host
        CWebService service(settings);
        ASSERT_TRUE(service.Init(otherHost.endpoint()));
        CCMDLoginUser cmd;
        cmd.request.venderSign = sign;
        EXPECT_EQ(SOAP_SSL_ERROR, service.SyncRequest(&cmd));
        EXPECT_EQ(0, otherHost.requestCount());
    }
    {
        kvws::WebServiceSettings missing = quickSettings();
        missing.caFile = dir.file("absent.pem");
        CWebService service(missing);
        EXPECT_FALSE(service.Init(peer.endpoint()));
        CCMDLoginUser cmd;
        EXPECT_EQ(-1, service.SyncRequest(&cmd));
    }
}

}  // namespace
