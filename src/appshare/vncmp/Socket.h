// The socket an RFB connection talks through: an input and an output stream, and the
// addresses of both ends. The address operations hand out new[] texts that the caller frees
// with delete[].
#pragma once

namespace rdr {
class FdInStream;
class FdOutStream;
}  // namespace rdr

namespace network {

class Socket {
public:
    // Destroys both streams when the socket owns them.
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    rdr::FdInStream& inStream() { return *instream; }
    rdr::FdOutStream& outStream() { return *outstream; }

    virtual void shutdown() { isShutdown_ = true; }
    bool isShutdown() const { return isShutdown_; }

    virtual char* getMyAddress() = 0;
    virtual int getMyPort() = 0;
    virtual char* getMyEndpoint() = 0;
    virtual char* getPeerAddress() = 0;
    virtual int getPeerPort() = 0;
    virtual char* getPeerEndpoint() = 0;
    virtual bool sameMachine() = 0;

    // Whether the connection must be approved by the local user before it is accepted.
    void setRequiresQuery() { queryConnection = true; }
    bool requiresQuery() const { return queryConnection; }

protected:
    Socket() = default;

    rdr::FdInStream* instream = nullptr;
    rdr::FdOutStream* outstream = nullptr;
    bool ownStreams = false;
    bool isShutdown_ = false;
    bool queryConnection = false;
};

}  // namespace network
