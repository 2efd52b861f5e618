/*
 * Builds SOAP envelopes and HTTP answers as text, and runs a canned server whose answers and
 * recorded requests are files named after the operation. A test sets an answer, calls through a
 * prepared proxy, then reads what was sent. The files are the only channel between test and
 * server, so an answer must be written before the call.
 */
#include "webservice/SoapTestSupport.h"

#include <fstream>
#include <iterator>

namespace kvtest {

namespace {

// Body and header are inserted unescaped, so the caller supplies well-formed XML, including the
// s:Header element itself if there is one.
std::string envelope(const char* envNs, const std::string& body, const std::string& header) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    s += std::string("<s:Envelope xmlns:s=\"") + envNs +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"" +
         " xmlns:k=\"" + kNs1 + "\" xmlns:r=\"" + kNs2 + "\" xmlns:q=\"" + kNs3 + "\" xmlns:v=\"" + kNs4 +
         "\">";
    s += header;
    s += "<s:Body>" + body + "</s:Body></s:Envelope>";
    return s;
}

}  // namespace

std::string envelope11(const std::string& body, const std::string& header) {
    return envelope(kSoap11, body, header);
}

std::string envelope12(const std::string& body, const std::string& header) {
    return envelope(kSoap12, body, header);
}

std::string httpAnswer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

int slowPeerPort() {
    const int port = freeLoopbackPortOutsideEphemeral();
    // Falls back to an ordinary free port when none outside the ephemeral range was found.
    return port > 0 ? port : freeLoopbackPort();
}

// Members are initialised in declaration order, so the folder and port exist before the process
// that takes them as arguments.
CannedSoapServer::CannedSoapServer()
    : port_(slowPeerPort()),
      peer_({"/usr/bin/python3", sourceDir() + "/tests/peers/soap_canned_server.py", std::to_string(port_),
             dir_.path()},
            dir_.file("server.log")) {
    // The checks short-circuit, so there is no waiting for a process that never started.
    ready_ = port_ > 0 && peer_.started() && waitFor([this] { return tcpPortOpen(port_); });
}

std::string CannedSoapServer::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/kvmeetingApi/kvService";
}

void CannedSoapServer::serve(const std::string& operation, const std::string& body, int status) {
    writeFile(dir_.file(operation + ".response"), body);
    writeFile(dir_.file(operation + ".status"), std::to_string(status));
}

// The bytes are a whole HTTP answer with status line and headers, such as httpAnswer builds.
void CannedSoapServer::serveRaw(const std::string& operation, const std::string& httpBytes) {
    writeFile(dir_.file(operation + ".raw"), httpBytes);
}

std::string CannedSoapServer::request(const std::string& operation) const {
    return readFile(dir_.file(operation + ".request"));
}

std::string CannedSoapServer::head(const std::string& operation) const {
    return readFile(dir_.file(operation + ".head"));
}

void prepareProxy(kvServiceHttpBindingProxy& proxy) {
    kvsoap::applyServiceModes(&proxy);
    // Positive values are seconds in gSOAP, so a stuck peer fails the test instead of hanging it.
    proxy.connect_timeout = 5;
    proxy.send_timeout = 5;
    proxy.recv_timeout = 5;
}

// Looks for the literal SOAP-ENV prefix, so envelopes made here with the prefix s give an empty
// result, as does a missing tag.
std::string bodyOf(const std::string& request) {
    const std::string open = "<SOAP-ENV:Body>";
    const std::string close = "</SOAP-ENV:Body>";
    size_t a = request.find(open);
    size_t b = request.find(close);
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    return request.substr(a + open.size(), b - a - open.size());
}

}  // namespace kvtest
