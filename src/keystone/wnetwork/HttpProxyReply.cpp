/*
 * Reads a proxy's reply head line by line into an HttpProxyReply. The first line must be a status
 * line; each later one is split at its first colon, and three header names are acted on while
 * others are skipped. The blank line ends the loop, so body bytes after it are not looked at. An
 * early return keeps the fields read so far with `valid` still false, so callers must test `valid`
 * first.
 */
#include "keystone/wnetwork/HttpProxyReply.h"

#include <cctype>
#include <cstring>

namespace WNET_NETWORK {

namespace {

// Content lengths above this are refused: no proxy reply that we read or skip is this large.
constexpr uint64_t kContentLengthDigits = 18;

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    // Equal lengths keep the index below inside both texts.
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    // Text made only of blanks ends with b == e and gives an empty string.
    return s.substr(b, e - b);
}

// "HTTP/1.x NNN" followed by a space or the end of the line.
bool ReadStatusLine(const std::string& line, int& status) {
    // 12 is the length of "HTTP/1.1 200", so the indexes 7 to 11 used below exist.
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0) return false;
    if (!std::isdigit(static_cast<unsigned char>(line[7])) || line[8] != ' ') return false;
    for (size_t i = 9; i < 12; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    if (line.size() > 12 && line[12] != ' ') return false;
    // "407" gives 4 * 100 + 0 * 10 + 7.
    status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    return true;
}

void ReadChallenge(const std::string& value, HttpProxyReply& reply) {
    size_t end = 0;
    while (end < value.size() && !IsSpace(value[end]) && value[end] != ',') ++end;
    const std::string scheme = value.substr(0, end);
    if (EqualsNoCase(scheme, "NTLM")) {
        reply.offersNtlm = true;
        const std::string token = Trim(value.substr(end));
        // The first token wins. A bare "NTLM" or a token over the limit still counts as an offer
        // but leaves ntlmToken as it was.
        if (reply.ntlmToken.empty() && !token.empty() && token.size() <= kNtlmTokenMax)
            reply.ntlmToken = token;
    } else if (EqualsNoCase(scheme, "Basic")) {
        reply.offersBasic = true;
    }
}

bool ReadContentLength(const std::string& value, HttpProxyReply& reply) {
    // 18 digits reach at most 999999999999999999, which fits 64 bits, so the sum below cannot
    // overflow.
    if (value.empty() || value.size() > kContentLengthDigits) return false;
    uint64_t n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    // Two different lengths leave the body's end unknown.
    if (reply.hasContentLength && reply.contentLength != n) return false;
    reply.hasContentLength = true;
    reply.contentLength = n;
    return true;
}

}  // namespace

HttpProxyReply ParseHttpProxyReply(const char* data, size_t length) {
    HttpProxyReply reply;
    if (!data) return reply;
    // Built with the length, so a zero byte does not cut the text short.
    const std::string text(data, length);
    size_t at = 0;
    bool first = true;
    bool ended = false;
    while (at < text.size()) {
        const size_t eol = text.find("\r\n", at);
        if (eol == std::string::npos) return reply;  // no line without its end
        const std::string line = text.substr(at, eol - at);
        at = eol + 2;
        if (first) {
            if (!ReadStatusLine(line, reply.status)) return reply;
            first = false;
            continue;
        }
        if (line.empty()) {
            ended = true;
            break;
        }
        const size_t colon = line.find(':');
        // Refuses a line without a colon and one with an empty name.
        if (colon == std::string::npos || colon == 0) return reply;
        const std::string name = line.substr(0, colon);
        for (char c : name)
            if (IsSpace(c) || static_cast<unsigned char>(c) < 0x21) return reply;
        // Only the first colon splits, so a value may hold more of them.
        const std::string value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Proxy-Authenticate")) {
            ReadChallenge(value, reply);
        } else if (EqualsNoCase(name, "Content-Length")) {
            if (!ReadContentLength(value, reply)) return reply;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            if (value.find("chunked") != std::string::npos || value.find("Chunked") != std::string::npos)
                reply.chunked = true;
        }
    }
    // Input that stops before the blank line stays invalid, as does empty input.
    reply.valid = !first && ended;
    return reply;
}

}  // namespace WNET_NETWORK
