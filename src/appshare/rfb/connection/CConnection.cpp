/*
 * Drives the viewer's handshake as a state machine: each processMsg call does the work of the
 * current state, and a step that lacks input returns with the state unchanged so that the next
 * call resumes it. The security steps run on into each other within one call when they can, ending
 * in securityCompleted, which makes the reader and writer. From then on the reader does the
 * parsing and calls back into this object as its handler. Streams and acceptable security types
 * must be set before the first processMsg.
 */
#include "appshare/rfb/connection/CConnection.h"

#include <cstdio>
#include <memory>

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/CMsgReaderV3.h"
#include "appshare/rfb/connection/CMsgWriterV3.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/security/CSecurity.h"
#include "appshare/rfb/security/SecTypes.h"

namespace rfb {

namespace {
LogWriter vlog("CConnection");

constexpr rdr::U32 kResultOK = 0, kResultFailed = 1, kResultTooMany = 2;
}  // namespace

CConnection::CConnection() = default;

CConnection::~CConnection() {
    // The handler is given back through release, not deleted, while the reader and writer are
    // owned outright. The streams are borrowed and stay untouched.
    if (security_) security_->release();
    delete reader_;
    delete writer_;
}

void CConnection::setReader(CMsgReader* r) {
    // The old reader dies here, so a pointer taken earlier from reader() is stale afterwards, and
    // r must not be the reader already held.
    delete reader_;
    reader_ = r;
}

void CConnection::setWriter(CMsgWriter* w) {
    delete writer_;
    writer_ = w;
}

void CConnection::addSecType(rdr::U8 secType) {
    if (nSecTypes_ == kMaxSecTypes) throw rdr::Exception("too many security types");
    // The position in this array is the client's preference: under client order, a type added
    // earlier wins.
    secTypes_[nSecTypes_++] = secType;
}

void CConnection::initialiseProtocol() {
    state_ = RFBSTATE_PROTOCOL_VERSION;
}

void CConnection::processMsg() {
    switch (state_) {
        case RFBSTATE_PROTOCOL_VERSION:
            processVersionMsg();
            break;
        case RFBSTATE_SECURITY_TYPES:
            processSecurityTypesMsg();
            break;
        case RFBSTATE_SECURITY:
            processSecurityMsg();
            break;
        case RFBSTATE_SECURITY_RESULT:
            processSecurityResultMsg();
            break;
        case RFBSTATE_INITIALISATION:
            processInitMsg();
            break;
        case RFBSTATE_NORMAL:
            // reader_ exists in this state because securityCompleted made it before the
            // initialisation state could lead here.
            reader_->readMsg();
            break;
        case RFBSTATE_UNINITIALISED:
            throw rdr::Exception("CConnection::processMsg: not initialised yet?");
        default:
            throw rdr::Exception("CConnection::processMsg: invalid state");
    }
}

void CConnection::processVersionMsg() {
    vlog.debug("reading protocol version");
    bool done = false;
    if (!cp().readVersion(is_, &done)) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB server?");
    }
    // The version has not fully arrived; the state stays, so the next processMsg tries again.
    if (!done) return;
    vlog.info("Server supports RFB protocol version %d.%d", cp().majorVersion, cp().minorVersion);
    if (cp().majorVersion < 3 || (cp().majorVersion == 3 && cp().minorVersion < 3)) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "Server gave unsupported RFB protocol version %d.%d",
                      cp().majorVersion, cp().minorVersion);
        vlog.error("%s", msg);
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception(msg);
    }
    // Settles on a version both sides know: 3.5 falls back to 3.3, 3.7 and 3.8 stay, and 3.9 or
    // 4.0 comes down to 3.8. The result is written back into cp() because later steps choose their
    // message layout by minorVersion.
    if (useProtocol3_3_ || (cp().majorVersion == 3 && cp().minorVersion < 7)) {
        cp().minorVersion = 3;
    } else if (cp().majorVersion > 3 || cp().minorVersion > 8) {
        cp().majorVersion = 3;
        cp().minorVersion = 8;
    }
    cp().writeVersion(os_);
    vlog.info("Using RFB protocol version %d.%d", cp().majorVersion, cp().minorVersion);
    state_ = RFBSTATE_SECURITY_TYPES;
}

