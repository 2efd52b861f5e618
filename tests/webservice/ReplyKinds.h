// The kinds of reply a SOAP service may give to one call, well formed or not, built for any
// operation, each with the status the call reports for it. Shared by the proxy's tests and
// by the web-service actions' tests, which compose their results from that status.
#pragma once

#include <string>
#include <vector>

#include "webservice/ScriptedHttpPeer.h"

namespace kvtest {

struct ReplyKind {
    std::string name;
    ScriptedAnswer answer;
    int status;
};

// The replies to `operation` ("delRoom"), whose response bean of type `beanType`
// ("ApiBaseRespose") carries `outMembers` ("<r:code>0</r:code>", prefix r for ns2) in a
// good reply.
std::vector<ReplyKind> replyKinds(const std::string& operation, const std::string& beanType,
                                  const std::string& outMembers);

}  // namespace kvtest
