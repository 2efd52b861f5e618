/*
 * Moves socket events from the network layer to the receiver on threads of their own. SocketNotify
 * runs on the reporting side and only posts the socket id; ThreadProcEx takes the message and
 * HandleSocket pops the events themselves. The m_Waiting marks link the two sides and keep a busy
 * socket from flooding the queue. The notifies carry the thread object's raw address, so it must
 * outlive every socket that uses them.
 */
#include "keystone/sessionmanager/WorkingThread.h"

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {
// The pause is polled, so a cleared flag is noticed after about this long.
constexpr uint32_t kPauseStepMs = 10;
}  // namespace

CWorkingThread::~CWorkingThread() {
    // The thread must have ended before this class's members go, since its loop uses them.
    Stop();
}

bool CWorkingThread::Start(IWNetwork* network, INetworkMsgCallback* callback,
                           WBASELIB::WElementAllocator<WBASE_MSG>* allocator) {
    if (!network || !callback || !allocator) return false;
    // Set before StartThread, because the new thread reads these fields without a lock.
    m_pNetwork = network;
    m_pCallback = callback;
    m_bPause = 0;
    SetThreadName("SessionWorker");
    return StartThread();
}

void CWorkingThread::Stop() {
    if (!IsStarted()) return;
    m_bPause = 0;
    StopThread();
}

void CWorkingThread::GetTcpNotify(WBASE_NOTIFY& notify) {
    notify = WBASELIB::MakeFunctionNotify(&CWorkingThread::SocketNotify, kMsgTcpEvent,
                                          uint64_t(reinterpret_cast<uintptr_t>(this)));
}

void CWorkingThread::GetUdpNotify(WBASE_NOTIFY& notify) {
    notify = WBASELIB::MakeFunctionNotify(&CWorkingThread::SocketNotify, kMsgUdpEvent,
                                          uint64_t(reinterpret_cast<uintptr_t>(this)));
}

int CWorkingThread::SocketNotify(uint32_t msgId, uint64_t event, int64_t socketId, uint32_t, uint64_t user) {
    auto* self = reinterpret_cast<CWorkingThread*>(uintptr_t(user));
    const uint64_t sock = uint64_t(socketId);
    std::atomic<uint8_t>* mark = sock < kMarkedSockets ? &self->m_Waiting[sock] : nullptr;
    // A message for this socket is already waiting: it takes this event too.
    if (mark && mark->exchange(1, std::memory_order_seq_cst)) return 1;
    if (PostThreadMessage(self, msgId, event, socketId)) return 1;
    // Without this a failed post would leave the mark set, and later events of the socket would
    // never wake the thread.
    if (mark) mark->store(0, std::memory_order_release);
    return 0;
}

void CWorkingThread::HandleSocket(uint32_t msgId, uint32_t socketId) {
    const bool tcp = msgId == kMsgTcpEvent;
    // Cleared before the first pop: an event that arrives after the last, empty pop then posts a
    // new message. Clearing it afterwards could strand that event. A surplus message costs just
    // one empty pop.
    if (socketId < kMarkedSockets) m_Waiting[socketId].store(0, std::memory_order_seq_cst);
    for (uint32_t i = 0; i < kEventsPerMessage; ++i) {
        // Taken anew for each event, so the other thread can get in between two events but not
        // between a pop and its hand-over.
        WBASELIB::WAutoLock order(tcp ? m_pTcpOrderLock : nullptr);
        WNET_EVENT* event =
            tcp ? m_pNetwork->TCP_PopupMsg(socketId, 0) : m_pNetwork->UDP_PopupMsg(socketId, 0);
        if (!event) return;
        signed char release = 1;
        if (tcp) {
            m_pCallback->OnTcpNetworkMsg(socketId, event, release);
            if (release) m_pNetwork->TCP_FreeMsg(socketId, event);
        } else {
            m_pCallback->OnUdpNetworkMsg(socketId, event, release);
            if (release) m_pNetwork->UDP_FreeMsg(socketId, event);
        }
    }
    // More are waiting: come back to this socket after what is already queued.
    PostThreadMessage(this, msgId, 0, socketId);
}

void CWorkingThread::WaitWhilePaused() {
    while (m_bPause.load(std::memory_order_acquire) && !IsStopping()) WBASELIB::Sleep(kPauseStepMs);
}

uint32_t CWorkingThread::ThreadProcEx() {
    WBASE_MSG msg;
    for (;;) {
        const uint32_t wait = WaitForThreadMsg(m_nWaitMs, &msg);
        if (wait == WBASELIB::kThreadWaitStopped) return 0;
        bool have = wait == WBASELIB::kThreadWaitMessage;
        while (have) {
            if (msg.msgId == WBASELIB::kThreadMsgStop) return 0;
            // A pause set while the thread was idle holds back the message that woke it too.
            WaitWhilePaused();
            // WaitWhilePaused also returns when the thread is stopping, so this has to be told
            // apart from a cleared pause.
            if (IsStopping()) return 0;
            if (msg.msgId == kMsgTcpEvent || msg.msgId == kMsgUdpEvent)
                HandleSocket(msg.msgId, uint32_t(msg.lParam));
            WaitWhilePaused();
            if (IsStopping()) return 0;
            // Drains the queue without waiting; the outer loop waits again only once it is empty.
            have = PeekMessage(&msg);
        }
    }
}

bool CWorkingThreadManager::Start(IWNetwork* network, INetworkMsgCallback* callback,
                                  WBASELIB::WElementAllocator<WBASE_MSG>* allocator) {
    m_Threads[0].Start(network, callback, allocator);
    m_Threads[1].Start(network, callback, allocator);
    return true;
}

void CWorkingThreadManager::Stop() {
    m_Threads[0].Stop();
    m_Threads[1].Stop();
}

// Each protocol has its own queue, so a slow TCP receiver does not delay UDP events.
void CWorkingThreadManager::GetNotify(WBASE_NOTIFY& tcp, WBASE_NOTIFY& udp) {
    m_Threads[0].GetTcpNotify(tcp);
    m_Threads[1].GetUdpNotify(udp);
}

}  // namespace SESSIONMGR
