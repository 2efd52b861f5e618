#include "appshare/rdr/FdOutStream.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/FdWait.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rdr {

namespace {

bool descriptorIsSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

FdOutStream::FdOutStream(int fd_, int timeoutms, int bufSize_)
    : fd(fd_),
      timeout(timeoutms),
      bufSize(bufSize_ ? bufSize_ : kDefaultBufSize),
      start(new U8[size_t(bufSize)]),
      isSocket(descriptorIsSocket(fd_)) {
    ptr = start;
    end = start + bufSize;
}

FdOutStream::~FdOutStream() {
    try {
        flush();
    } catch (Exception&) {
    }
    delete[] start;
}

int FdOutStream::length() {
    return offset + int(ptr - start);
}

void FdOutStream::writeBytes(const void* data, int length) {
    if (length < kDirectWriteBytes) {
        OutStream::writeBytes(data, length);
        return;
    }
    flush();
    const U8* in = static_cast<const U8*>(data);
    while (length > 0) {
        const int n = writeWithTimeout(in, length);
        in += n;
        length -= n;
        offset += n;
    }
}

void FdOutStream::flush() {
    U8* sent = start;
    try {
        while (sent < ptr) {
            const int n = writeWithTimeout(sent, int(ptr - sent));
            sent += n;
            offset += n;
        }
    } catch (...) {
        // Keep what did not go out, so that a later flush neither repeats nor loses bytes.
        std::memmove(start, sent, size_t(ptr - sent));
        ptr = start + (ptr - sent);
        throw;
    }
    ptr = start;
}

int FdOutStream::overrun(int itemSize, int nItems) {
    if (itemSize > bufSize) throw Exception("FdOutStream overrun: max itemSize exceeded");
    flush();
    return wholeItems(size_t(end - ptr), itemSize, nItems);
}

int FdOutStream::writeWithTimeout(const void* data, int length) {
    for (;;) {
        if (!waitForDescriptor(fd, POLLOUT, timeout)) throw TimedOut();
        int n;
        do {
            // A peer that has gone must give an error here, not a SIGPIPE to the process; and
            // a socket takes what fits without blocking, so that the time-out holds.
            n = isSocket ? int(::send(fd, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT))
                         : int(::write(fd, data, size_t(length)));
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) throw SystemException("write", errno);
        return n;
    }
}

}  // namespace rdr