void CConnection::processSecurityTypesMsg() {
    vlog.debug("processing security types message");
    int secType = secTypeInvalid;
    if (cp().minorVersion == 3) {
        // In 3.3 the server dictates a single type, so there is no list to choose from and no
        // answer to send; the type only has to be among the acceptable ones.
        const rdr::U32 offered = is_->readU32();
        if (offered == secTypeInvalid) throwConnFailedException();
        if (offered != secTypeNone && offered != secTypeVncAuth) {
            vlog.error("Unknown 3.3 security type %d", int(offered));
            state_ = RFBSTATE_INVALID;
            throw rdr::Exception("Unknown 3.3 security type");
        }
        for (int i = 0; i < nSecTypes_; i++)
            if (secTypes_[i] == offered) secType = int(offered);
    } else {
        const int n = is_->readU8();
        // A count of zero is a refusal, followed by the reason as a string.
        if (n == 0) throwConnFailedException();
        // One past the last possible index, so the first match is always better. If the client
        // added types 16 and 2 and the server offers 2, then 16, client order takes 2 at rank 1
        // and replaces it with 16 at rank 0; server order keeps 2.
        int bestRank = kMaxSecTypes;
        for (int i = 0; i < n; i++) {
            const int offered = is_->readU8();
            vlog.debug("Server offers security type %s(%d)", secTypeName(offered), offered);
            for (int j = 0; j < nSecTypes_; j++) {
                if (secTypes_[j] != offered) continue;
                // Every offered type is read in either order.
                if (clientSecTypeOrder_ ? j < bestRank : secType == secTypeInvalid) {
                    secType = offered;
                    bestRank = j;
                }
            }
        }
        if (secType != secTypeInvalid) {
            os_->writeU8(rdr::U8(secType));
            os_->flush();
            vlog.debug("Choosing security type %s(%d)", secTypeName(secType), secType);
        }
    }
    if (secType == secTypeInvalid) {
        state_ = RFBSTATE_INVALID;
        vlog.error("No matching security types");
        throw rdr::Exception("No matching security types");
    }
    // Set before the handler runs, since its exchange may need several processMsg calls, each of
    // which must come back to the security step.
    state_ = RFBSTATE_SECURITY;
    if (security_) security_->release();
    // Cleared first, so that if getCSecurity throws, the destructor does not release the old
    // handler a second time.
    security_ = nullptr;
    security_ = getCSecurity(secType);
    processSecurityMsg();
}

void CConnection::processSecurityMsg() {
    vlog.debug("processing security message");
    if (!security_ || !security_->runSecurity(this)) return;
    // Moved on before the result is read: if that has not arrived, the next processMsg waits for
    // the result and does not run the finished handler again.
    state_ = RFBSTATE_SECURITY_RESULT;
    processSecurityResultMsg();
}

void CConnection::processSecurityResultMsg() {
    vlog.debug("processing security result message");
    // Before 3.8 a server that chose None sends no result.
    const bool resultDue = cp().minorVersion >= 8 || security_->securityType() != secTypeNone;
    if (resultDue) {
        if (!is_->check(1, 1, false)) return;
        const rdr::U32 result = is_->readU32();
        if (result != kResultOK) {
            if (result != kResultFailed && result != kResultTooMany) {
                state_ = RFBSTATE_INVALID;
                throw rdr::Exception("Unknown security result from server");
            }
            vlog.debug(result == kResultFailed ? "auth failed" : "auth failed - too many tries");
            state_ = RFBSTATE_INVALID;
            // From 3.8 on the server sends a reason after a failed result; earlier versions send
            // none, and trying to read one would wait for bytes that never come.
            if (cp().minorVersion >= 8) {
                const std::unique_ptr<char[]> reason(is_->readString());
                throw AuthFailureException(reason.get());
            }
            throw AuthFailureException("Authentication failure");
        }
    }
    securityCompleted();
}

void CConnection::makeReaderWriter() {
    setReader(new CMsgReaderV3(this, is_));
    setWriter(new CMsgWriterV3(&cp(), os_));
}

void CConnection::securityCompleted() {
    state_ = RFBSTATE_INITIALISATION;
    // The reader and writer must exist before authSuccess, which may use them, and before
    // ClientInit is written. `shared` is read last, so a subclass can still set it in authSuccess.
    makeReaderWriter();
    vlog.debug("Authentication success!");
    authSuccess();
    writer_->writeClientInit(shared);
}

void CConnection::processInitMsg() {
    vlog.debug("reading server initialisation");
    reader_->readServerInit();
}

void CConnection::serverInit() {
    // Until this runs, processMsg keeps expecting ServerInit, so an override has to call it or set
    // the state itself.
    state_ = RFBSTATE_NORMAL;
    vlog.debug("initialisation done");
}

void CConnection::throwConnFailedException() {
    // Set before the reason is read, so that a failing read also leaves the connection invalid.
    state_ = RFBSTATE_INVALID;
    const std::unique_ptr<char[]> reason(is_->readString());
    throw ConnFailedException(reason.get());
}

}  // namespace rfb
