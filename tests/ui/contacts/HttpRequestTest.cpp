// The web request worker of the contact import against tests/peers/scripted_http_server.py:
// the request bytes as recorded by the peer, the answer whatever its status, redirects and
// their bounds, time-outs, cancels and destruction while a server stalls, the body limit, a
// body whose characters straddle the chunks, and TLS with the test's own certificate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "ui/contacts/KVHttpRequest.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"

namespace {

using kvtest::ScriptedAnswer;
using kvtest::ScriptedHttpPeer;
using std::chrono::milliseconds;
using std::chrono::seconds;

// What requestFinished said, caught on the main thread as the import windows catch it.
struct Finish {
    bool ok = false;
    QString text;
};

class Catcher : public QObject {
public:
    explicit Catcher(KVHttpRequest& request) {
        QObject::connect(
            &request, &KVHttpRequest::requestFinished, this,
            [this](bool ok, const QString& text) {
                finishes.push_back({ok, text});
            },
            Qt::QueuedConnection);
    }
    // Runs the main loop until the first finish or `limit`.
    bool wait(milliseconds limit = seconds(10)) {
        return kvtest::waitFor(
            [&] {
                QCoreApplication::processEvents();
                return !finishes.empty();
            },
            limit);
    }
    std::vector<Finish> finishes;
};

ScriptedAnswer answer(const std::string& status, const std::string& body) {
    ScriptedAnswer a;
    a.statusLine = status;
    a.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Connection", "close"}};
    a.body = body;
    return a;
}

ScriptedAnswer redirectTo(const std::string& location) {
    ScriptedAnswer a = answer("HTTP/1.1 302 Found", "");
    a.headers.push_back({"Location", location});
    return a;
}

std::string base(const ScriptedHttpPeer& peer, bool tls = false) {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer.port());
}

// The header lines of a recorded request after its request line, in order.
std::vector<std::string> headerLines(const std::string& request) {
    const std::string head = kvtest::splitRequest(request).first;
    std::vector<std::string> lines;
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t end = head.find("\r\n", at + 2);
        lines.push_back(head.substr(at + 2, end - at - 2));
        at = end;
    }
    return lines;
}

std::string requestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// One GET of `url` on a fresh worker, answered; the finish (a failed one when none came).
Finish fetch(const std::string& url, int connectTimeout = 10, int timeout = 10) {
    KVHttpRequest request;
    Catcher catcher(request);
    if (!request.init(QString::fromStdString(url), connectTimeout, timeout) || !request.send())
        return {false, request.getLastError()};
    if (!catcher.wait(seconds(20))) return {false, QStringLiteral("no finish")};
    return catcher.finishes.front();
}

class HttpRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new ScriptedHttpPeer; }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(peer_->ready());
        mark_ = peer_->requestCount();
    }
    ScriptedHttpPeer& peer() { return *peer_; }
    // Requests received since the test began.
    int requests() const { return peer_->requestCount() - mark_; }
    std::string received(int n) const { return peer_->request(mark_ + n); }

    static ScriptedHttpPeer* peer_;
    int mark_ = 0;
};
ScriptedHttpPeer* HttpRequestTest::peer_ = nullptr;

// Any answer that completes is the result, whatever its status; the status is kept apart.
TEST_F(HttpRequestTest, AnswerIsTheResultWhateverItsStatus) {
    struct Row {
        const char* statusLine;
        const char* body;
        long status;
    } rows[] = {
        {"HTTP/1.1 200 OK", "{\"value\": []}", 200},
        {"HTTP/1.1 404 Not Found", "no such page", 404},
        {"HTTP/1.1 401 Unauthorized", "{\"error\": \"InvalidAuthenticationToken\"}", 401},
        {"HTTP/1.1 204 No Content", "", 204},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statusLine);
        peer().script({answer(row.statusLine, row.body)});
        KVHttpRequest request;
        Catcher catcher(request);
        ASSERT_TRUE(request.init(QString::fromStdString(base(peer()) + "/contacts"), 5, 5));
        ASSERT_TRUE(request.send());
        ASSERT_TRUE(catcher.wait());
        ASSERT_EQ(catcher.finishes.size(), 1u);
        EXPECT_TRUE(catcher.finishes[0].ok);
        EXPECT_EQ(catcher.finishes[0].text, QString::fromUtf8(row.body));
        EXPECT_EQ(request.getResponseData(), QString::fromUtf8(row.body));
        EXPECT_EQ(request.getResponseCode(), row.status);
    }
}

