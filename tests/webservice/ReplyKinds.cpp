#include "webservice/ReplyKinds.h"

#include "webservice/SoapTestSupport.h"

namespace kvtest {
namespace {

// `xml` announced whole in Content-Length, of which only the first `keep` bytes are sent
// before the peer closes the connection.
ScriptedAnswer cutAnswer(const std::string& xml, size_t keep) {
    ScriptedAnswer a = xmlAnswer(xml.substr(0, keep));
    a.headers.push_back({"Content-Length", std::to_string(xml.size())});
    return a;
}

}  // namespace

std::vector<ReplyKind> replyKinds(const std::string& operation, const std::string& beanType,
                                  const std::string& outMembers) {
    const std::string open = "<k:" + operation + "Response>";
    const std::string close = "</k:" + operation + "Response>";
    const std::string response = open + "<k:out>" + outMembers + "</k:out>" + close;
    const std::string fault =
        "<s:Fault><faultcode>s:Server</faultcode><faultstring>refused</faultstring></s:Fault>";
    const std::string good = envelope11(response);

    ScriptedAnswer unframed = xmlAnswer(good);
    unframed.length = false;  // the peer's close ends the body
    ScriptedAnswer noBody = xmlAnswer("");
    noBody.length = false;
    ScriptedAnswer serverFault = xmlAnswer(envelope11(fault), "HTTP/1.1 500 Internal Server Error");

    return {
        {"exact Content-Length", xmlAnswer(good), 0},
        {"no Content-Length", unframed, 0},
        {"unknown element inside the response bean",
         xmlAnswer(envelope11(open + "<k:out><r:note a=\"1\"><r:code>9</r:code></r:note>" + outMembers +
                              "<r:extra/></k:out><k:trailer/>" + close)),
         0},
        {"white space after the response element", xmlAnswer(envelope11(response + "\r\n\t ")), 0},
        // A multi-reference bean is an element the schema knows: it is read, and "out"
        // refers to it.
        {"bean referred to by href after the response element",
         xmlAnswer(envelope11(open + "<k:out href=\"#o1\"/>" + close + "<r:" + beanType + " id=\"o1\">" +
                              outMembers + "</r:" + beanType + ">")),
         0},
        {"unknown element after the response element",
         xmlAnswer(envelope11(response + "<k:trailer><k:deep>1</k:deep></k:trailer>")), 3},
        {"SOAP Fault after the response element", xmlAnswer(envelope11(response + fault)), 3},
        // SOAP 1.2 has no multi-reference elements: nothing after the response is read.
        {"SOAP 1.2, unknown element after the response element",
         xmlAnswer(envelope12(response + "<k:trailer/>")), 0},
        {"SOAP Fault in place of the response element", serverFault, 2},
        // The answer ends with its envelope; what follows is never read.
        {"SOAP Fault after the envelope", xmlAnswer(good + envelope11(fault)), 0},
        {"200 with Content-Length 0", xmlAnswer(""), 14},
        {"200 without Content-Length and without body", noBody, 14},
        {"closed inside the envelope's start tag", cutAnswer(good, good.find("<s:Envelope") + 20), -1},
        {"closed inside the response element", cutAnswer(good, good.find("<k:out>") + 10), -1},
        {"closed after the response element", cutAnswer(good, good.find("</s:Body>")), -1},
    };
}

}  // namespace kvtest
