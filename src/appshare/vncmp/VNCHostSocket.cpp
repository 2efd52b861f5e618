/*
 * Gives RFB code a socket whose streams are bound to a message processor, and turns the session's
 * numeric addresses into text. The constructor builds both streams and takes one snapshot of the
 * session information; the address methods read only that snapshot, so they make no further calls
 * to the session manager. Texts are built by shared helpers that return new[] memory.
 */
#include "appshare/vncmp/VNCHostSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostOutStream.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "keystone/baselib/WIPHelper.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace VNCHOST {

namespace {

char* copyText(const char* text) {
    char* out = new char[std::strlen(text) + 1];
    std::strcpy(out, text);
    return out;
}

// The dotted text of `ip` (first octet in the lowest byte) as the resolver writes it back;
// empty when it refuses it.
char* addressText(uint32_t ip) {
    // Room for the longest dotted form, 15 characters, and its terminator.
    char dotted[16] = {};
    WBASELIB::IPToString(ip, dotted);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Numeric only, so the call parses the text and never waits for a name lookup.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    char host[NI_MAXHOST] = {};
    if (getaddrinfo(dotted, nullptr, &hints, &found) == 0) {
        if (getnameinfo(found->ai_addr, found->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) !=
            0)
            host[0] = 0;
        freeaddrinfo(found);
    }
    return copyText(host);
}

char* endpointText(uint32_t ip, int port) {
    char* address = addressText(ip);
    // NI_MAXHOST covers the address and its terminator; the extra 16 bytes hold the two colons and
    // the port.
    char text[NI_MAXHOST + 16];
    std::snprintf(text, sizeof text, "%s::%d", address, port);
    // The address text is an intermediate copy owned here; only the joined text goes to the
    // caller.
    delete[] address;
    return copyText(text);
}

}  // namespace

CVNCHostSocket::CVNCHostSocket(CVncMPMsgProcessor* processor, int outBufferSize) : m_pProcessor(processor) {
    instream = new CVNCHostInStream();
    outstream = new CVNCHostOutStream(processor, outBufferSize);
    ownStreams = true;
    ISessionManager* manager = processor ? processor->GetSessionManager() : nullptr;
    // A null processor or a failed query ends with a zeroed record, including whatever a failed
    // call may have written.
    if (!manager || FAILED(manager->GetSessionInfo(processor->GetSessionId(), &m_SessionInfo)))
        m_SessionInfo = SESSIONINFO{};
}

CVNCHostInStream& CVNCHostSocket::hostInStream() {
    // The cast holds because the constructor creates exactly this stream type and nothing here
    // replaces it.
    return *static_cast<CVNCHostInStream*>(instream);
}

CVNCHostOutStream& CVNCHostSocket::hostOutStream() {
    return *static_cast<CVNCHostOutStream*>(outstream);
}

char* CVNCHostSocket::getMyAddress() {
    return addressText(m_SessionInfo.localIp);
}

int CVNCHostSocket::getMyPort() {
    return m_SessionInfo.localPort;
}

char* CVNCHostSocket::getMyEndpoint() {
    return endpointText(m_SessionInfo.localIp, m_SessionInfo.localPort);
}

char* CVNCHostSocket::getPeerAddress() {
    return addressText(m_SessionInfo.remoteIp);
}

int CVNCHostSocket::getPeerPort() {
    return m_SessionInfo.remotePort;
}

char* CVNCHostSocket::getPeerEndpoint() {
    return endpointText(m_SessionInfo.remoteIp, m_SessionInfo.remotePort);
}

bool CVNCHostSocket::sameMachine() {
    return m_SessionInfo.localIp == m_SessionInfo.remoteIp;
}

}  // namespace VNCHOST