// The request as it goes out: a GET of the path with libcurl's own header lines first, then the
// lines added after init in their order; a line added before init, or for the request before,
// is not sent.
TEST_F(HttpRequestTest, HeaderLinesAfterInitInOrder) {
    peer().script({answer("HTTP/1.1 200 OK", "one"), answer("HTTP/1.1 200 OK", "two")});
    KVHttpRequest request;
    Catcher catcher(request);
    request.addHttpHeader(QStringLiteral("X-Before-Init: lost"));
    ASSERT_TRUE(request.init(QString::fromStdString(base(peer()) + "/api/contacts?$top=10"), 5, 5));
    request.addHttpHeader(QStringLiteral("Authorization: Bearer tok-\u00e9"));
    request.addHttpHeader(QStringLiteral("Prefer: odata.track-changes"));
    request.addHttpHeader(QStringLiteral("Prefer: odata.maxpagesize=100000"));
    ASSERT_TRUE(request.send());
    ASSERT_TRUE(catcher.wait());
    ASSERT_TRUE(catcher.finishes[0].ok);
    ASSERT_EQ(requests(), 1);
    const std::string first = received(1);
    EXPECT_EQ(requestLine(first), "GET /api/contacts?$top=10 HTTP/1.1");
    const std::vector<std::string> expected = {
        "Host: 127.0.0.1:" + std::to_string(peer().port()),
        "Accept: */*",
        "Authorization: Bearer tok-\xc3\xa9",  // the line's UTF-8 bytes
        "Prefer: odata.track-changes",
        "Prefer: odata.maxpagesize=100000",
    };
    EXPECT_EQ(headerLines(first), expected);
    EXPECT_EQ(kvtest::splitRequest(first).second, "") << "a GET sends no body";

    // The next request, from the slot that had the answer, starts from an empty list.
    ASSERT_TRUE(request.init(QString::fromStdString(base(peer()) + "/next"), 5, 5));
    request.addHttpHeader(QStringLiteral("GData-Version: 3.0"));
    ASSERT_TRUE(request.send());
    catcher.finishes.clear();
    ASSERT_TRUE(catcher.wait());
    EXPECT_EQ(catcher.finishes[0].text, "two");
    ASSERT_EQ(requests(), 2);
    EXPECT_EQ(headerLines(received(2)),
              (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(peer().port()), "Accept: */*",
                                        "GData-Version: 3.0"}));
}

// Redirects are followed to the final answer, at most ten of them.
TEST_F(HttpRequestTest, RedirectsFollowedUpToTen) {
    struct Row {
        int redirects;
        bool ok;
    } rows[] = {{1, true}, {10, true}, {11, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.redirects);
        std::vector<ScriptedAnswer> script;
        for (int i = 0; i < row.redirects; ++i)
            script.push_back(redirectTo(base(peer()) + "/hop" + std::to_string(i + 1)));
        script.push_back(answer("HTTP/1.1 200 OK", "the final page"));
        peer().script(script);
        mark_ = peer().requestCount();
        const Finish f = fetch(base(peer()) + "/start");
        EXPECT_EQ(f.ok, row.ok) << f.text.toStdString();
        if (row.ok) {
            EXPECT_EQ(f.text, "the final page");
            ASSERT_EQ(requests(), row.redirects + 1);
            EXPECT_EQ(requestLine(received(row.redirects + 1)),
                      "GET /hop" + std::to_string(row.redirects) + " HTTP/1.1");
        } else {
            EXPECT_TRUE(f.text.startsWith(QStringLiteral("http request failed:  error code 47. ")))
                << f.text.toStdString();
            EXPECT_EQ(requests(), 11) << "the first request and ten redirects";
        }
    }
}

