// VNC Authentication and the password file against libvncserver (linked into this test only):
// its client-side response (rfbEncryptBytes) is accepted by our handler for passwords of 3, 8
// and 10 characters, also when it arrives in pieces, and its password files
// (rfbEncryptAndStorePasswd) are read back with the default obfuscation key.
#include <gtest/gtest.h>

extern "C" {
#include <rfb/rfbproto.h>
}

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/SConnection.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/security/Password.h"
#include "appshare/rfb/security/SSecurityVncAuth.h"
#include "appshare/support/ChunkInStream.h"
#include "support/TestSupport.h"

namespace {

class FixedPassword : public rfb::VncAuthPasswdGetter {
public:
    explicit FixedPassword(std::string text) : text_(std::move(text)) {}
    char* getVncAuthPasswd() override {
        char* copy = new char[text_.size() + 1];
        std::strcpy(copy, text_.c_str());
        return copy;
    }

private:
    std::string text_;
};

// One authentication: our handler on a fed stream, the client's answer from libvncserver.
struct Exchange {
    explicit Exchange(const std::string& serverPassword) : password(serverPassword), auth(&password) {
        conn.setStreams(&in, &out);
    }
    // Runs the first step and answers the challenge the way a VNC client does.
    std::vector<uint8_t> challengeAnswer(const std::string& clientPassword) {
        EXPECT_FALSE(auth.processMsg(&conn));
        EXPECT_EQ(out.length(), 16);
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(out.data()),
                                   static_cast<const uint8_t*>(out.data()) + 16);
        std::vector<char> pw(clientPassword.begin(), clientPassword.end());
        pw.push_back(0);
        rfbEncryptBytes(bytes.data(), pw.data());
        return bytes;
    }
    FixedPassword password;
    rfb::SSecurityVncAuth auth;
    kvtest::ChunkInStream in;
    rdr::MemOutStream out;
    rfb::SConnection conn;
};

TEST(VncAuthPeer, LibvncserverResponsesAreAccepted) {
    for (const std::string pw : {"abc", "12345678", "0123456789"}) {
        SCOPED_TRACE(pw);
        Exchange ex(pw);
        const std::vector<uint8_t> answer = ex.challengeAnswer(pw);
        ex.in.feed(answer);
        EXPECT_TRUE(ex.auth.processMsg(&ex.conn));
    }
}

TEST(VncAuthPeer, OnlyTheFirstEightCharactersCount) {
    Exchange ex("0123456789");
    ex.in.feed(ex.challengeAnswer("01234567xyz"));
    EXPECT_TRUE(ex.auth.processMsg(&ex.conn));
}

TEST(VncAuthPeer, AResponseInTwoPiecesCompletesOnTheSecond) {
    Exchange ex("secret");
    const std::vector<uint8_t> answer = ex.challengeAnswer("secret");
    ex.in.feed(std::vector<uint8_t>(answer.begin(), answer.begin() + 10));
    EXPECT_FALSE(ex.auth.processMsg(&ex.conn));
    ex.in.feed(std::vector<uint8_t>(answer.begin() + 10, answer.end()));
    EXPECT_TRUE(ex.auth.processMsg(&ex.conn));
}

TEST(VncAuthPeer, AWrongPasswordFails) {
    for (const std::string client : {"secreT", "secret1", ""}) {
        SCOPED_TRACE(client);
        Exchange ex("secret");
        ex.in.feed(ex.challengeAnswer(client));
        EXPECT_THROW(ex.auth.processMsg(&ex.conn), rfb::AuthFailureException);
    }
}

// Each authentication keeps its own key schedule: interleaved steps, and authentications with
// different passwords on two threads at once, never mix keys.
TEST(VncAuthPeer, AuthenticationsDoNotShareKeyState) {
    Exchange a("alpha"), b("bravo-99");
    const std::vector<uint8_t> answerA = a.challengeAnswer("alpha");
    const std::vector<uint8_t> answerB = b.challengeAnswer("bravo-99");
    a.in.feed(answerA);
    b.in.feed(answerB);
    EXPECT_TRUE(b.auth.processMsg(&b.conn));
    EXPECT_TRUE(a.auth.processMsg(&a.conn));

    std::atomic<int> failures{0};
    auto run = [&](const std::string& pw) {
        for (int i = 0; i < 200; ++i) {
            Exchange ex(pw);
            ex.in.feed(ex.challengeAnswer(pw));
            try {
                if (!ex.auth.processMsg(&ex.conn)) ++failures;
            } catch (const rdr::Exception&) {
                ++failures;
            }
        }
    };
    std::thread t1(run, "first-pw"), t2(run, "second");
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(VncAuthPeer, LibvncserverPasswordFilesAreReadWithTheDefaultKey) {
    kvtest::TempDir dir;
    for (const std::string pw : {"abc", "12345678", "0123456789"}) {
        SCOPED_TRACE(pw);
        const std::string path = dir.file("passwd-" + std::to_string(pw.size()));
        std::vector<char> text(pw.begin(), pw.end());
        text.push_back(0);
        std::vector<char> name(path.begin(), path.end());
        name.push_back(0);
        ASSERT_EQ(rfbEncryptAndStorePasswd(text.data(), name.data()), 0);

        rfb::params::password.setParam(nullptr, 0);
        rfb::params::passwordFile.setParam(path.c_str());
        rfb::PlainPasswd got(rfb::params::password.getVncAuthPasswd());
        ASSERT_NE(got.get(), nullptr);
        EXPECT_EQ(std::string(got.get()), pw.substr(0, 8));

        // Our obfuscated form is the file's bytes.
        std::ifstream f(path, std::ios::binary);
        std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        char* copy = new char[pw.size() + 1];
        std::strcpy(copy, pw.c_str());
        rfb::ObfuscatedPasswd ours{rfb::PlainPasswd(copy)};
        ASSERT_EQ(file.size(), 8u);
        EXPECT_EQ(0, std::memcmp(ours.data(), file.data(), 8));
    }
    rfb::params::passwordFile.setParam("");
}

}  // namespace
