// Messages of the proxy handshakes checked against bytes derived by hand from their layouts:
// HMAC-MD5 and Base64 against their RFC vectors, the NTLM negotiate and authenticate
// messages, and the reading of HTTP proxy replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keystone/wnetwork/Base64.h"
#include "keystone/wnetwork/HmacMd5.h"
#include "keystone/wnetwork/HttpProxyReply.h"
#include "keystone/wnetwork/NtlmAuth.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

Bytes Utf16(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

void Le16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetLe16(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}
uint32_t GetLe32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::string Encode(const Bytes& b) {
    CBase64 base64;
    std::string out(static_cast<size_t>(base64.GetEncodeLen(static_cast<int>(b.size()))), '\0');
    int n = base64.EncodeBase64(b.data(), static_cast<int>(b.size()), reinterpret_cast<uint8_t*>(&out[0]),
                                static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

Bytes Decode(const uint8_t* text, int n) {
    CBase64 base64;
    Bytes out(static_cast<size_t>(n) + 4);
    int m = base64.DecodeBase64(text, n, out.data(), static_cast<int>(out.size()));
    out.resize(m > 0 ? static_cast<size_t>(m) : 0);
    return out;
}

// ---- HMAC-MD5, RFC 2202 test cases 1, 2 and 6 (the last one's key is longer than a block).
struct HmacCase {
    Bytes key;
    std::string data;
    const char* digest;
};

TEST(HmacMd5, MatchesTheRfcVectors) {
    const HmacCase cases[] = {
        {Bytes(16, 0x0b), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {Bytes{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {Bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    for (const HmacCase& c : cases) {
        uint8_t out[16];
        WNET_NETWORK::HmacMd5(c.key.data(), c.key.size(), reinterpret_cast<const uint8_t*>(c.data.data()),
                              c.data.size(), out);
        EXPECT_EQ(ToHex(out, 16), c.digest) << c.data;
    }
}

// ---- Base64, RFC 4648 section 10 vectors.
TEST(Base64, EncodesTheRfcVectorsIntoAnExactlySizedBuffer) {
    const std::pair<const char*, const char*> cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},       {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        CBase64 base64;
        const int n = static_cast<int>(std::strlen(c.first));
        const int want = static_cast<int>(std::strlen(c.second));
        EXPECT_EQ(base64.GetEncodeLen(n), want);
        // The capacity is exactly the encoded length; the byte behind it stays untouched.
        std::vector<uint8_t> out(static_cast<size_t>(want) + 1, '#');
        ASSERT_EQ(base64.EncodeBase64(reinterpret_cast<const uint8_t*>(c.first), n, out.data(), want), want);
        EXPECT_EQ(std::string(out.begin(), out.begin() + want), c.second);
        EXPECT_EQ(out[static_cast<size_t>(want)], '#');
        EXPECT_EQ(base64.EncodeBase64(reinterpret_cast<const uint8_t*>(c.first), n, out.data(), want - 1),
                  -1);

        Bytes back = Decode(reinterpret_cast<const uint8_t*>(c.second), want);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.first);
    }
    CBase64 base64;
    uint8_t out[4];
    EXPECT_EQ(base64.EncodeBase64(reinterpret_cast<const uint8_t*>("x"), 0, out, 4), 0);
}

TEST(Base64, RefusesWhatIsNotBase64) {
    struct Case {
        const char* text;
        int capacity;
        int result;
    };
    const Case cases[] = {
        {"Zm9", 16, 0},        // shorter than a group
        {"Zm9vY", 16, 3},      // the characters short of a group are ignored
        {"Zm9v!A==", 16, -1},  // outside the alphabet
        {"Zg=a", 16, -1},      // a character after "="
        {"Zg==Zm8=", 16, -1},  // "=" before the last group
        {"Z===", 16, -1},      // three "="
        {"Zm9vYmFy", 5, -1},   // 3 * 8 / 4 = 6 bytes do not fit in 5
    };
    for (const Case& c : cases) {
        CBase64 base64;
        std::vector<uint8_t> out(static_cast<size_t>(c.capacity) + 1, 0xEE);
        EXPECT_EQ(base64.DecodeBase64(reinterpret_cast<const uint8_t*>(c.text),
                                      static_cast<int>(std::strlen(c.text)), out.data(), c.capacity),
                  c.result)
            << c.text;
        EXPECT_EQ(out[static_cast<size_t>(c.capacity)], 0xEE) << c.text;
    }
}

// ---- NTLM negotiate message (type 1).
TEST(NtlmNegotiate, CarriesTheWorkstationAfterTheHeader) {
    // "NTLMSSP\0", type 1, flags 0xB207, domain 0/0/offset 0, workstation 3/3/offset 32, "PC1".
    Bytes expected = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    Le32(expected, 1);
    Le32(expected, 0xB207);
    Le16(expected, 0);
    Le16(expected, 0);
    Le32(expected, 0);
    Le16(expected, 3);
    Le16(expected, 3);
    Le32(expected, 32);
    for (char c : std::string("PC1")) expected.push_back(static_cast<uint8_t>(c));
    ASSERT_EQ(expected.size(), 35u);

    CNtlmAuth ntlm;
    uint8_t text[128];
    const int n = ntlm.MakeRequest("", 0, "PC1", 3, text, sizeof text);
    ASSERT_EQ(n, 48);
    EXPECT_EQ(Decode(text, n), expected);

    // Domain "DOM" and workstation "PC1": the domain at 32, the workstation at 35.
    const int m = ntlm.MakeRequest("DOM", 3, "PC1", 3, text, sizeof text);
    Bytes both = Decode(text, m);
    ASSERT_EQ(both.size(), 38u);
    EXPECT_EQ(GetLe16(both, 16), 3u);
    EXPECT_EQ(GetLe32(both, 20), 32u);
    EXPECT_EQ(GetLe32(both, 28), 35u);
    EXPECT_EQ(std::string(both.begin() + 32, both.end()), "DOMPC1");
}

TEST(NtlmNegotiate, RefusesWhatDoesNotFit) {
    CNtlmAuth ntlm;
    std::string longName(225, 'W');
    uint8_t text[512];
    EXPECT_EQ(ntlm.MakeRequest("", 0, longName.data(), 225, text, sizeof text), 0);  // 32 + 225 > 256
    EXPECT_GT(ntlm.MakeRequest("", 0, longName.data(), 224, text, sizeof text), 0);
    EXPECT_EQ(ntlm.MakeRequest("", 0, "PC1", 3, text, 47), 0);  // 48 characters needed
}

// ---- NTLM authenticate message (type 3) with an NTLMv2 response.

// A challenge (type 2): "NTLMSSP\0", type 2, target name (len, len, offset 48), flags,
// server challenge, 8 reserved bytes, target information (len, len, offset), then the
// target name and the target information.
Bytes Challenge(const Bytes& serverChallenge, const Bytes& targetName, const Bytes& targetInfo) {
    Bytes m = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    Le32(m, 2);
    Le16(m, static_cast<uint32_t>(targetName.size()));
    Le16(m, static_cast<uint32_t>(targetName.size()));
    Le32(m, 48);
    Le32(m, 0xE2898215);
    m.insert(m.end(), serverChallenge.begin(), serverChallenge.end());
    m.insert(m.end(), 8, 0);
    Le16(m, static_cast<uint32_t>(targetInfo.size()));
    Le16(m, static_cast<uint32_t>(targetInfo.size()));
    Le32(m, static_cast<uint32_t>(48 + targetName.size()));
    m.insert(m.end(), targetName.begin(), targetName.end());
    m.insert(m.end(), targetInfo.begin(), targetInfo.end());
    return m;
}

Bytes AvPair(uint16_t id, const Bytes& value) {
    Bytes b;
    Le16(b, id);
    Le16(b, static_cast<uint32_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

// The target information of the published NTLMv2 example: domain "Domain", server "Server".
Bytes ExampleTargetInfo() {
    Bytes ti = AvPair(2, Utf16("Domain"));
    Bytes server = AvPair(1, Utf16("Server"));
    ti.insert(ti.end(), server.begin(), server.end());
    Bytes eol = AvPair(0, {});
    ti.insert(ti.end(), eol.begin(), eol.end());
    return ti;
}

Bytes Authenticate(const char* user, const char* password, const char* domain, const char* workstation,
                   const Bytes& challenge, uint64_t fileTime = 0) {
    const std::string text = Encode(challenge);
    const uint8_t clientChallenge[8] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
    CNtlmAuth ntlm;
    std::vector<uint8_t> out(4096);
    const int n = ntlm.MakeResponseV2(
        user, static_cast<int>(std::strlen(user)), password, static_cast<int>(std::strlen(password)), domain,
        static_cast<int>(std::strlen(domain)), workstation, static_cast<int>(std::strlen(workstation)),
        text.data(), static_cast<int>(text.size()), clientChallenge, fileTime, out.data(),
        static_cast<int>(out.size()));
    return n > 0 ? Decode(out.data(), n) : Bytes();
}

Bytes Field(const Bytes& msg, size_t at) {
    const uint32_t len = GetLe16(msg, at);
    const uint32_t off = GetLe32(msg, at + 4);
    if (off + len > msg.size()) return {};
    return Bytes(msg.begin() + off, msg.begin() + off + len);
}

TEST(NtlmAuthenticate, ProducesThePublishedNtlmV2Proof) {
    // The published NTLMv2 example: user "User", domain "Domain", password "Password",
    // server challenge 0123456789abcdef, client challenge aa..aa, time 0; its NTProofStr is
    // 68cd0ab851e51c96aabc927bebef6a1c.
    const Bytes challenge = Challenge(FromHex("0123456789abcdef"), Utf16("Domain"), ExampleTargetInfo());
    const Bytes msg = Authenticate("User", "Password", "Domain", "COMPUTER", challenge);
    ASSERT_FALSE(msg.empty());
    const Bytes nt = Field(msg, 20);
    ASSERT_GE(nt.size(), 16u + 28u);
    EXPECT_EQ(ToHex(nt.data(), 16), "68cd0ab851e51c96aabc927bebef6a1c");
    // The blob: 01 01, six zero bytes, the time, the client challenge, four zero bytes, the
    // target information, four zero bytes.
    Bytes blob(nt.begin() + 16, nt.end());
    Bytes expectedBlob = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expectedBlob.insert(expectedBlob.end(), 8, 0xaa);
    expectedBlob.insert(expectedBlob.end(), 4, 0);
    const Bytes ti = ExampleTargetInfo();
    expectedBlob.insert(expectedBlob.end(), ti.begin(), ti.end());
    expectedBlob.insert(expectedBlob.end(), 4, 0);
    EXPECT_EQ(blob, expectedBlob);
    // No LM response: its 24 bytes are zero.
    EXPECT_EQ(Field(msg, 12), Bytes(24, 0));
}

TEST(NtlmAuthenticate, LaysOutTheMessageAroundTheChallengesTargetName) {
    // User "bob", workstation "PC1", no domain given: the challenge's 8-byte target name
    // "DOMA" (UTF-16) becomes the domain. Header 64, domain 8, user 6, workstation 6, so the
    // LM field sits at 84 and the NT response at 108.
    const Bytes stamp = FromHex("0102030405060708");
    Bytes ti = AvPair(7, stamp);
    Bytes eol = AvPair(0, {});
    ti.insert(ti.end(), eol.begin(), eol.end());
    const Bytes challenge = Challenge(FromHex("1122334455667788"), Utf16("DOMA"), ti);
    const Bytes msg = Authenticate("bob", "secret", "", "PC1", challenge, 0x1111111111111111ull);
    ASSERT_FALSE(msg.empty());
    EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 8), (Bytes{'N', 'T', 'L', 'M', 'S', 'S', 'P', 0}));
    EXPECT_EQ(GetLe32(msg, 8), 3u);
    EXPECT_EQ(GetLe32(msg, 60), 0xA2808205u);
    // Domain 8 at 64, user 6 at 72, workstation 6 at 78.
    EXPECT_EQ(GetLe16(msg, 28), 8u);
    EXPECT_EQ(GetLe32(msg, 32), 64u);
    EXPECT_EQ(Field(msg, 28), Utf16("DOMA"));
    EXPECT_EQ(GetLe32(msg, 40), 72u);
    EXPECT_EQ(Field(msg, 36), Utf16("bob"));
    EXPECT_EQ(GetLe32(msg, 48), 78u);
    EXPECT_EQ(Field(msg, 44), Utf16("PC1"));
    EXPECT_EQ(GetLe16(msg, 12), 24u);
    EXPECT_EQ(GetLe32(msg, 16), 84u);
    EXPECT_EQ(GetLe32(msg, 24), 108u);
    // NT response: 16-byte proof, 28-byte blob head, target information (16), 4 zero bytes.
    const uint32_t ntLength = 16 + 28 + static_cast<uint32_t>(ti.size()) + 4;
    EXPECT_EQ(GetLe16(msg, 20), ntLength);
    EXPECT_EQ(msg.size(), 108u + ntLength);
    // Session key: empty, at the end.
    EXPECT_EQ(GetLe16(msg, 52), 0u);
    EXPECT_EQ(GetLe32(msg, 56), msg.size());
    // The proxy's own time stamp is used, not the local time.
    EXPECT_EQ(Bytes(msg.begin() + 108 + 16 + 8, msg.begin() + 108 + 16 + 16), stamp);
}

TEST(NtlmAuthenticate, RefusesMalformedChallenges) {
    const Bytes good = Challenge(FromHex("0123456789abcdef"), Utf16("Domain"), ExampleTargetInfo());
    ASSERT_FALSE(Authenticate("User", "Password", "", "PC1", good).empty());

    struct Case {
        const char* name;
        Bytes challenge;
    };
    std::vector<Case> cases;
    Bytes m = good;
    m[0] = 'X';
    cases.push_back({"signature", m});
    m = good;
    m[8] = 3;
    cases.push_back({"type", m});
    cases.push_back({"short", Bytes(good.begin(), good.begin() + 31)});
    m = good;
    m[16] = 0xF0;  // target name offset far past the end
    cases.push_back({"target name offset", m});
    m = good;
    m[12] = static_cast<uint8_t>(good.size());  // target name runs past the end
    cases.push_back({"target name length", m});
    m = good;
    m[44] = 0xFF;
    m[45] = 0xFF;  // target information offset past the end
    cases.push_back({"target info offset", m});
    m = good;
    m[40] = 0xFF;  // target information runs past the end
    cases.push_back({"target info length", m});
    cases.push_back({"too long", Bytes(700, 0x41)});
    for (const Case& c : cases)
        EXPECT_TRUE(Authenticate("User", "Password", "", "PC1", c.challenge).empty()) << c.name;

    // Text that is not Base64, and an empty password.
    CNtlmAuth ntlm;
    uint8_t out[4096];
    const uint8_t cc[8] = {};
    EXPECT_EQ(ntlm.MakeResponseV2("u", 1, "p", 1, "", 0, "w", 1, "!!!!", 4, cc, 0, out, sizeof out), 0);
    const std::string text = Encode(good);
    EXPECT_EQ(ntlm.MakeResponseV2("u", 1, "", 0, "", 0, "w", 1, text.data(), static_cast<int>(text.size()),
                                  cc, 0, out, sizeof out),
              0);
    // A capacity too small for the text.
    EXPECT_EQ(ntlm.MakeResponseV2("u", 1, "p", 1, "", 0, "w", 1, text.data(), static_cast<int>(text.size()),
                                  cc, 0, out, 100),
              0);
}

TEST(NtlmAuthenticate, TwoResponsesToOneChallengeDifferInTheirClientChallenge) {
    const std::string text = Encode(Challenge(FromHex("0123456789abcdef"), Utf16("D"), ExampleTargetInfo()));
    CNtlmAuth ntlm;
    uint8_t a[4096];
    uint8_t b[4096];
    const int n = ntlm.MakeResponse("u", 1, "p", 1, "", 0, "w", 1, text.data(), static_cast<int>(text.size()),
                                    a, sizeof a);
    const int m = ntlm.MakeResponse("u", 1, "p", 1, "", 0, "w", 1, text.data(), static_cast<int>(text.size()),
                                    b, sizeof b);
    ASSERT_GT(n, 0);
    ASSERT_EQ(n, m);
    EXPECT_NE(std::string(a, a + n), std::string(b, b + m));
}

TEST(NtlmHash, IsMd4OfTheUtf16Password) {
    // MD4 of "Password" in UTF-16LE, the NT hash of the published example.
    CNtlmAuth ntlm;
    uint8_t out[17];
    out[16] = 0xEE;
    ASSERT_EQ(ntlm.NtlmHash(reinterpret_cast<const uint8_t*>("Password"), 8, out, 16), 0);
    EXPECT_EQ(ToHex(out, 16), "a4f49c406510bdcab6824ee7c30fd852");
    EXPECT_EQ(out[16], 0xEE);
    EXPECT_EQ(ntlm.NtlmHash(reinterpret_cast<const uint8_t*>("Password"), 0, out, 16), -1);
    EXPECT_EQ(ntlm.NtlmHash(reinterpret_cast<const uint8_t*>("Password"), 8, out, 15), -1);
}

// ---- HTTP proxy replies.
struct ReplyCase {
    const char* name;
    const char* text;
    bool valid;
    int status;
    bool ntlm;
    bool basic;
    const char* token;
};

TEST(HttpProxyReply, IsJudgedByItsStatusLineAndChallengeHeaders) {
    const ReplyCase cases[] = {
        {"established", "HTTP/1.1 200 Connection established\r\n\r\n", true, 200, false, false, ""},
        {"http 1.0", "HTTP/1.0 200 OK\r\nProxy-agent: x\r\n\r\n", true, 200, false, false, ""},
        {"200 only in a length", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 1200\r\n\r\n",
         true, 407, false, false, ""},
        {"200 in the reason", "HTTP/1.1 403 Denied 200\r\n\r\n", true, 403, false, false, ""},
        {"ntlm offer",
         "HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"r\"\r\n\r\n", true,
         407, true, true, ""},
        {"ntlm challenge", "HTTP/1.1 407 X\r\nproxy-authenticate:  ntlm TlRMTVNTUAACAAAA \r\n\r\n", true, 407,
         true, false, "TlRMTVNTUAACAAAA"},
        {"basic, any case", "HTTP/1.1 407 X\r\nPROXY-AUTHENTICATE: BASIC realm=\"r\"\r\n\r\n", true, 407,
         false, true, ""},
        {"scheme names elsewhere", "HTTP/1.1 407 X\r\nX-Auth: Basic NTLM\r\nServer: NTLM-Basic\r\n\r\n", true,
         407, false, false, ""},
        {"digest only", "HTTP/1.1 407 X\r\nProxy-Authenticate: Digest realm=\"Basic\"\r\n\r\n", true, 407,
         false, false, ""},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false, 0, false, false, ""},
        {"no blank line", "HTTP/1.1 200 OK\r\n", false, 200, false, false, ""},
        {"bare line feeds", "HTTP/1.1 200 OK\n\n", false, 0, false, false, ""},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false, 0, false, false, ""},
        {"header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, 200, false, false, ""},
        {"two lengths", "HTTP/1.1 407 X\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false, 407, false,
         false, ""},
        {"length not a number", "HTTP/1.1 407 X\r\nContent-Length: 12a\r\n\r\n", false, 407, false, false,
         ""},
    };
    for (const ReplyCase& c : cases) {
        const WNET_NETWORK::HttpProxyReply r = WNET_NETWORK::ParseHttpProxyReply(c.text, std::strlen(c.text));
        EXPECT_EQ(r.valid, c.valid) << c.name;
        if (!c.valid) continue;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.offersNtlm, c.ntlm) << c.name;
        EXPECT_EQ(r.offersBasic, c.basic) << c.name;
        EXPECT_EQ(r.ntlmToken, c.token) << c.name;
        EXPECT_EQ(r.Succeeded(), c.status == 200) << c.name;
    }
    const char* sized = "HTTP/1.1 407 X\r\nContent-Length: 1200\r\nTransfer-Encoding: chunked\r\n\r\n";
    const WNET_NETWORK::HttpProxyReply r = WNET_NETWORK::ParseHttpProxyReply(sized, std::strlen(sized));
    EXPECT_TRUE(r.hasContentLength);
    EXPECT_EQ(r.contentLength, 1200u);
    EXPECT_TRUE(r.chunked);
}

}  // namespace