// A cancel ends a transfer whose body comes slowly, and one whose server went quiet in the
// middle of the body, as a failed write (code 23); the next init clears the cancel and the
// next request runs normally.
TEST_F(HttpRequestTest, CancelEndsASlowOrStalledBody) {
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled" : "slow");
        ScriptedAnswer slow = answer("HTTP/1.1 200 OK", "");
        slow.parts.push_back({std::string(64, 'a'), 0});
        for (int i = 0; i < (stalled ? 1 : 40); ++i) slow.parts.push_back({std::string(64, 'b'), 250});
        if (stalled) {
            // The length promises more than ever comes.
            slow.length = false;
            slow.headers.push_back({"Content-Length", "100000"});
            slow.hold = true;
        }
        peer().script({slow, answer("HTTP/1.1 200 OK", "after the cancel")});
        mark_ = peer().requestCount();
        KVHttpRequest request;
        Catcher catcher(request);
        ASSERT_TRUE(request.init(QString::fromStdString(base(peer()) + "/slow"), -1, -1));
        ASSERT_TRUE(request.send());
        ASSERT_TRUE(peer().waitForRequests(mark_ + 1));
        // Some of the body arrived: the transfer is under way.
        EXPECT_FALSE(catcher.wait(milliseconds(400)));
        request.cancelRequest();
        ASSERT_TRUE(catcher.wait(seconds(5)));
        ASSERT_EQ(catcher.finishes.size(), 1u);
        EXPECT_FALSE(catcher.finishes[0].ok);
        EXPECT_TRUE(catcher.finishes[0].text.contains(QStringLiteral(" error code 23. ")))
            << catcher.finishes[0].text.toStdString();
        EXPECT_EQ(request.getLastError(), catcher.finishes[0].text);

        ASSERT_TRUE(request.init(QString::fromStdString(base(peer()) + "/again"), -1, -1));
        ASSERT_TRUE(request.send());
        catcher.finishes.clear();
        ASSERT_TRUE(catcher.wait());
        EXPECT_TRUE(catcher.finishes[0].ok);
        EXPECT_EQ(catcher.finishes[0].text, "after the cancel");
    }
}

// Destroying the worker while the server holds the answer back, with no time-out set, cancels
// and waits for the transfer: it returns soon, not when the server gives up.
TEST_F(HttpRequestTest, DestructionDuringAStalledAnswerReturnsSoon) {
    ScriptedAnswer silent;
    silent.mode = "silent";
    peer().script({silent});
    auto request = std::make_unique<KVHttpRequest>();
    ASSERT_TRUE(request->init(QString::fromStdString(base(peer()) + "/stall"), -1, -1));
    ASSERT_TRUE(request->send());
    ASSERT_TRUE(peer().waitForRequests(mark_ + 1));
    QElapsedTimer clock;
    clock.start();
    request.reset();
    EXPECT_LT(clock.elapsed(), 2000);
}

// The body is decoded whole: characters whose UTF-8 bytes arrive in two chunks come out as in
// the body in one piece.
TEST_F(HttpRequestTest, CharactersAcrossChunksDecodeWhole) {
    // "王" is E7 8E 8B, "é" is C3 A9; each is cut between chunks.
    const std::string whole = "{\"DisplayName\":\"\xe7\x8e\x8b\xc3\xa9\"}";
    const size_t cut1 = whole.find('\xe7') + 1;
    const size_t cut2 = whole.find('\xc3') + 1;
    ScriptedAnswer split = answer("HTTP/1.1 200 OK", "");
    split.parts = {
        {whole.substr(0, cut1), 0}, {whole.substr(cut1, cut2 - cut1), 150}, {whole.substr(cut2), 150}};
    peer().script({split});
    const Finish f = fetch(base(peer()) + "/utf8");
    ASSERT_TRUE(f.ok) << f.text.toStdString();
    EXPECT_EQ(f.text, QString::fromUtf8(whole.data(), int(whole.size())));
    EXPECT_EQ(f.text, QStringLiteral("{\"DisplayName\":\"\u738b\u00e9\"}"));
}

// The connect time-out bounds only the connection: a body 3 s late still arrives. The whole
// time-out bounds the transfer: 1 s ends it with code 28.
TEST_F(HttpRequestTest, TimeOuts) {
    ScriptedAnswer late = answer("HTTP/1.1 200 OK", "late but whole");
    late.delayMs = 3000;
    peer().script({late});
    const Finish connectOnly = fetch(base(peer()) + "/late", 1, -1);
    EXPECT_TRUE(connectOnly.ok) << connectOnly.text.toStdString();
    EXPECT_EQ(connectOnly.text, "late but whole");

    peer().script({late});
    const Finish whole = fetch(base(peer()) + "/late", -1, 1);
    EXPECT_FALSE(whole.ok);
    EXPECT_TRUE(whole.text.startsWith(QStringLiteral("http request failed:  error code 28. ")))
        << whole.text.toStdString();
}

