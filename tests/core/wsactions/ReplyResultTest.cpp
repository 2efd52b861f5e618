// What the delete-meeting and sign-in actions report for every kind of reply the service may
// give, well formed or not: (SOAP status << 16) | the service's code, with code 0 here. A
// failure is never reported as success, nor as a status that reads as an HTTP answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "webservice/ReplyKinds.h"
#include "webservice/ScriptedHttpPeer.h"
#include "core/wsactions/WebActionTestSupport.h"

using namespace kvtest;

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kTagMismatch = 196608;  // 3 << 16
constexpr int32_t kServerFault = 131072;  // 2 << 16
constexpr int32_t kNoData = 917504;       // 14 << 16
constexpr int32_t kEndOfInput = -65536;   // -1 << 16: the status's low 16 bits shifted out

const std::map<std::string, int32_t> kResults = {
    {"exact Content-Length", kSuccess},
    {"no Content-Length", kSuccess},
    {"unknown element inside the response bean", kSuccess},
    {"white space after the response element", kSuccess},
    {"bean referred to by href after the response element", kSuccess},
    {"unknown element after the response element", kTagMismatch},
    {"SOAP Fault after the response element", kTagMismatch},
    {"SOAP 1.2, unknown element after the response element", kSuccess},
    {"SOAP Fault in place of the response element", kServerFault},
    {"SOAP Fault after the envelope", kSuccess},
    {"200 with Content-Length 0", kNoData},
    {"200 without Content-Length and without body", kNoData},
    {"closed inside the envelope's start tag", kEndOfInput},
    {"closed inside the response element", kEndOfInput},
    {"closed after the response element", kEndOfInput},
};

enum class Action { kDeleteMeeting, kSignIn };

// Every kind of reply to one action, each through the runner with the application's retry
// count: a success is sent once, a failure three times; only a successful sign-in stores
// anything.
void expectResults(Action action) {
    ScriptedHttpPeer peer;
    ASSERT_TRUE(peer.ready());
    const auto kinds = action == Action::kDeleteMeeting
                           ? replyKinds("delRoom", "ApiBaseRespose", "<r:code>0</r:code>")
                           : replyKinds("loginUser", "ApiLoginUserRespose", loginOut());
    ASSERT_EQ(kResults.size(), kinds.size());
    for (const ReplyKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto expected = kResults.find(kind.name);
        ASSERT_NE(kResults.end(), expected);
        peer.script({kind.answer});
        const int before = peer.requestCount();
        ActionFixture f(peer.endpoint());
        IAction& run = action == Action::kDeleteMeeting ? static_cast<IAction&>(f.delMeetingAction)
                                                        : static_cast<IAction&>(f.loginAction);
        ASSERT_TRUE(run.Excute());
        const std::vector<std::string> sent = f.container->changes();
        const Reported r = f.result(1);
        EXPECT_EQ(expected->second, r.result);
        EXPECT_EQ(action == Action::kDeleteMeeting ? 6u : 1u, r.type);
        EXPECT_EQ(r.result == kSuccess ? 1 : 3, peer.requestCount() - before);
        f.main.drain();
        EXPECT_EQ(action == Action::kSignIn && r.result == kSuccess, f.container->changes() != sent);
        EXPECT_EQ(1u, f.receiver.results().size());
    }
}

TEST(ReplyResult, DeleteMeeting) {
    expectResults(Action::kDeleteMeeting);
}

TEST(ReplyResult, OwnAccountSignIn) {
    expectResults(Action::kSignIn);
}

}  // namespace
