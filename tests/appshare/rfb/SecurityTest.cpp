// Security types and their factory, the VncAuth handler's exchange and failures, the password
// forms and their lookup, and the DES of VNC Authentication against the FIPS 46 example.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/security/DesSchedule.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/rfb/security/Password.h"
#include "appshare/rfb/connection/SConnection.h"
#include "appshare/rfb/security/SSecurityFactoryStandard.h"
#include "appshare/rfb/security/SSecurityVncAuth.h"
#include "appshare/rfb/security/SecTypes.h"
#include "appshare/rfb/params/util.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/ChunkInStream.h"
#include "appshare/support/RecordingLogger.h"
#include "appshare/support/ThrownText.h"
#include "support/TestSupport.h"

namespace {

using rfb::params::password;
using rfb::params::passwordFile;

// Puts the security parameters back to their defaults after each test.
class SecurityParams : public ::testing::Test {
protected:
    // The parameters are process-wide objects, so a value one test sets would still be in force
    // for the next. Google Test runs this after a failed assertion too, so a failing test does not
    // upset the ones behind it.
    void TearDown() override {
        rfb::params::securityTypes.setParam("VncAuth");
        rfb::params::reverseSecurityTypes.setParam("None");
        // A binary value of no bytes is the unset state: the lookup then goes on to the password
        // file.
        password.setParam(nullptr, 0);
        passwordFile.setParam("");
        rfb::params::obfuscationKey.setParam("17526b06234e5807");
    }
};

TEST(SecTypes, NamesAndNumbers) {
    struct Row {
        int num;
        const char* name;
        bool encrypts;
    } rows[] = {{1, "None", false},  {2, "VncAuth", false}, {5, "RA2", true},
                {6, "RA2ne", false}, {7, "SSPI", true},     {8, "SSPIne", false}};
    for (const Row& r : rows) {
        EXPECT_EQ(rfb::secTypeNum(r.name), r.num);
        EXPECT_STREQ(rfb::secTypeName(r.num), r.name);
        EXPECT_EQ(rfb::secTypeEncrypts(r.num), r.encrypts);
    }
    // Names match without regard to case. An unknown name and a null pointer both give 0, which is
    // therefore free to mean "no such type".
    EXPECT_EQ(rfb::secTypeNum("vncauth"), 2);
    EXPECT_EQ(rfb::secTypeNum("TLS"), 0);
    EXPECT_EQ(rfb::secTypeNum(nullptr), 0);
    // An unknown number still gives a printable string, never a null pointer in the two cases
    // tried here.
    EXPECT_STREQ(rfb::secTypeName(3), "[unknown secType]");
    EXPECT_STREQ(rfb::secTypeName(0), "[unknown secType]");
}

// The setting is read on each call, so changing the parameter is enough and the shared factory
// needs no reset. The order of the text is the order of the offer, repeated names stay repeated,
// and names that are unknown or empty are dropped without an error: "VncAuth," gives just {2}.
TEST_F(SecurityParams, TheFactoryOffersTheConfiguredTypesThatCanRun) {
    struct Case {
        const char* setting;
        std::list<rdr::U8> offered;
    } cases[] = {
        {"VncAuth,None", {2, 1}},
        {"None, VncAuth", {1}},  // " VncAuth" is no name
        {"RA2", {}},             // known, but not supported
        {"none,NONE", {1, 1}},
        {"", {}},
        {"VncAuth,", {2}},
    };
    rfb::SSecurityFactoryStandard& factory = *rfb::SSecurityFactoryStandard::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        rfb::params::securityTypes.setParam(c.setting);
        std::list<rdr::U8> types;
        factory.getSecTypes(&types, false);
        EXPECT_EQ(types, c.offered);
    }
    // Parsing alone does not ask whether a type can run: RA2 and SSPIne come out as 5 and 8 here,
    // while the factory above offers nothing for "RA2".
    EXPECT_EQ(rfb::parseSecTypes("RA2,SSPIne"), (std::list<rdr::U8>{5, 8}));
}

