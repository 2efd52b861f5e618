// One RFB client connection of the sharing side. The security handlers see their connection
// only through its two streams, which belong to the connection's socket.
//
// Threads: created, used and destroyed on the sharer's worker thread.
#pragma once

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class SConnection {
public:
    SConnection() = default;
    virtual ~SConnection() = default;
    SConnection(const SConnection&) = delete;
    SConnection& operator=(const SConnection&) = delete;

    // The streams the connection reads from and writes to (borrowed; they outlive it).
    void setStreams(rdr::InStream* is, rdr::OutStream* os) {
        is_ = is;
        os_ = os;
    }
    rdr::InStream* getInStream() const { return is_; }
    rdr::OutStream* getOutStream() const { return os_; }

private:
    rdr::InStream* is_ = nullptr;
    rdr::OutStream* os_ = nullptr;
};

}  // namespace rfb
