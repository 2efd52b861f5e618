/*
 * Runs the sharing side of the RFB handshake as a state machine. setStreams must come before
 * initialiseProtocol, which sends the version; after that each processMsg call handles what the
 * current state expects: version, security type, security exchange, client initialisation, then
 * normal messages. When the security object has finished, queryConnection is asked, and
 * approveConnection either creates the reader and writer or refuses the client. Failures leave as
 * exceptions, some of them after a reason has been written to the client.
 */
#include "appshare/rfb/connection/SConnection.h"

#include <cstring>

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/SMsgReaderV3.h"
#include "appshare/rfb/connection/SMsgWriterV3.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/rfb/security/SSecurity.h"
#include "appshare/rfb/security/SSecurityFactoryStandard.h"
#include "appshare/rfb/security/SecTypes.h"

namespace rfb {

namespace {
LogWriter vlog("SConnection");
}

SConnection::SConnection(SSecurityFactory* factory, bool reverseConnection)
    : securityFactory_(factory ? factory : SSecurityFactoryStandard::instance()),
      reverseConnection_(reverseConnection) {
    // Offering 3.3 makes this side pick the security type instead of letting the client choose
    // from a list.
    if (params::protocol3_3) defaultMinorVersion = 3;
    cp().majorVersion = defaultMajorVersion;
    cp().minorVersion = defaultMinorVersion;
}

SConnection::~SConnection() {
    // The security object is released through its own destroy, while the reader and writer are
    // plainly deleted; the streams are borrowed and stay untouched.
    if (security_) security_->destroy();
    delete reader_;
    delete writer_;
}

void SConnection::setReader(SMsgReader* r) {
    // The old reader is deleted first, so the one already held must not be passed in again.
    delete reader_;
    reader_ = r;
}

void SConnection::setWriter(SMsgWriter* w) {
    delete writer_;
    writer_ = w;
}

int SConnection::securityType() const { return security_ ? security_->getType() : 0; }

void SConnection::initialiseProtocol() {
    cp().writeVersion(os_);
    state_ = RFBSTATE_PROTOCOL_VERSION;
}

void SConnection::processMsg() {
    switch (state_) {
    case RFBSTATE_PROTOCOL_VERSION: processVersionMsg(); break;
    case RFBSTATE_SECURITY_TYPE: processSecurityTypeMsg(); break;
    case RFBSTATE_SECURITY: processSecurityMsg(); break;
    case RFBSTATE_INITIALISATION:
        vlog.debug("reading client initialisation");
        reader_->readClientInit();
        break;
    case RFBSTATE_NORMAL: reader_->readMsg(); break;
    // Until approveConnection has answered, client data is treated as an error and not kept for
    // later.
    case RFBSTATE_QUERYING: throw rdr::Exception("SConnection::processMsg: bogus data from client while querying");
    case RFBSTATE_UNINITIALISED: throw rdr::Exception("SConnection::processMsg: not initialised yet?");
    default: throw rdr::Exception("SConnection::processMsg: invalid state");
    }
}

void SConnection::processVersionMsg() {
    vlog.debug("reading protocol version");
    bool done = false;
    if (!cp().readVersion(is_, &done)) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB client?");
    }
    // Only part of the text has arrived; the state stays, and the next processMsg call goes on
    // collecting.
    if (!done) return;
    vlog.info("Client needs protocol version %d.%d", cp().majorVersion, cp().minorVersion);
    if (cp().majorVersion != 3) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "Error: client needs protocol version %d.%d, server has %d.%d",
                      cp().majorVersion, cp().minorVersion, defaultMajorVersion, defaultMinorVersion);
        throwConnFailedException(msg);
    }
    if (cp().minorVersion != 3 && cp().minorVersion != 7 && cp().minorVersion != 8) {
        vlog.error("Client uses unofficial protocol version %d.%d", cp().majorVersion, cp().minorVersion);
        // Minor versions 4, 5 and 6 are treated as 3, while 9 or 889 become 8. Later code can then
        // rely on the minor version being 3, 7 or 8.
        cp().minorVersion = cp().minorVersion >= 8 ? 8 : 3;
        vlog.error("Assuming compatibility with version %d.%d", cp().majorVersion, cp().minorVersion);
    }
    versionReceived();
    secTypes_.clear();
    // The offered list is kept as a member because processSecurityTypeMsg checks the client's
    // choice against it.
    securityFactory_->getSecTypes(&secTypes_, reverseConnection_);

    // A 3.3 client gets no choice: the first None or VncAuth entry in the factory's order is sent
    // as a U32, and the security phase starts without waiting for a reply.
    if (cp().minorVersion == 3) {
        int secType = 0;
        for (rdr::U8 t : secTypes_)
            if (t == secTypeNone || t == secTypeVncAuth) {
                secType = t;
                break;
            }
        if (secType == 0) {
            char msg[128];
            std::snprintf(msg, sizeof msg, "No supported security type for %d.%d client", cp().majorVersion,
                          cp().minorVersion);
            throwConnFailedException(msg);
        }
        os_->writeU32(rdr::U32(secType));
        // For 3.3 with None, approveConnection writes no result and does not flush, so without
        // this the client could wait for the type.
        if (secType == secTypeNone) os_->flush();
        processSecurityType(secType);
        return;
    }
    if (secTypes_.empty()) throwConnFailedException("No supported security types");
    // The count is a single byte, so the factory may name at most 255 types.
    os_->writeU8(rdr::U8(secTypes_.size()));
    for (rdr::U8 t : secTypes_) os_->writeU8(t);
    os_->flush();
    state_ = RFBSTATE_SECURITY_TYPE;
}