// The second argument of getSecTypes chooses the parameter: true reads reverseSecurityTypes, false
// reads securityTypes. The test sets neither, so it depends on the other tests restoring them.
TEST_F(SecurityParams, AReverseConnectionOffersNoneByDefault) {
    std::list<rdr::U8> types;
    rfb::SSecurityFactoryStandard::instance()->getSecTypes(&types, true);
    EXPECT_EQ(types, std::list<rdr::U8>{1});
    // Emptied so that the next expectation holds whether the call appends to the list or replaces
    // it.
    types.clear();
    rfb::SSecurityFactoryStandard::instance()->getSecTypes(&types, false);
    EXPECT_EQ(types, std::list<rdr::U8>{2});
}

TEST(SecurityFactory, MakesHandlersOfTheSupportedTypesOnly) {
    rfb::SSecurityFactoryStandard& factory = *rfb::SSecurityFactoryStandard::instance();
    rfb::SConnection conn;
    // The caller owns the handler it gets and gives it back through destroy().
    rfb::SSecurity* none = factory.getSSecurity(1, true);
    EXPECT_EQ(none->getType(), 1);
    // None has nothing to exchange, so its first call already reports completion, even on a
    // connection that was given no streams.
    EXPECT_TRUE(none->processMsg(&conn));
    EXPECT_EQ(none->getUserName(), nullptr);
    none->destroy();
    rfb::SSecurity* vnc = factory.getSSecurity(2, false);
    EXPECT_EQ(vnc->getType(), 2);
    vnc->destroy();
    // An unsupported type is an exception, not a null handler. The list mixes numbers that have a
    // name, 5 and 7, with ones the name table above does not hold.
    for (rdr::U8 type : {0, 5, 7, 16})
        EXPECT_EQ(kvtest::thrownText([&] { factory.getSSecurity(type, false); }),
                  "Security type not supported");
    EXPECT_TRUE(factory.isSecTypeSupported(1));
    EXPECT_TRUE(factory.isSecTypeSupported(2));
    EXPECT_FALSE(factory.isSecTypeSupported(5));
}

// A connection on a stream the test feeds and a memory stream it reads.
struct AuthRig {
    // The connection is given the addresses of the two streams. It is declared after them, so it
    // is destroyed first and does not outlive what it points at.
    AuthRig() { conn.setStreams(&in, &out); }
    // Copies the bytes out, so a result stays as it was when more is written later. The const_cast
    // is needed because length() cannot be called on a const stream.
    std::vector<uint8_t> written() const {
        const auto* p = static_cast<const uint8_t*>(out.data());
        return std::vector<uint8_t>(p, p + const_cast<rdr::MemOutStream&>(out).length());
    }
    kvtest::ChunkInStream in;
    rdr::MemOutStream out;
    rfb::SConnection conn;
};

class FixedPassword : public rfb::VncAuthPasswdGetter {
public:
    explicit FixedPassword(const char* text) : text_(text) {}
    // Each call gives a fresh new[] array that this class does not keep, so the caller has to free
    // it. A null text stands for a server without a password.
    char* getVncAuthPasswd() override {
        ++asked;
        if (!text_) return nullptr;
        char* copy = new char[std::strlen(text_) + 1];
        std::strcpy(copy, text_);
        return copy;
    }
    // Counts the lookups, so that a test can tell when the handler asks for the password.
    int asked = 0;

private:
    const char* text_;
};

TEST(VncAuth, SendsSixteenRandomBytesAndWaitsForTheResponse) {
    AuthRig a, b;
    FixedPassword pw("pw");
    rfb::SSecurityVncAuth first(&pw), second(&pw);
    // A false result means that the exchange is not finished. The first call sends the challenge
    // and then finds no response to read.
    EXPECT_FALSE(first.processMsg(&a.conn));
    EXPECT_FALSE(second.processMsg(&b.conn));
    ASSERT_EQ(a.written().size(), 16u);
    // Two equal challenges of 16 random bytes would be a chance of 1 in 2^128, so equality means
    // that the bytes are not random.
    EXPECT_NE(a.written(), b.written());
    // No response yet: still waiting, and the password is not looked up.
    EXPECT_FALSE(first.processMsg(&a.conn));
    // One byte short of a full response: the handler must keep waiting and must not look up the
    // password for a partial one.
    a.in.feed(std::vector<uint8_t>(15, 0));
    EXPECT_FALSE(first.processMsg(&a.conn));
    EXPECT_EQ(pw.asked, 0);
}

