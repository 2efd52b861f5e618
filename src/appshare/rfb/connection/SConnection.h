// One RFB client connection of the sharing side: the version and security handshake, the
// states it passes, and the reader and writer of the normal phase. The security handlers see
// their connection only through its two streams, which belong to the connection's socket.
//
// Threads: created, used and destroyed on the sharer's worker thread.
#pragma once

#include <list>

#include "appshare/rdr/types.h"
#include "appshare/rfb/connection/SMsgHandler.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class SMsgReader;
class SMsgWriter;
class SSecurity;
class SSecurityFactory;

class SConnection : public SMsgHandler {
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED,
        RFBSTATE_PROTOCOL_VERSION,
        RFBSTATE_SECURITY_TYPE,
        RFBSTATE_SECURITY,
        RFBSTATE_QUERYING,
        RFBSTATE_INITIALISATION,
        RFBSTATE_NORMAL,
        RFBSTATE_CLOSING,
        RFBSTATE_INVALID
    };

    static constexpr rdr::U16 AccessView = 0x0001;
    static constexpr rdr::U16 AccessKeyEvents = 0x0002;
    static constexpr rdr::U16 AccessPtrEvents = 0x0004;
    static constexpr rdr::U16 AccessCutText = 0x0008;
    static constexpr rdr::U16 AccessDefault = 0x03FF;
    static constexpr rdr::U16 AccessNoQuery = 0x0400;
    static constexpr rdr::U16 AccessFull = 0xFFFF;

    // `factory` (borrowed) names the security types; the standard one when null.
    explicit SConnection(SSecurityFactory* factory = nullptr, bool reverseConnection = false);
    ~SConnection() override;
    SConnection(const SConnection&) = delete;
    SConnection& operator=(const SConnection&) = delete;

    // The streams the connection reads from and writes to (borrowed; they outlive it).
    void setStreams(rdr::InStream* is, rdr::OutStream* os) {
        is_ = is;
        os_ = os;
    }
    rdr::InStream* getInStream() const { return is_; }
    rdr::OutStream* getOutStream() const { return os_; }

    // Writes the version text and waits for the client's.
    void initialiseProtocol();
    // One step of the handshake or one client message, by state.
    void processMsg();
    // Ends the query of state 4: accepted, the normal reader and writer are made.
    virtual void approveConnection(bool accept, const char* reason = nullptr);

    void clientInit(bool shared) override;
    void setPixelFormat(const PixelFormat& pf) override;
    void framebufferUpdateRequest(const Rect& r, bool incremental) override;

    virtual void versionReceived() {}
    virtual void authSuccess() {}
    virtual void queryConnection(const char* userName);
    virtual void setInitialColourMap() {}

    SMsgReader* reader() const { return reader_; }
    SMsgWriter* writer() const { return writer_; }
    stateEnum state() const { return state_; }
    bool isReversed() const { return reverseConnection_; }

    // "RFB 003.003\n", U32 0 and the reason, for a connection refused before it started.
    static void writeConnFailedFromScratch(const char* reason, rdr::OutStream* os);

protected:
    void setState(stateEnum s) { state_ = s; }
    // Take ownership of the normal phase's reader and writer.
    void setReader(SMsgReader* r);
    void setWriter(SMsgWriter* w);
    // Logs, writes the failure in state 1, enters state 8 and throws ConnFailedException.
    [[noreturn]] void throwConnFailedException(const char* text);
    int securityType() const;

    int defaultMajorVersion = 3;
    int defaultMinorVersion = 8;

private:
    void processVersionMsg();
    void processSecurityTypeMsg();
    void processSecurityType(int secType);
    void processSecurityMsg();

    rdr::InStream* is_ = nullptr;
    rdr::OutStream* os_ = nullptr;
    SMsgReader* reader_ = nullptr;
    SMsgWriter* writer_ = nullptr;
    SSecurity* security_ = nullptr;
    SSecurityFactory* securityFactory_;
    stateEnum state_ = RFBSTATE_UNINITIALISED;
    bool reverseConnection_;
    bool readyForSetColourMapEntries_ = false;
    std::list<rdr::U8> secTypes_;
};

}  // namespace rfb
