/*
 * Checks a client's password by challenge and response, advancing one step per processMsg() call.
 * The first call sends the challenge and returns; later calls gather the answer in the handler's
 * own buffer, and once that is full the expected answer is computed and compared. The password is
 * fetched only at that point, through the getter: the parameter looks at its own bytes first and
 * opens the linked file only when it has none.
 */
#include "appshare/rfb/security/SSecurityVncAuth.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rdr/RandomStream.h"
#include "appshare/rfb/connection/SConnection.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/util.h"
#include "appshare/rfb/security/DesSchedule.h"
#include "appshare/rfb/security/Password.h"
#include "appshare/rfb/security/SecTypes.h"

#include <string.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace rfb {

namespace {

LogWriter vlog("SVncAuth");

// Reads at most `max` bytes of `path`; none when it cannot be opened.
char* readPasswordFile(const char* path, int max, int* length) {
    // The "e" closes the descriptor on exec, so that a child program does not inherit the open
    // password file.
    FILE* fp = std::fopen(path, "rbe");
    if (!fp) return nullptr;
    char* data = new char[size_t(max)];
    *length = int(std::fread(data, 1, size_t(max), fp));
    std::fclose(fp);
    return data;
}

}  // namespace

// ---- VncAuthPasswdParameter

VncAuthPasswdParameter::VncAuthPasswdParameter(const char* name_, const char* desc_,
                                               StringParameter* passwdFile_, Configuration* conf)
    : BinaryParameter(name_, desc_, nullptr, 0, conf), passwdFile(passwdFile_) {}

char* VncAuthPasswdParameter::getVncAuthPasswd() {
    ObfuscatedPasswd obfuscated;
    {
        void* data = nullptr;
        int len = 0;
        getData(&data, &len);
        obfuscated.replace(static_cast<char*>(data), len);
    }
    if (obfuscated.length() == 0) {
        if (!passwdFile) {
            vlog.info("%s parameter not set", getName());
            return nullptr;
        }
        // Owned from here on, so that strFree runs on each of the returns below.
        std::unique_ptr<char[], void (*)(char*)> fname(passwdFile->getValueStr(), strFree);
        if (!fname || !fname[0]) {
            vlog.info("neither %s nor %s params set", getName(), passwdFile->getName());
            return nullptr;
        }
        int len = 0;
        char* data = readPasswordFile(fname.get(), kMaxFileBytes, &len);
        if (!data) {
            vlog.error("opening password file '%s' failed", fname.get());
            return nullptr;
        }
        vlog.debug("reading password file");
        obfuscated.replace(data, len);
    }
    try {
        PlainPasswd plain(obfuscated);
        return plain.takeBuf();
    } catch (rdr::Exception&) {
        return nullptr;
    }
}

// ---- SSecurityVncAuth

SSecurityVncAuth::SSecurityVncAuth(VncAuthPasswdGetter* pg_) : pg(pg_) {}

SSecurityVncAuth::~SSecurityVncAuth() {
    // A plain memset just before the object's end could be optimised away; explicit_bzero is not.
    explicit_bzero(response, sizeof response);
}

int SSecurityVncAuth::getType() const {
    return secTypeVncAuth;
}

bool SSecurityVncAuth::processMsg(SConnection* sc) {
    rdr::InStream* is = sc->getInStream();
    rdr::OutStream* os = sc->getOutStream();

    if (!sentChallenge) {
        rdr::RandomStream rs;
        rs.readBytes(challenge, kChallengeSize);
        os->writeBytes(challenge, kChallengeSize);
        // The client can answer only what has really been sent, so the challenge must not stay in
        // the buffer.
        os->flush();
        sentChallenge = true;
        return false;
    }

    // The answer may come in pieces: 10 bytes now leave responsePos at 10, and the next call asks
    // for the remaining 6.
    while (responsePos < kChallengeSize) {
        const int n = is->check(1, kChallengeSize - responsePos, false);
        if (n <= 0) return false;
        is->readBytes(response + responsePos, n);
        responsePos += n;
    }

    PlainPasswd passwd(pg->getVncAuthPasswd());
    if (!passwd.get()) throw AuthFailureException("No password configured for VNC Auth");

    // "abc" gives the key 61 62 63 and five zero bytes; characters after the eighth have no
    // effect.
    unsigned char key[8] = {};
    for (int i = 0; i < 8 && passwd.get()[i]; ++i) key[i] = (unsigned char)passwd.get()[i];
    passwd.replace(nullptr);

    DesSchedule ds;
    ds.deskey(key, DesSchedule::EN0);
    explicit_bzero(key, sizeof key);
    unsigned char expected[kChallengeSize];
    // DES works on 8-byte blocks, so each half of the challenge is encrypted separately under the
    // same key.
    ds.des(challenge, expected);
    ds.des(challenge + 8, expected + 8);
    // Kept in a variable so that the expected answer is wiped before the throw as well.
    const bool match = std::memcmp(expected, response, kChallengeSize) == 0;
    explicit_bzero(expected, sizeof expected);

    if (!match) throw AuthFailureException("Authentication failure");
    return true;
}

}  // namespace rfb