// Both causes arrive as the same exception type, and just the text tells them apart. Any other
// exception type would leave the loop and fail the test.
TEST(VncAuth, FailuresNameTheirCause) {
    struct Case {
        const char* password;
        const char* text;
    } cases[] = {{nullptr, "No password configured for VNC Auth"}, {"secret", "Authentication failure"}};
    for (const Case& c : cases) {
        AuthRig rig;
        FixedPassword pw(c.password);
        rfb::SSecurityVncAuth auth(&pw);
        // This call sends the challenge; the response is read by the second call below.
        auth.processMsg(&rig.conn);
        // The right response depends on the random challenge, so a fixed one fails for "secret"
        // except by a negligible chance. The null case needs all 16 bytes too, as the password is
        // not asked for before they are there.
        rig.in.feed(std::vector<uint8_t>(16, 0xAB));
        // Stays in place if nothing is thrown, so the comparison then fails with a readable text.
        std::string text = "(nothing thrown)";
        try {
            auth.processMsg(&rig.conn);
        } catch (const rfb::AuthFailureException& e) {
            text = e.str();
        }
        EXPECT_EQ(text, c.text);
    }
}

TEST(Des, IsFips46WithKeyBitsLeastSignificantFirst) {
    // The worked example of FIPS 46: key 13 34 57 79 9b bc df f1 encrypts 01 23 45 67 89 ab cd
    // ef to 85 e8 13 54 0f 0a b4 05. Here the key's bits are read from the low end of each
    // byte, so the same key is given with every byte's bits reversed.
    const unsigned char key[8] = {0xC8, 0x2C, 0xEA, 0x9E, 0xD9, 0x3D, 0xFB, 0x8F};
    const unsigned char plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const unsigned char cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    rfb::DesSchedule enc;
    enc.deskey(key, rfb::DesSchedule::EN0);
    unsigned char out[8];
    enc.des(plain, out);
    EXPECT_EQ(0, std::memcmp(out, cipher, 8));

    rfb::DesSchedule dec;
    // The direction is fixed when the schedule is built, so decrypting takes a second schedule
    // from the same key, while des() is called in the same way.
    dec.deskey(key, rfb::DesSchedule::DE1);
    // Input and output are the same array: des() has to take in the whole block before it writes
    // any of it.
    dec.des(out, out);
    EXPECT_EQ(0, std::memcmp(out, plain, 8));

    // A saved schedule loaded elsewhere gives the same transform.
    uint32_t saved[32];
    // The array must have room for 32 words, two for each of the 16 DES rounds. The direction
    // travels with them, as usekey() is told neither key nor direction.
    enc.cpkey(saved);
    rfb::DesSchedule other;
    other.usekey(saved);
    // After the decryption above, out holds the plain text, so the comparison cannot pass on bytes
    // left over from before.
    other.des(plain, out);
    EXPECT_EQ(0, std::memcmp(out, cipher, 8));
}

TEST_F(SecurityParams, PasswordsSurviveObfuscation) {
    for (const char* text : {"", "abc", "12345678", "0123456789"}) {
        SCOPED_TRACE(text);
        // PlainPasswd takes over the array, which is why it has to come from new[] and is not
        // freed here.
        char* copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
        rfb::PlainPasswd plain(copy);
        rfb::ObfuscatedPasswd obfuscated(plain);
        ASSERT_EQ(obfuscated.length(), 8);
        rfb::PlainPasswd back(obfuscated);
        EXPECT_EQ(std::string(back.get()), std::string(text).substr(0, 8));
    }
    // A wrong length is accepted when the object is made and refused when it is turned back into
    // plain text.
    rfb::ObfuscatedPasswd shortOne(new char[7](), 7);
    EXPECT_EQ(kvtest::thrownText([&] { rfb::PlainPasswd p(shortOne); }), "bad obfuscated password length");
}

