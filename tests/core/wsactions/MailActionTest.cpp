// Invitation and template mails, the invitation text and the client version, against the
// scripted HTTP peer (captured requests, chosen answers) and the spyne service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actions/WebActionSupport.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/SpynePeer.h"
#include "core/NullConfDataContainer.h"
#include "core/wsactions/WebActionTestSupport.h"

using namespace kvtest;

namespace {

// Null and empty texts are written as nil members; numbers always; the version request
// carries the low 32 bits of the build number and no key code. A null recipient sends nothing.
TEST(MailRequests, NullMembersAreNil) {
    ScriptedHttpPeer peer;
    ASSERT_TRUE(peer.ready());
    peer.script({xmlAnswer(soapOut("sendMails", "<r:code>0</r:code>"))});
    ActionFixture f(peer.endpoint());
    f.service->retryCount = 0;  // one request per call; the answers do not matter here
    f.container->CConfDataContainer::SetKeyCode("KEY-6B3F");
    f.editLogin([](LoginParam& p) { p.KeyCode = L"KEY-LOGIN"; });

    EXPECT_FALSE(f.mailAction.SendEMail(nullptr, L"s", L"i", 1, 0, 0, L"z"));
    ASSERT_TRUE(f.mailAction.SendEMail(L"a@example.com", nullptr, nullptr, 77, 480, 0, nullptr));
    ASSERT_TRUE(f.receiver.waitFor(1));
    ASSERT_EQ(1, peer.requestCount());
    std::string body = bodyOf(peer.request(1));
    EXPECT_EQ("a@example.com", requestMember(body, "sendTo").value_or("<nil>"));
    EXPECT_EQ("77", requestMember(body, "roomId").value_or("<nil>"));
    for (const char* nil : {"subject", "information", "startTime", "sendTime", "timeZoneInfo"}) {
        EXPECT_TRUE(requestMemberNil(body, nil)) << nil;
    }
    EXPECT_EQ("480", requestMember(body, "timeZone").value_or("<nil>"));
    EXPECT_EQ("0", requestMember(body, "daylightSavingTime").value_or("<nil>"));
    EXPECT_EQ("KEY-6B3F", requestMember(body, "keyCode").value_or("<nil>"));  // the container's

    ASSERT_TRUE(f.generalMailAction.SendGeneralEmail(L"a@example.com", L"welcome", nullptr, nullptr));
    ASSERT_TRUE(peer.waitForRequests(2));
    body = bodyOf(peer.request(2));
    EXPECT_EQ("welcome", requestMember(body, "type").value_or("<nil>"));
    EXPECT_TRUE(requestMemberNil(body, "subject"));
    EXPECT_TRUE(requestMemberNil(body, "paramJson"));
    EXPECT_EQ("KEY-LOGIN", requestMember(body, "keyCode").value_or("<nil>"));  // the login settings'

    ASSERT_TRUE(f.inviteAction.GetUserInviteContent(L"SIGN", L"b@example.com", nullptr, L"15"));
    ASSERT_TRUE(peer.waitForRequests(3));
    body = bodyOf(peer.request(3));
    EXPECT_EQ("SIGN", requestMember(body, "venderSign").value_or("<nil>"));
    EXPECT_TRUE(requestMemberNil(body, "type"));
    EXPECT_EQ("15", requestMember(body, "userId").value_or("<nil>"));

    ASSERT_TRUE(f.versionAction.GetClientVersion(1, L"en", 4294967297ull));
    ASSERT_TRUE(peer.waitForRequests(4));
    body = bodyOf(peer.request(4));
    EXPECT_EQ("1", requestMember(body, "clientType").value_or("<nil>"));
    EXPECT_EQ("en", requestMember(body, "language").value_or("<nil>"));
    EXPECT_EQ("1", requestMember(body, "versionBuildNum").value_or("<nil>"));
    EXPECT_TRUE(requestMemberNil(body, "keyCode"));
    ASSERT_TRUE(f.receiver.waitFor(4));

    // Without a container, or a container without runner, nothing is sent.
    CMailAction bare;
    EXPECT_FALSE(bare.SendEMail(L"a@example.com", nullptr, nullptr, 1, 0, 0, nullptr));
    NullConfDataContainer noRunner;
    bare.SetDataContainer(&noRunner);
    EXPECT_FALSE(bare.SendEMail(L"a@example.com", nullptr, nullptr, 1, 0, 0, nullptr));
    EXPECT_EQ(4, peer.requestCount());
}

// The service's texts reach the callbacks as the UTF-8 it sent, on the worker thread; the
// version callback reads the whole answer during the call.
TEST(MailResults, TextsPassedThroughFromSpyne) {
    SpynePeer peer;
    ASSERT_TRUE(peer.ready()) << peer.log();
    ActionFixture f(peer.endpoint());

    ASSERT_TRUE(f.inviteAction.GetUserInviteContent(L"SIGN", L"li@example.cn", L"email_invite_zh", L"15"));
    Reported r = f.result(1);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(
        "\xe9\x82\x80\xe8\xaf\xb7 li@example.cn \xe5\x8f\x82\xe5\x8a\xa0\xe4\xbc\x9a\xe8\xae\xae"
        "\xef\xbc\x88\xe8\xb4\xa6\xe5\x8f\xb7 15\xef\xbc\x89",
        r.text);
    EXPECT_NE(f.main.id(), r.thread);
    ASSERT_TRUE(f.inviteAction.GetUserInviteContent(L"SIGN", L"li@example.cn", L"no_such", L"15"));
    r = f.result(2);
    EXPECT_EQ(3, r.result);
    EXPECT_EQ("", r.text);

    ASSERT_TRUE(f.generalMailAction.SendGeneralEmail(L"ok@example.com;bogus", L"welcome", L"Hi", L"{}"));
    r = f.result(3);
    EXPECT_EQ(2, r.result);
    EXPECT_EQ("bogus", r.text);

    ASSERT_TRUE(f.mailAction.SendEMail(L"ok@example.com", L"S", L"I", 5, 480, 60, L"Asia/Shanghai"));
    EXPECT_EQ(0, f.result(4).result);

    ASSERT_TRUE(f.versionAction.GetClientVersion(7, L"zh_CN", (uint64_t(5) << 32) | 100));
    r = f.result(5);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(
        "versionName=3.9.1;versionCode=30901;versionNum=3.9.1.30901;versionBuildNum=30901;status=1;upgrade=1;"
        "explains=\xe4\xbf\xae\xe5\xa4\x8d\xe8\x8b\xa5\xe5\xb9\xb2\xe9\x97\xae\xe9\xa2\x98;"
        "adress=https://download.example/korvani-30901.dmg;clientType=7;versionSize=48.250000;",
        r.text);
    const auto version = journalFields(peer.journal().back());
    EXPECT_EQ("100", version.at("versionBuildNum"));
    EXPECT_EQ("null", version.at("keyCode"));

    f.main.drain();
    EXPECT_TRUE(f.container->changes().empty());
    EXPECT_TRUE(f.container->onlyOn(f.main.id()));
}

// A SOAP failure reaches the callbacks as the status shifted left by 16 bits with empty texts;
// a refused mail still passes the reply's "failed" text; a reply without "out" is a failure.
TEST(MailResults, FailuresReachTheCallbacks) {
    struct Row {
        const char* what;
        ScriptedAnswer answer;
        long result;
        std::string text;
    } rows[] = {
        {"unavailable", xmlAnswer("", "HTTP/1.1 503 Service Unavailable"), 503L << 16, ""},
        {"refused with a failed list",
         xmlAnswer(soapOut("sendGeneralMail", "<r:code>4</r:code><r:failed>x@y</r:failed>")), 4, "x@y"},
        {"no out", xmlAnswer(envelope11("<k:sendGeneralMailResponse/>")), int32_t(0x80004005), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedHttpPeer peer;
        ASSERT_TRUE(peer.ready());
        peer.script({row.answer});
        ActionFixture f(peer.endpoint());
        ASSERT_TRUE(f.generalMailAction.SendGeneralEmail(L"x@y", L"welcome", L"s", L"{}"));
        const Reported r = f.result(1);
        EXPECT_EQ(row.result, r.result);
        EXPECT_EQ(row.text, r.text);
    }
}

}  // namespace