void SConnection::processSecurityTypeMsg() {
    vlog.debug("processing security type message");
    const int secType = is_->readU8();
    bool listed = false;
    // The client can send any byte; only a type that was offered to it is accepted.
    for (rdr::U8 t : secTypes_) listed = listed || t == secType;
    if (!listed) throwConnFailedException("Requested security type not available");
    vlog.info("Client requests security type %s(%d)", secTypeName(secType), secType);
    processSecurityType(secType);
}

void SConnection::processSecurityType(int secType) {
    // The version state has to be left first: throwConnFailedException would otherwise write a
    // version-phase failure after the security type is settled.
    state_ = RFBSTATE_SECURITY;
    try {
        if (security_) security_->destroy();
        security_ = securityFactory_->getSSecurity(rdr::U8(secType), reverseConnection_);
    } catch (rdr::Exception& e) {
        throwConnFailedException(e.str());
    }
    if (!security_) throwConnFailedException("Requested security type not available");
    // The first step runs at once and not on the next client data, because in an exchange such as
    // VncAuth the server speaks first.
    processSecurityMsg();
}

void SConnection::processSecurityMsg() {
    vlog.debug("processing security message");
    try {
        // False means that the exchange needs more from the client; the state stays at
        // RFBSTATE_SECURITY, so the next processMsg call comes back here.
        if (!security_->processMsg(this)) return;
    } catch (AuthFailureException& e) {
        vlog.error("AuthFailureException: %s", e.str());
        os_->writeU32(1);
        // Only 3.8 clients expect a reason after the failure code; an older one would not know
        // what to do with the extra bytes.
        if (cp().minorVersion >= 8) {
            const char* text = e.str();
            os_->writeU32(rdr::U32(std::strlen(text)));
            os_->writeBytes(text, int(std::strlen(text)));
        }
        os_->flush();
        throw;
    }
    // The state is set before the query because the default queryConnection calls
    // approveConnection immediately, which throws in any other state.
    state_ = RFBSTATE_QUERYING;
    queryConnection(security_->getUserName());
}

// Accepts everyone by default. An override may return without deciding and call approveConnection
// later, as the state stays at querying until then.
void SConnection::queryConnection(const char* /*userName*/) { approveConnection(true); }

void SConnection::approveConnection(bool accept, const char* reason) {
    if (state_ != RFBSTATE_QUERYING) throw rdr::Exception("SConnection::approveConnection: invalid state");
    // Before 3.8 no result is sent for None: a 3.7 client with None gets nothing here, with
    // VncAuth a U32 0, and a 3.8 client gets a result in both cases.
    if (cp().minorVersion >= 8 || securityType() != secTypeNone) {
        if (accept) {
            os_->writeU32(0);
        } else {
            os_->writeU32(1);
            if (cp().minorVersion >= 8) {
                const char* text = reason ? reason : "Authentication failure";
                os_->writeU32(rdr::U32(std::strlen(text)));
                os_->writeBytes(text, int(std::strlen(text)));
            }
        }
        os_->flush();
    }
    if (!accept) {
        state_ = RFBSTATE_INVALID;
        throw AuthFailureException(reason ? reason : "Authentication failure");
    }
    // The state, reader and writer are all in place before authSuccess, so an override can already
    // use them.
    state_ = RFBSTATE_INITIALISATION;
    setReader(new SMsgReaderV3(this, is_));
    setWriter(new SMsgWriterV3(&cp(), os_));
    authSuccess();
}

void SConnection::clientInit(bool /*shared*/) {
    // Needs the writer that approveConnection made. ServerInit goes out before the state turns
    // normal, as it is the last step of the handshake.
    writer_->writeServerInit();
    state_ = RFBSTATE_NORMAL;
}

void SConnection::setPixelFormat(const PixelFormat& pf) {
    // The base call may throw for a bad format, and the flag then stays as it was.
    SMsgHandler::setPixelFormat(pf);
    readyForSetColourMapEntries_ = true;
}

void SConnection::framebufferUpdateRequest(const Rect& /*r*/, bool /*incremental*/) {
    // True only for the first request of a client that has not set a pixel format: it keeps the
    // server's format, so a colour-mapped one needs its initial map now.
    if (!readyForSetColourMapEntries_) {
        readyForSetColourMapEntries_ = true;
        if (!cp().pf().trueColour) setInitialColourMap();
    }
}

void SConnection::throwConnFailedException(const char* text) {
    vlog.info("%s", text);
    // Only in the version phase can the client still read a refusal in this form: a zero in place
    // of the security type (U32 for 3.3) or of the type count (U8 otherwise), then the reason. In
    // later states nothing is written.
    if (state_ == RFBSTATE_PROTOCOL_VERSION) {
        if (cp().majorVersion == 3 && cp().minorVersion == 3)
            os_->writeU32(0);
        else
            os_->writeU8(0);
        os_->writeU32(rdr::U32(std::strlen(text)));
        os_->writeBytes(text, int(std::strlen(text)));
        os_->flush();
    }
    state_ = RFBSTATE_INVALID;
    throw ConnFailedException(text);
}

void SConnection::writeConnFailedFromScratch(const char* reason, rdr::OutStream* os) {
    // Posing as a 3.3 server allows the refusal to follow at once, since that version lets the
    // server state the security type, here 0 for failure, without a choice by the client.
    os->writeBytes("RFB 003.003\n", 12);
    os->writeU32(0);
    os->writeU32(rdr::U32(std::strlen(reason)));
    os->writeBytes(reason, int(std::strlen(reason)));
    os->flush();
}

}  // namespace rfb
