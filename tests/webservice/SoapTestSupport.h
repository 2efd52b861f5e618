// Helpers of the web-service schema tests: the canned HTTP peer, envelopes written by hand,
// and reading an answer in-process through the proxy's own receive path.
#pragma once

#include <sstream>
#include <string>

#include "support/TestSupport.h"
#include "webservice/schema/KvServiceSchema.h"

namespace kvtest {

// The service's namespaces, as kvService.h and kvService.wsdl declare them.
constexpr const char* kNs1 = "http://webservice.kvmeeting.korvani.com";
constexpr const char* kNs2 = "http://response.webservice.kvmeeting.korvani.com";
constexpr const char* kNs3 = "http://request.webservice.kvmeeting.korvani.com";
constexpr const char* kNs4 = "http://vo.webservice.kvmeeting.korvani.com";
constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

// A SOAP 1.1 envelope around `body`. The prefixes differ from the client's own on purpose
// (s, k, r, q, v for envelope, ns1, ns2, ns3, ns4) so that every match is by namespace.
std::string envelope11(const std::string& body, const std::string& header = "");
// The same with the SOAP 1.2 envelope namespace.
std::string envelope12(const std::string& body, const std::string& header = "");

// An HTTP answer with the given status around `body`.
std::string httpAnswer(int status, const std::string& body);

// tests/peers/soap_canned_server.py on a free loopback port, serving files of a temporary
// folder: serve() sets the answer to one operation, request() gives what the client sent.
class CannedSoapServer {
public:
    CannedSoapServer();
    bool ready() const { return ready_; }
    std::string endpoint() const;
    void serve(const std::string& operation, const std::string& body, int status = 200);
    void serveRaw(const std::string& operation, const std::string& httpBytes);
    std::string request(const std::string& operation) const;
    std::string head(const std::string& operation) const;

private:
    TempDir dir_;
    int port_;
    PeerProcess peer_;
    bool ready_ = false;
};

// A proxy with the client's modes and short time-outs.
void prepareProxy(kvServiceHttpBindingProxy& proxy);

// The text between the opening and the closing SOAP-ENV:Body tags of a request we wrote.
std::string bodyOf(const std::string& request);

std::string readFile(const std::string& path);
// A loopback port for a peer that takes seconds to start listening: outside the ephemeral range,
// so no outgoing connection or port-0 listener of another process takes it meanwhile.
int slowPeerPort();
void writeFile(const std::string& path, const std::string& data);

}  // namespace kvtest
