// An output stream over a file descriptor with a write time-out. In this system it is the base
// of the session-backed host output stream; it never closes the descriptor. On a socket the
// time-out bounds every write; another descriptor should be non-blocking for it to.
#pragma once

#include "appshare/rdr/OutStream.h"

namespace rdr {

class FdOutStream : public OutStream {
public:
    // `timeoutms` -1 waits for ever; `bufSize` 0 means kDefaultBufSize.
    FdOutStream(int fd, int timeoutms = -1, int bufSize = 0);
    // Flushes, swallowing any rdr::Exception.
    ~FdOutStream() override;

    void setTimeout(int timeoutms) { timeout = timeoutms; }
    int getFd() const { return fd; }

    // Blocks of kDirectWriteBytes or more are written straight after a flush.
    void writeBytes(const void* data, int length) override;
    int length() override;
    // Writes everything buffered; on a failure the unwritten bytes stay buffered.
    void flush() override;

    static constexpr int kDefaultBufSize = 16384;
    static constexpr int kDirectWriteBytes = 1024;

protected:
    int overrun(int itemSize, int nItems) override;
    // For a subclass that writes into a buffer of its own: points the stream back at this
    // stream's empty buffer, so that the destructor's flush has nothing to write.
    void restoreOwnBuffer() {
        ptr = start;
        end = start + bufSize;
    }

private:
    // Writes at most `length` bytes once the descriptor is writable; the count written.
    int writeWithTimeout(const void* data, int length);

    int fd;
    int timeout;
    int bufSize;
    int offset = 0;
    U8* start;
    bool isSocket;
};

}  // namespace rdr