TEST_F(SecurityParams, TheObfuscationKeyIsASetting) {
    rfb::PlainPasswd plain(rfb::strDup("same"));
    rfb::ObfuscatedPasswd classic(plain);
    // The setting is hex text, 16 digits for 8 bytes. It is read at each conversion, so the same
    // password now gives other bytes, and whatever was stored under the earlier key needs that key
    // again.
    rfb::params::obfuscationKey.setParam("0102030405060708");
    rfb::ObfuscatedPasswd other(plain);
    EXPECT_NE(0, std::memcmp(classic.data(), other.data(), 8));
    EXPECT_STREQ(rfb::PlainPasswd(other).get(), "same");
    // A key of another size is refused, not padded.
    rfb::params::obfuscationKey.setParam("0102");
    EXPECT_EQ(kvtest::thrownText([&] { rfb::PlainPasswd p(classic); }),
              "PasswordObfuscationKey must hold 8 bytes");
}

TEST_F(SecurityParams, PasswordLookupFromParameterOrFile) {
    kvtest::RecordingLogger recorder;
    recorder.listen("SVncAuth");
    recorder.listen("Config");
    kvtest::TempDir dir;
    rfb::PlainPasswd plain(rfb::strDup("fromfile"));
    rfb::ObfuscatedPasswd obfuscated(plain);
    {
        // The inner block closes the stream, which flushes the bytes to disk before a lookup reads
        // the file.
        std::ofstream f(dir.file("passwd"), std::ios::binary);
        f.write(obfuscated.data(), 8);
    }
    {
        std::ofstream f(dir.file("short"), std::ios::binary);
        f.write(obfuscated.data(), 7);
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> parameter;  // the "Password" bytes
        std::string file;                // the "PasswordFile" text
        const char* expected;            // none: no password
        std::string line;                // a line the lookup logs, if any
    };
    std::vector<uint8_t> stored(obfuscated.data(), obfuscated.data() + 8);
    std::vector<uint8_t> seven(stored.begin(), stored.end() - 1);
    // The "parameter" case names the short file as well, so it passes only if a set parameter wins
    // over the file. Seven bytes, from either source, end as "no password" and not as an exception
    // reaching the caller.
    const std::vector<Case> cases = {
        {"nothing_set", {}, "", nullptr, "SVncAuth: neither Password nor PasswordFile params set"},
        {"parameter", stored, dir.file("short"), "fromfile", ""},
        {"seven_bytes", seven, "", nullptr, ""},
        {"file", {}, dir.file("passwd"), "fromfile", "SVncAuth: reading password file"},
        {"short_file", {}, dir.file("short"), nullptr, "SVncAuth: reading password file"},
        {"missing_file",
         {},
         dir.file("absent"),
         nullptr,
         "SVncAuth: opening password file '" + dir.file("absent") + "' failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the parameters are set, so the lines that setting them logs are searched
        // for the password as well.
        recorder.lines.clear();
        password.setParam(c.parameter.data(), int(c.parameter.size()));
        passwordFile.setParam(c.file.c_str());
        // Takes ownership of the returned array, and accepts null when there is no password.
        rfb::PlainPasswd got(password.getVncAuthPasswd());
        if (c.expected) {
            ASSERT_NE(got.get(), nullptr);
            EXPECT_STREQ(got.get(), c.expected);
        } else {
            EXPECT_EQ(got.get(), nullptr);
        }
        if (!c.line.empty()) {
            EXPECT_TRUE(recorder.has(c.line));
        }
        // No log line carries the password or its bytes.
        for (const std::string& line : recorder.lines)
            EXPECT_EQ(line.find("fromfile"), std::string::npos) << line;
    }
    // Relies on the lines of the last case still being in the recorder. The line gives the kind of
    // value and not the value itself.
    EXPECT_TRUE(recorder.has("Config: set Password(Binary)"));

    // A parameter without a linked file says so.
    rfb::Configuration conf("PasswordTest");
    rfb::VncAuthPasswdParameter alone("Secret", "no file", nullptr, &conf);
    recorder.lines.clear();
    EXPECT_EQ(alone.getVncAuthPasswd(), nullptr);
    EXPECT_TRUE(recorder.has("SVncAuth: Secret parameter not set"));
}

}  // namespace
