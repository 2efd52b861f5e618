// Security type VncAuth (RFC 6143, 7.2.2): the server sends 16 random bytes, the client
// answers them encrypted with DES under its password (first 8 characters, zero-padded), and
// the server compares with its own result. The password comes from a getter, normally the
// "Password" parameter with its linked "PasswordFile".
//
// Threads: the handler and the password lookup run on the sharer's worker thread.
#pragma once

#include "appshare/rfb/params/Configuration.h"
#include "appshare/rfb/security/SSecurity.h"

namespace rfb {

class VncAuthPasswdGetter {
public:
    // A new plain password text (the caller wipes and frees it, for example through
    // PlainPasswd), or none.
    virtual char* getVncAuthPasswd() = 0;

protected:
    ~VncAuthPasswdGetter() = default;
};

// The "Password" parameter: the obfuscated password's bytes, or, when it holds none, the file
// named by the linked file parameter. The system reads it, never writes it.
class VncAuthPasswdParameter : public VncAuthPasswdGetter, public BinaryParameter {
public:
    // `passwdFile` (borrowed, may be none) names the password file.
    VncAuthPasswdParameter(const char* name, const char* desc, StringParameter* passwdFile,
                           Configuration* conf = nullptr);
    char* getVncAuthPasswd() override;

    // Bytes read from a password file at most.
    static constexpr int kMaxFileBytes = 128;

private:
    StringParameter* passwdFile;
};

class SSecurityVncAuth : public SSecurity {
public:
    // `pg` is borrowed and outlives the handler.
    explicit SSecurityVncAuth(VncAuthPasswdGetter* pg);
    ~SSecurityVncAuth() override;

    // First call: writes and flushes the challenge, false. Later calls take the response as it
    // arrives (false until 16 bytes are there), then true for a match; otherwise
    // rfb::AuthFailureException "Authentication failure", or "No password configured for VNC
    // Auth" when the getter has none.
    bool processMsg(SConnection* sc) override;
    int getType() const override;
    const char* getUserName() const override { return nullptr; }

    static constexpr int kChallengeSize = 16;

private:
    unsigned char challenge[kChallengeSize];
    unsigned char response[kChallengeSize];
    bool sentChallenge = false;
    int responsePos = 0;
    VncAuthPasswdGetter* pg;
};

}  // namespace rfb
