/*
 * Reads a descriptor through a buffer in which ptr to end is the unread part. Small reads refill
 * it through overrun, while large ones drain it and then read straight into the caller's memory.
 * Both paths end in readWithTimeoutOrCallback, which waits, reads and, while timing is on, adds to
 * the throughput totals. Time-outs, system errors and the end of the stream leave as exceptions.
 */
#include "appshare/rdr/FdInStream.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/FdWait.h"
#include "platform/Clock.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rdr {

FdInStream::FdInStream(int fd_, int timeoutms, int bufSize_, bool closeWhenDone_)
    : fd(fd_),
      closeWhenDone(closeWhenDone_),
      timeout(timeoutms),
      blockCallback(nullptr),
      bufSize(bufSize_ ? bufSize_ : kDefaultBufSize),
      start(new U8[size_t(bufSize)]) {
    ptr = end = start;
}

FdInStream::FdInStream(int fd_, FdInStreamBlockCallback* cb, int bufSize_)
    : fd(fd_),
      closeWhenDone(false),
      timeout(0),
      blockCallback(cb),
      bufSize(bufSize_ ? bufSize_ : kDefaultBufSize),
      start(new U8[size_t(bufSize)]) {
    ptr = end = start;
}

FdInStream::~FdInStream() {
    delete[] start;
    if (closeWhenDone) close(fd);
}

void FdInStream::setBlockCallback(FdInStreamBlockCallback* cb) {
    blockCallback = cb;
    timeout = 0;
}

int FdInStream::pos() {
    // offset counts the bytes that have left the buffer or bypassed it. With offset 1400 and ptr
    // 100 bytes past start, the position is 1500.
    return offset + int(ptr - start);
}

void FdInStream::readBytes(void* data, int length) {
    if (length < kDirectReadBytes) {
        InStream::readBytes(data, length);
        return;
    }
    U8* out = static_cast<U8*>(data);
    const int buffered = std::min(length, int(end - ptr));
    std::memcpy(out, ptr, size_t(buffered));
    ptr += buffered;
    out += buffered;
    length -= buffered;
    while (length > 0) {
        // Asks for no more than is still missing, so no byte of the next item is taken. A
        // 1500-byte read with 100 buffered copies those and requests 1400 here.
        const int n = readWithTimeoutOrCallback(out, length, true);
        out += n;
        length -= n;
        offset += n;
    }
}

int FdInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("FdInStream overrun: max itemSize exceeded");
    moveUnreadToStart(start, &offset);
    while (end - ptr < itemSize) {
        // The free space cannot be 0 here: fewer than itemSize bytes are unread, itemSize is at
        // most bufSize, and the unread bytes were moved to the start. A zero-length read would
        // look like the end of the stream.
        const int n = readWithTimeoutOrCallback(start + (end - start), int(start + bufSize - end), wait);
        // Only possible without wait. Bytes gathered by earlier passes stay buffered for the next
        // call.
        if (n == 0) return 0;
        end += n;
    }
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

int FdInStream::readWithTimeoutOrCallback(void* buf, int len, bool wait) {
    const uint64_t before = timing ? platform::clock().monotonicUs() : 0;
    int n;
    for (;;) {
        if (!waitForDescriptor(fd, POLLIN, wait ? timeout : 0)) {
            if (!wait) return 0;
            if (!blockCallback) throw TimedOut();
            blockCallback->blockCallback();
            continue;
        }
        do {
            n = int(::read(fd, buf, size_t(len)));
        } while (n < 0 && errno == EINTR);
        // A readiness that vanished before the read (another reader, a non-blocking
        // descriptor) sends the stream back to waiting.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) throw SystemException("read", errno);
        if (n == 0) throw EndOfStream();
        break;
    }
    if (timing) {
        // In units of 100 microseconds; each sample counts between 10 kbit/s and 40 Mbit/s.
        unsigned int elapsed = unsigned((platform::clock().monotonicUs() - before) / 100);
        // Bytes times 8 over 1000 is n / 125. A 5000-byte read gives 40 kbit, and its time is held
        // between 10 and 40000 units; a read under 125 bytes adds nothing to either total.
        const unsigned int kbits = unsigned(n) / 125;
        elapsed = std::min(elapsed, kbits * 1000);
        elapsed = std::max(elapsed, unsigned(n) / 500);
        timeWaitedIn100us += elapsed;
        timedKbits += kbits;
    }
    return n;
}

void FdInStream::startTiming() {
    timing = true;
    // Keep the figure moving: at most one second of history weighs in.
    if (timeWaitedIn100us > 10000) {
        // Scales both totals alike, so the rate is kept: 8000 kbit in 20000 units becomes 4000 in
        // 10000, still 4000 kbit/s.
        timedKbits = timedKbits * 10000 / timeWaitedIn100us;
        timeWaitedIn100us = 10000;
    }
}

void FdInStream::stopTiming() {
    timing = false;
    if (timeWaitedIn100us < timedKbits / 2) timeWaitedIn100us = timedKbits / 2;  // cap of 20 Mbit/s
}

unsigned int FdInStream::kbitsPerSecond() const {
    // There are 10000 units in a second. The waited time starts at 5, so a call before any sample
    // gives 0 instead of dividing by zero.
    return timedKbits * 10000 / timeWaitedIn100us;
}

}  // namespace rdr
