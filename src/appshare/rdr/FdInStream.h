// An input stream over a file descriptor, with a time-out or a block callback and an optional
// throughput measurement. In this system it is the base of the session-backed host input
// stream; it does not own the descriptor unless told to close it.
#pragma once

#include "appshare/rdr/InStream.h"

namespace rdr {

// Called again and again while a read waits (a stream with a callback has time-out 0).
class FdInStreamBlockCallback {
public:
    virtual void blockCallback() = 0;

protected:
    ~FdInStreamBlockCallback() = default;
};

class FdInStream : public InStream {
public:
    // `timeoutms` -1 waits for ever; `bufSize` 0 means kDefaultBufSize.
    FdInStream(int fd, int timeoutms = -1, int bufSize = 0, bool closeWhenDone = false);
    FdInStream(int fd, FdInStreamBlockCallback* blockCallback, int bufSize = 0);
    ~FdInStream() override;

    void setTimeout(int timeoutms) { timeout = timeoutms; }
    // Stores the callback and sets the time-out to 0.
    void setBlockCallback(FdInStreamBlockCallback* blockCallback);
    int getFd() const { return fd; }

    // Blocks of kDirectReadBytes or more bypass the buffer.
    void readBytes(void* data, int length) override;
    int pos() override;

    // Throughput of the reads made while timing is on. Each read counts between 10 kbit/s
    // and 40 Mbit/s, and the total is capped at 20 Mbit/s when timing stops.
    void startTiming();
    void stopTiming();
    unsigned int kbitsPerSecond() const;

    static constexpr int kDefaultBufSize = 8192;
    static constexpr int kDirectReadBytes = 1024;

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    // Reads at most `len` bytes once the descriptor is readable. 0 only without `wait`.
    int readWithTimeoutOrCallback(void* buf, int len, bool wait);

    int fd;
    bool closeWhenDone;
    int timeout;
    FdInStreamBlockCallback* blockCallback;
    bool timing = false;
    unsigned int timeWaitedIn100us = 5;
    unsigned int timedKbits = 0;
    int bufSize;
    int offset = 0;
    U8* start;
};

}  // namespace rdr
