// The client side of one RFB connection: the version and security handshake by state, then
// ServerInit and the messages of the normal phase through the reader the security step made.
// A subclass supplies the security handlers and the reader and writer, and takes over the
// handler calls.
//
// Threads: created, used and destroyed on the viewer's connection thread.
#pragma once

#include <string>

#include "appshare/rdr/types.h"
#include "appshare/rfb/connection/CMsgHandler.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class CMsgReader;
class CMsgWriter;
class CSecurity;

class CConnection : public CMsgHandler {
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED = 0,
        RFBSTATE_PROTOCOL_VERSION = 1,
        RFBSTATE_SECURITY_TYPES = 2,
        RFBSTATE_SECURITY = 3,
        RFBSTATE_SECURITY_RESULT = 4,
        RFBSTATE_INITIALISATION = 5,
        RFBSTATE_NORMAL = 6,
        RFBSTATE_INVALID = 7
    };
    // Acceptable security types at most.
    static constexpr int kMaxSecTypes = 8;

    CConnection();
    ~CConnection() override;

    // Both borrowed; they outlive the connection.
    void setStreams(rdr::InStream* is, rdr::OutStream* os) {
        is_ = is;
        os_ = os;
    }
    // Appends an acceptable type; a ninth throws "too many security types".
    void addSecType(rdr::U8 secType);
    void setClientSecTypeOrder(bool clientOrder) { clientSecTypeOrder_ = clientOrder; }
    void setUseProtocol3_3(bool use) { useProtocol3_3_ = use; }
    void setServerName(const char* name) { serverName_ = name ? name : ""; }
    const char* serverName() const { return serverName_.c_str(); }

    // Waits for the server's version.
    void initialiseProtocol();
    // The work of the current state with what the input holds; every failure throws and
    // leaves the state invalid where the handshake broke.
    void processMsg();

    // The handler of a chosen type; the connection releases it.
    virtual CSecurity* getCSecurity(int secType) = 0;
    virtual void authSuccess() {}
    // Enters the initialisation state, makes the reader and writer (makeReaderWriter), calls
    // authSuccess and writes ClientInit.
    virtual void securityCompleted();
    // Enters the normal state.
    void serverInit() override;

    stateEnum state() const { return state_; }
    CMsgReader* reader() const { return reader_; }
    CMsgWriter* writer() const { return writer_; }
    rdr::InStream* getInStream() const { return is_; }
    rdr::OutStream* getOutStream() const { return os_; }

protected:
    void setState(stateEnum s) { state_ = s; }
    // The reader and writer of the normal phase; the connection owns them. The base makes the
    // version-3 forms.
    virtual void makeReaderWriter();
    void setReader(CMsgReader* r);
    void setWriter(CMsgWriter* w);
    // Enters the invalid state, reads the STRING reason and throws ConnFailedException.
    [[noreturn]] void throwConnFailedException();

    bool shared = false;

private:
    void processVersionMsg();
    void processSecurityTypesMsg();
    void processSecurityMsg();
    void processSecurityResultMsg();
    void processInitMsg();

    rdr::InStream* is_ = nullptr;
    rdr::OutStream* os_ = nullptr;
    CMsgReader* reader_ = nullptr;
    CMsgWriter* writer_ = nullptr;
    CSecurity* security_ = nullptr;
    int nSecTypes_ = 0;
    rdr::U8 secTypes_[kMaxSecTypes] = {};
    bool clientSecTypeOrder_ = false;
    stateEnum state_ = RFBSTATE_UNINITIALISED;
    std::string serverName_;
    bool useProtocol3_3_ = false;
};

}  // namespace rfb
