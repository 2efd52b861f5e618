/*
 * Runs a Python HTTP server as a child process and talks to it through files in a temporary
 * folder. The server's port comes from one file, the script of answers goes out as JSON in
 * another, and each received request is read back from a numbered file. The constructor waits for
 * the port, so a test checks ready() first, then sets a script, makes its calls and inspects the
 * requests. Small helpers build common SOAP answers and take raw requests apart.
 */
#include "webservice/ScriptedHttpPeer.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "webservice/SoapTestSupport.h"

namespace kvtest {
namespace {

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    // Unsigned matters: as signed char, UTF-8 bytes would be negative and fall into the control
    // character branch.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Numbers are padded to four digits, so 7 gives request-0007.bin. The names must match those the
// server writes.
std::string requestName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "request-%04d.bin", n);
    return name;
}

}  // namespace

ScriptedAnswer xmlAnswer(const std::string& xml, const std::string& statusLine) {
    ScriptedAnswer a;
    a.statusLine = statusLine;
    a.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"Connection", "close"}};
    a.body = xml;
    return a;
}

std::string loginOut() {
    return "<r:code>0</r:code><r:displayName>Ada \xe6\x9d\x8e</r:displayName>"
           "<r:keyCode>KEY-42</r:keyCode><r:serviceAddrs>10.0.0.1:1089</r:serviceAddrs>"
           "<r:serviceAppId>3</r:serviceAppId><r:userId>42</r:userId>";
}

ScriptedAnswer loginAnswer() {
    return xmlAnswer(
        envelope11("<k:loginUserResponse><k:out>" + loginOut() + "</k:out></k:loginUserResponse>"));
}

// The code is inserted without escaping, and its prefix must be one the envelope declares, such as
// s.
ScriptedAnswer faultAnswer(const std::string& faultCode) {
    return xmlAnswer(envelope11("<s:Fault><faultcode>" + faultCode +
                                "</faultcode><faultstring>refused</faultstring></s:Fault>"),
                     "HTTP/1.1 500 Internal Server Error");
}

ScriptedHttpPeer::ScriptedHttpPeer() {
    start({"/usr/bin/python3", sourceDir() + "/tests/peers/scripted_http_server.py", dir_.path()});
}

ScriptedHttpPeer::ScriptedHttpPeer(const std::string& certFile, const std::string& keyFile) : tls_(true) {
    start({"/usr/bin/python3", sourceDir() + "/tests/peers/scripted_http_server.py", dir_.path(), "--tls",
           certFile, keyFile});
}

void ScriptedHttpPeer::start(std::vector<std::string> argv) {
    peer_ = std::make_unique<PeerProcess>(std::move(argv), dir_.file("server.log"));
    const std::string portFile = dir_.file("port");
    // If the file does not appear within ten seconds, port_ stays 0 and ready() reports false.
    if (waitFor([&] { return access(portFile.c_str(), R_OK) == 0; }, std::chrono::seconds(10))) {
        std::ifstream in(portFile);
        in >> port_;
    }
}

std::string ScriptedHttpPeer::endpoint() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           "/kvmeetingApi/kvService";
}

// Writes the answers as one JSON object by hand. Each header becomes a two-element array, which
// keeps order and allows repeated names.
void ScriptedHttpPeer::script(const std::vector<ScriptedAnswer>& answers) {
    // The generation makes every script differ from the one before, so the order restarts.
    std::string json = "{\"generation\": " + std::to_string(++generation_) + ", \"answers\": [";
    for (size_t i = 0; i < answers.size(); ++i) {
        const ScriptedAnswer& a = answers[i];
        json += i ? ", {" : "{";
        json += "\"status_line\": " + jsonText(a.statusLine) + ", \"headers\": [";
        for (size_t h = 0; h < a.headers.size(); ++h) {
            json +=
                (h ? ", [" : "[") + jsonText(a.headers[h].first) + ", " + jsonText(a.headers[h].second) + "]";
        }
        json += "], \"body\": " + jsonText(a.body) + ", \"length\": " + (a.length ? "true" : "false") +
                ", \"delay_ms\": " + std::to_string(a.delayMs) + ", \"mode\": " + jsonText(a.mode);
        // Parts are written as hex, two digits a byte, so zero bytes and broken UTF-8 sequences
        // survive the JSON.
        if (!a.parts.empty()) {
            json += ", \"parts\": [";
            for (size_t p = 0; p < a.parts.size(); ++p) {
                std::string hex;
                for (unsigned char c : a.parts[p].bytes) {
                    char digits[3];
                    std::snprintf(digits, sizeof digits, "%02x", c);
                    hex += digits;
                }
                json += (p ? ", {\"hex\": \"" : "{\"hex\": \"") + hex +
                        "\", \"delay_ms\": " + std::to_string(a.parts[p].delayMs) + "}";
            }
            json += "]";
        }
        if (a.hold) json += ", \"hold\": true";
        json += "}";
    }
    json += "]}";
    // The script is written under another name and then renamed, which replaces the old file in
    // one step, so the server cannot read a half-written script.
    writeFile(dir_.file("script.json.tmp"), json);
    std::rename(dir_.file("script.json.tmp").c_str(), dir_.file("script.json").c_str());
}

int ScriptedHttpPeer::requestCount() const {
    int n = 0;
    // Counts up from 1 and stops at the first missing file: with 0001 and 0002 present the result
    // is 2. The upper bound keeps the loop finite.
    while (n < 1000000 && access(dir_.file(requestName(n + 1)).c_str(), R_OK) == 0) {
        ++n;
    }
    return n;
}

// Gives an empty string while the file does not exist, so wait for the request first.
std::string ScriptedHttpPeer::request(int n) const {
    return readFile(dir_.file(requestName(n)));
}

bool ScriptedHttpPeer::waitForRequests(int n, std::chrono::milliseconds limit) const {
    return waitFor([&] { return access(dir_.file(requestName(n)).c_str(), R_OK) == 0; }, limit);
}

std::pair<std::string, std::string> splitRequest(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) {
        return {request, ""};
    }
    // The header part keeps the line end of its last header, and the body starts after the blank
    // line.
    return {request.substr(0, end + 2), request.substr(end + 4)};
}

std::string headerValue(const std::string& head, const std::string& name) {
    // Starting at the first line end skips the request line.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const size_t start = pos + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        // The colon must stand right after the name's length, so "Host" does not match "Hostname:
        // x".
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') {
                ++v;
            }
            return line.substr(v);
        }
        pos = end;
    }
    return "";
}

// The second number in statm is the resident size in pages, hence the multiplication. The result
// is 0 if the file cannot be read.
long residentBytes() {
    std::ifstream in("/proc/self/statm");
    long size = 0;
    long resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace kvtest
