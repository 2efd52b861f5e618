#include "keystone/wnetwork/NtlmAuth.h"

#include <sys/random.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "keystone/baselib/WMD4.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/wnetwork/Base64.h"
#include "keystone/wnetwork/HmacMd5.h"

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t kNegotiateFlags = 0xB207;
constexpr uint32_t kAuthenticateFlags = 0xA2808205;
// The negotiate message stays within the 256 bytes of the historic buffer.
constexpr int kNegotiateMax = 256;
// A challenge is decoded into this many bytes at most.
constexpr int kChallengeMax = 512;
// Texts converted to 16-bit characters are cut at this many characters.
constexpr int kTextChars = 200;
// The password is hashed from at most this many 16-bit characters.
constexpr int kPasswordChars = 256;
// Room for the authenticate message: header, names, the empty LM field and an NTLMv2
// response that repeats the challenge's target information (itself within kChallengeMax).
constexpr size_t kAuthenticateMax = 2048;
constexpr size_t kAuthenticateHeader = 64;
constexpr size_t kLmResponseLength = 24;
// Target-information entry that carries the server's time (MsvAvTimestamp) and the list end.
constexpr uint16_t kAvTimestamp = 7;
constexpr uint16_t kAvEol = 0;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 11644473600ull;

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Converts `length` bytes of `text` to UTF-16LE bytes, at most `maxChars` characters of it.
// `utf8` picks the reading of the text: UTF-8, or the framework's ASCII reading.
bool ToUtf16(const char* text, int length, int maxChars, bool utf8, std::vector<uint8_t>& out) {
    out.clear();
    if (length <= 0) return true;
    std::string copy(text, static_cast<size_t>(length));
    copy.resize(std::strlen(copy.c_str()));  // an embedded terminator ends the text
    if (copy.empty()) return true;
    std::vector<unsigned short> units(copy.size() * 2 + 1);
    const int n =
        utf8 ? WBASELIB::ConvertUtf8ToUnicode16(copy.c_str(), units.data(), static_cast<int>(units.size()))
             : WBASELIB::ConvertAnsiToUnicode16(copy.c_str(), units.data(), static_cast<int>(units.size()));
    if (n <= 0) return false;
    const int count = n > maxChars ? maxChars : n;
    out.resize(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) PutU16(&out[static_cast<size_t>(i) * 2], units[static_cast<size_t>(i)]);
    return true;
}

// Upper-cases the ASCII letters of UTF-16LE text, as NTOWFv2 wants the user name.
std::vector<uint8_t> UpperUtf16(std::vector<uint8_t> text) {
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        if (text[i + 1] == 0 && text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<uint8_t>(text[i] - 32);
    return text;
}

// The parts of a type-2 message that the answer needs, each checked to lie inside it.
struct Challenge {
    uint8_t serverChallenge[8];
    const uint8_t* targetName = nullptr;
    size_t targetNameLength = 0;
    const uint8_t* targetInfo = nullptr;
    size_t targetInfoLength = 0;
};

bool FieldInside(const uint8_t* msg, size_t size, size_t at, const uint8_t*& field, size_t& length) {
    const uint32_t len = GetU16(msg + at);
    const uint32_t off = GetU32(msg + at + 4);
    field = nullptr;
    length = 0;
    if (len == 0) return true;
    if (off > size || len > size - off) return false;
    field = msg + off;
    length = len;
    return true;
}

bool ParseChallenge(const uint8_t* msg, size_t size, Challenge& out) {
    // Signature (8), type (4), target name (8), flags (4), server challenge (8).
    if (size < 32 || std::memcmp(msg, kSignature, sizeof kSignature) != 0 || GetU32(msg + 8) != 2)
        return false;
    if (!FieldInside(msg, size, 12, out.targetName, out.targetNameLength)) return false;
    std::memcpy(out.serverChallenge, msg + 24, 8);
    // Reserved (8) then the target information field, present in every NTLMv2 challenge.
    if (size >= 48 && !FieldInside(msg, size, 40, out.targetInfo, out.targetInfoLength)) return false;
    return true;
}

// The server's time from the target information, when it carries one in a well-formed list.
bool FindTimestamp(const uint8_t* info, size_t length, uint64_t& time) {
    size_t at = 0;
    while (at + 4 <= length) {
        const uint16_t id = GetU16(info + at);
        const uint16_t len = GetU16(info + at + 2);
        if (id == kAvEol) return false;
        if (len > length - at - 4) return false;
        if (id == kAvTimestamp && len == 8) {
            time = 0;
            for (int i = 7; i >= 0; --i) time = (time << 8) | info[at + 4 + static_cast<size_t>(i)];
            return true;
        }
        at += 4 + len;
    }
    return false;
}

uint64_t NowFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<uint64_t>(ts.tv_sec) + kEpochDelta) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