// A body up to the limit is kept; one byte more ends the transfer as a failed write.
TEST_F(HttpRequestTest, BodyLimit) {
    struct Row {
        int bytes;
        bool ok;
    } rows[] = {{1000, true}, {1001, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        peer().script({answer("HTTP/1.1 200 OK", std::string(size_t(row.bytes), 'x'))});
        KVHttpRequest request;
        EXPECT_EQ(request.maxBodyBytes(), 64LL * 1024 * 1024);
        request.setMaxBodyBytes(1000);
        Catcher catcher(request);
        ASSERT_TRUE(request.init(QString::fromStdString(base(peer()) + "/big"), 5, 5));
        ASSERT_TRUE(request.send());
        ASSERT_TRUE(catcher.wait());
        EXPECT_EQ(catcher.finishes[0].ok, row.ok);
        if (row.ok)
            EXPECT_EQ(catcher.finishes[0].text.size(), row.bytes);
        else
            EXPECT_TRUE(catcher.finishes[0].text.contains(QStringLiteral(" error code 23. ")));
    }
}

// A server that is not there: the failure's text is composed from the prefix and the code.
TEST_F(HttpRequestTest, ConnectionRefused) {
    const int port = kvtest::freeLoopbackPort();
    const Finish f = fetch("http://127.0.0.1:" + std::to_string(port) + "/", 5, 5);
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.text.startsWith(QStringLiteral("http request failed:  error code 7. ")))
        << f.text.toStdString();
}

// A self-signed certificate for 127.0.0.1 in DIR/cert.pem with its key in DIR/key.pem.
bool makeCertificate(const kvtest::TempDir& dir) {
    const std::string openssl = kvtest::findProgram("openssl");
    if (openssl.empty()) return false;
    kvtest::PeerProcess gen({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             dir.file("key.pem"), "-out", dir.file("cert.pem")},
                            dir.file("openssl.log"));
    return gen.waitExit(seconds(20)) && !kvtest::readFile(dir.file("cert.pem")).empty();
}

// Over TLS the server must hold a trusted certificate; a redirect never leaves https for http,
// neither straight away nor after a detour, and the plain server then gets nothing more.
TEST_F(HttpRequestTest, TlsNeverFallsBackToHttp) {
    kvtest::TempDir dir;
    if (!makeCertificate(dir)) GTEST_SKIP() << "openssl could not make a certificate";
    ScriptedHttpPeer tls(dir.file("cert.pem"), dir.file("key.pem"));
    ASSERT_TRUE(tls.ready());
    const std::string secure = base(tls, true);
    const std::string plain = base(peer());

    // The handshakes with the peer may take seconds on a busy machine (or under a sanitizer):
    // the limits are far from what a run needs, so that only the outcome is judged.
    auto run = [&](const std::string& url, bool trusted) {
        KVHttpRequest request;
        if (trusted) request.setCertificateFile(QString::fromStdString(dir.file("cert.pem")));
        Catcher catcher(request);
        EXPECT_TRUE(request.init(QString::fromStdString(url), 30, 30));
        EXPECT_TRUE(request.send());
        EXPECT_TRUE(catcher.wait(seconds(40)));
        return catcher.finishes.empty() ? Finish{} : catcher.finishes.front();
    };

    tls.script({answer("HTTP/1.1 200 OK", "secure page")});
    Finish f = run(secure + "/page", true);
    EXPECT_TRUE(f.ok) << f.text.toStdString();
    EXPECT_EQ(f.text, "secure page");
    f = run(secure + "/page", false);
    EXPECT_FALSE(f.ok) << "a certificate nobody vouches for";
    EXPECT_TRUE(f.text.contains(QStringLiteral(" error code 60. "))) << f.text.toStdString();

    // https -> http.
    tls.script({redirectTo(plain + "/downgraded")});
    peer().script({answer("HTTP/1.1 200 OK", "plain page")});
    mark_ = peer().requestCount();
    f = run(secure + "/page", true);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(requests(), 0) << "nothing reached the plain server";

    // http -> https -> http: the plain server sees the first request only.
    const int tlsBefore = tls.requestCount();
    peer().script({redirectTo(secure + "/detour"), answer("HTTP/1.1 200 OK", "plain page")});
    tls.script({redirectTo(plain + "/back")});
    mark_ = peer().requestCount();
    f = run(plain + "/start", true);
    EXPECT_FALSE(f.ok) << f.text.toStdString();
    EXPECT_TRUE(f.text.contains(QStringLiteral("https to http"))) << f.text.toStdString();
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(tls.requestCount(), tlsBefore + 1);
}

}  // namespace
