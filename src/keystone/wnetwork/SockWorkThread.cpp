#include "keystone/wnetwork/SockWorkThread.h"

#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "keystone/baselib/WIPHelper.h"
#include "keystone/wnetwork/GlobalConfig.h"

namespace WNET_NETWORK {

CSockWorkThread::CSockWorkThread() : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_pollFds.reserve(kSocksPerWorker + 1);
    m_polled.reserve(kSocksPerWorker);
    m_wanted.reserve(kSocksPerWorker);
}

CSockWorkThread::~CSockWorkThread() {
    Stop();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void CSockWorkThread::Wake() {
    if (m_wakeFd < 0) return;
    uint64_t one = 1;
    // A full counter already means "wake"; nothing else can fail here.
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void CSockWorkThread::SetStop() {
    WThread::SetStop();
    Wake();
}

uint32_t CSockWorkThread::Start() {
    SetThreadName("SocketPoll");
    if (StartThread(0, nullptr)) return WNET_OK;
    Stop();
    return WNET_FAILED;
}

void CSockWorkThread::Stop() {
    if (IsStarted()) StopThread();
    WBASELIB::WAutoLock guard(&m_lock);
    m_socks.clear();
}

uint32_t CSockWorkThread::AddSock(uint32_t place, IWSock* sock, int) {
    if (place >= kSocksPerWorker || !sock) return WNET_INVALID_ARG;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        int fd = sock->GetSocket();
        if (fd < 0 || !WBASELIB::SetSockNonBlocking(static_cast<unsigned int>(fd), true)) return WNET_FAILED;
        m_socks.push_back(sock);
    }
    // The pass in progress polls the old set: without a wake-up a new socket's connect or
    // first bytes would wait for its time-out.
    Wake();
    return WNET_OK;
}

uint32_t CSockWorkThread::RemoveSock(uint32_t place, IWSock* sock) {
    if (place >= kSocksPerWorker || !sock) return WNET_INVALID_ARG;
    WBASELIB::WAutoLock guard(&m_lock);
    m_socks.erase(std::remove(m_socks.begin(), m_socks.end(), sock), m_socks.end());
    // Its entries of the pass in progress go too: added again on a new descriptor with the
    // same number, it would be handed what the closed one's poll reported.
    std::replace(m_polled.begin(), m_polled.end(), sock, static_cast<IWSock*>(nullptr));
    return WNET_OK;
}

void CSockWorkThread::BuildPollSet() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_pollFds.clear();
    m_polled.clear();
    m_wanted.clear();
    m_bRetry = false;
    for (IWSock* sock : m_socks) {
        int fd = sock->GetSocket();
        if (fd == -1) continue;
        uint32_t want = sock->GetEvent();
        pollfd p{};
        // poll reports hang-ups and errors even for no requested events, so a socket that
        // wants nothing now stays out of the set instead of waking every pass.
        p.fd = (want & ~uint32_t(WSOCK_WANT_RETRY)) ? fd : -1;
        if (want & WSOCK_WANT_RETRY) m_bRetry = true;
        if (want & WSOCK_WANT_READ) p.events |= POLLIN;
        if (want & (WSOCK_WANT_WRITE | WSOCK_WANT_CONNECT)) p.events |= POLLOUT;
        m_pollFds.push_back(p);
        m_polled.push_back(sock);
        m_wanted.push_back(want);
    }
    if (m_wakeFd >= 0) m_pollFds.push_back(pollfd{m_wakeFd, POLLIN, 0});
}

void CSockWorkThread::RunHandlers() {
    if (m_wakeFd >= 0 && (m_pollFds.back().revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = read(m_wakeFd, &count, sizeof count);
    }
    WBASELIB::WAutoLock guard(&m_lock);
    for (size_t i = 0; i < m_polled.size(); ++i) {
        short ready = m_pollFds[i].revents;
        const bool retry = (m_wanted[i] & WSOCK_WANT_RETRY) != 0;
        if (!ready && !retry) continue;
        IWSock* sock = m_polled[i];
        // A handler's notification may have led its owner to close a socket of this pass.
        if (!sock || std::find(m_socks.begin(), m_socks.end(), sock) == m_socks.end()) continue;
        const int fd = sock->GetSocket();
        if (fd < 0 || (m_pollFds[i].fd >= 0 && fd != m_pollFds[i].fd)) continue;
        uint32_t want = sock->GetEvent();
        bool failed = false;
        if (((want & WSOCK_WANT_READ) && (ready & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) ||
            (want & WSOCK_WANT_RETRY)) {
            if (sock->OnRead() < 0) failed = true;
        }
        if (!failed && (ready & (POLLOUT | POLLHUP | POLLERR | POLLNVAL))) {
            if (want & WSOCK_WANT_CONNECT) {
                if (sock->OnConnect() < 0) failed = true;
            } else if (want & WSOCK_WANT_WRITE) {
                if (sock->OnWrite() < 0) failed = true;
            }
        }
        if (!failed && (want & WSOCK_WANT_CONNECT) && (ready & (POLLERR | POLLHUP | POLLNVAL))) failed = true;
        if (failed) {
            sock->OnClose();
            m_socks.erase(std::remove(m_socks.begin(), m_socks.end(), sock), m_socks.end());
        }
    }
}

uint32_t CSockWorkThread::ThreadProcEx() {
    const int tid = static_cast<int>(gettid());
    WNET_LOG("Sock work thread %d running.\n", tid);
    const int waitMs = static_cast<int>(CGlobalConfig::m_Timings.pollWaitMs);
    while (!IsStopping()) {
        BuildPollSet();
        int ready = poll(m_pollFds.data(), m_pollFds.size(), waitMs);
        if (IsStopping()) break;
        // An error counts as a time-out: the next pass starts at once.
        if (ready < 1 && !m_bRetry) continue;
        RunHandlers();
    }
    WNET_LOG("Sock work thread %d exit.\n", tid);
    return 0;
}

}  // namespace WNET_NETWORK