void PutField(uint8_t* header, size_t at, size_t length, size_t offset) {
    PutU16(header + at, static_cast<uint32_t>(length));
    PutU16(header + at + 2, static_cast<uint32_t>(length));
    PutU32(header + at + 4, static_cast<uint32_t>(offset));
}

}  // namespace

CNtlmAuth::~CNtlmAuth() = default;

int CNtlmAuth::MakeRequest(const char* domain, int domainLength, const char* workstation,
                           int workstationLength, uint8_t* output, int capacity) {
    if (domainLength < 0 || workstationLength < 0) return 0;
    if ((domainLength > 0 && !domain) || (workstationLength > 0 && !workstation)) return 0;
    if (domainLength + workstationLength + 32 > kNegotiateMax) return 0;
    uint8_t msg[kNegotiateMax] = {};
    std::memcpy(msg, kSignature, sizeof kSignature);
    PutU32(msg + 8, 1);
    PutU32(msg + 12, kNegotiateFlags);
    PutField(msg, 16, static_cast<size_t>(domainLength), domainLength > 0 ? 32 : 0);
    PutField(msg, 24, static_cast<size_t>(workstationLength),
             workstationLength > 0 ? 32 + static_cast<size_t>(domainLength) : 0);
    if (domainLength > 0) std::memcpy(msg + 32, domain, static_cast<size_t>(domainLength));
    if (workstationLength > 0)
        std::memcpy(msg + 32 + domainLength, workstation, static_cast<size_t>(workstationLength));
    const int size = 32 + domainLength + workstationLength;
    CBase64 base64;
    if (base64.GetEncodeLen(size) > capacity) return 0;
    const int n = base64.EncodeBase64(msg, size, output, capacity);
    return n > 0 ? n : 0;
}

int CNtlmAuth::MakeResponse(const char* user, int userLength, const char* password, int passwordLength,
                            const char* domain, int domainLength, const char* workstation,
                            int workstationLength, const char* challenge, int challengeLength,
                            uint8_t* output, int capacity) {
    uint8_t clientChallenge[8];
    if (getrandom(clientChallenge, sizeof clientChallenge, 0) != static_cast<ssize_t>(sizeof clientChallenge))
        return 0;
    return MakeResponseV2(user, userLength, password, passwordLength, domain, domainLength, workstation,
                          workstationLength, challenge, challengeLength, clientChallenge, NowFileTime(),
                          output, capacity);
}

