// The socket that stands for a VNC-MP session: RFB bytes travel as chunks through the
// session's message processor instead of a TCP connection. It owns a CVNCHostInStream and
// a CVNCHostOutStream, and knows the session's addresses as the session manager reported
// them when the socket was made.
//
// Threads: made, used and destroyed on the owning component's worker thread.
#pragma once

#include "appshare/vncmp/Socket.h"
#include "keystone/sessionmanager/ISessionManager2.h"

class CVncMPMsgProcessor;

namespace VNCHOST {

class CVNCHostInStream;
class CVNCHostOutStream;

class CVNCHostSocket : public network::Socket {
public:
    // `processor` (borrowed, initialised for its session) carries the chunks; outgoing chunks
    // are collected in a buffer of `outBufferSize` bytes that grows as needed. A session whose
    // information cannot be read leaves addresses and ports 0.
    CVNCHostSocket(CVncMPMsgProcessor* processor, int outBufferSize);

    CVNCHostInStream& hostInStream();
    CVNCHostOutStream& hostOutStream();
    CVncMPMsgProcessor* processor() const { return m_pProcessor; }

    // The session is closed by its component, not through the socket.
    void shutdown() override {}

    // Addresses as dotted text; empty when the address cannot be turned into text.
    char* getMyAddress() override;
    int getMyPort() override;
    // "<address>::<port>".
    char* getMyEndpoint() override;
    char* getPeerAddress() override;
    int getPeerPort() override;
    char* getPeerEndpoint() override;
    // True when both ends have the same address.
    bool sameMachine() override;

private:
    CVncMPMsgProcessor* m_pProcessor;
    SESSIONINFO m_SessionInfo{};
};

}  // namespace VNCHOST