int CNtlmAuth::MakeResponseV2(const char* user, int userLength, const char* password, int passwordLength,
                              const char* domain, int domainLength, const char* workstation,
                              int workstationLength, const char* challenge, int challengeLength,
                              const uint8_t clientChallenge[8], uint64_t fileTime, uint8_t* output,
                              int capacity) {
    if (!challenge || challengeLength <= 0 || !password || passwordLength <= 0 || !output) return 0;
    if ((userLength > 0 && !user) || (domainLength > 0 && !domain) || (workstationLength > 0 && !workstation))
        return 0;

    CBase64 base64;
    uint8_t decoded[kChallengeMax];
    // Text beyond what the buffer can take is refused rather than cut.
    if (static_cast<int64_t>(3) * challengeLength / 4 > kChallengeMax) return 0;
    const int size = base64.DecodeBase64(reinterpret_cast<const uint8_t*>(challenge), challengeLength,
                                         decoded, kChallengeMax);
    if (size <= 0) return 0;
    Challenge ch;
    if (!ParseChallenge(decoded, static_cast<size_t>(size), ch)) return 0;

    std::vector<uint8_t> domainText;
    if (domainLength > 0) {
        if (!ToUtf16(domain, domainLength, kTextChars, false, domainText)) return 0;
    } else if (ch.targetNameLength > 0) {
        domainText.assign(ch.targetName, ch.targetName + ch.targetNameLength);
    }
    std::vector<uint8_t> userText;
    std::vector<uint8_t> workstationText;
    if (!ToUtf16(user, userLength, kTextChars, false, userText)) return 0;
    if (!ToUtf16(workstation, workstationLength, kTextChars, false, workstationText)) return 0;

    uint8_t ntHash[16];
    if (NtlmHash(reinterpret_cast<const uint8_t*>(password), passwordLength, ntHash, sizeof ntHash) != 0)
        return 0;

    // NTOWFv2: HMAC-MD5 under the NT hash of the upper-cased user name and the domain.
    std::vector<uint8_t> identity = UpperUtf16(userText);
    identity.insert(identity.end(), domainText.begin(), domainText.end());
    uint8_t responseKey[16];
    WNET_NETWORK::HmacMd5(ntHash, sizeof ntHash, identity.data(), identity.size(), responseKey);

    // The client blob: version 1 1, six zero bytes, time, client challenge, four zero bytes,
    // the proxy's target information unchanged, four zero bytes.
    uint64_t stamp = fileTime;
    if (ch.targetInfo) FindTimestamp(ch.targetInfo, ch.targetInfoLength, stamp);
    std::vector<uint8_t> blob(28, 0);
    blob[0] = 1;
    blob[1] = 1;
    for (int i = 0; i < 8; ++i) blob[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(stamp >> (8 * i));
    std::memcpy(&blob[16], clientChallenge, 8);
    if (ch.targetInfo) blob.insert(blob.end(), ch.targetInfo, ch.targetInfo + ch.targetInfoLength);
    blob.insert(blob.end(), 4, 0);

    std::vector<uint8_t> proofInput(ch.serverChallenge, ch.serverChallenge + 8);
    proofInput.insert(proofInput.end(), blob.begin(), blob.end());
    uint8_t proof[16];
    WNET_NETWORK::HmacMd5(responseKey, sizeof responseKey, proofInput.data(), proofInput.size(), proof);
    std::memset(ntHash, 0, sizeof ntHash);
    std::memset(responseKey, 0, sizeof responseKey);

    const size_t d = domainText.size();
    const size_t u = userText.size();
    const size_t w = workstationText.size();
    const size_t ntLength = sizeof proof + blob.size();
    const size_t p = kAuthenticateHeader + d + u + w;
    const size_t total = p + kLmResponseLength + ntLength;
    if (total > kAuthenticateMax) return 0;

    std::vector<uint8_t> msg(total, 0);
    std::memcpy(msg.data(), kSignature, sizeof kSignature);
    PutU32(&msg[8], 3);
    PutField(msg.data(), 12, kLmResponseLength, p);
    PutField(msg.data(), 20, ntLength, p + kLmResponseLength);
    PutField(msg.data(), 28, d, kAuthenticateHeader);
    PutField(msg.data(), 36, u, u > 0 ? kAuthenticateHeader + d : 0);
    PutField(msg.data(), 44, w, w > 0 ? kAuthenticateHeader + d + u : 0);
    PutField(msg.data(), 52, 0, total);
    PutU32(&msg[60], kAuthenticateFlags);
    uint8_t* at = &msg[kAuthenticateHeader];
    if (d) std::memcpy(at, domainText.data(), d);
    if (u) std::memcpy(at + d, userText.data(), u);
    if (w) std::memcpy(at + d + u, workstationText.data(), w);
    // msg[p .. p + 24) stays zero: no LM response.
    std::memcpy(&msg[p + kLmResponseLength], proof, sizeof proof);
    std::memcpy(&msg[p + kLmResponseLength + sizeof proof], blob.data(), blob.size());

    if (base64.GetEncodeLen(static_cast<int>(total)) > capacity) return 0;
    const int n = base64.EncodeBase64(msg.data(), static_cast<int>(total), output, capacity);
    return n > 0 ? n : 0;
}

int CNtlmAuth::NtlmHash(const uint8_t* password, int length, uint8_t* output, int capacity) {
    if (!password || length <= 0 || !output || capacity < 16) return -1;
    std::vector<uint8_t> text;
    if (!ToUtf16(reinterpret_cast<const char*>(password), length, kPasswordChars, true, text) || text.empty())
        return -1;
    WBASELIB::md4_calc(output, text.data(), static_cast<unsigned int>(text.size()));
    std::memset(text.data(), 0, text.size());
    return 0;
}
