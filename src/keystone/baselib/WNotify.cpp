/*
 * Packs a callback pointer or a System V queue address into a notify record, and later unpacks it
 * to deliver an event. Delivery switches on the record's mode, so the way target is packed and
 * unpacked must change together. No state is kept between calls.
 */
#include "keystone/baselib/WNotify.h"

#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstring>

namespace WBASELIB {

namespace {
// Body of a mode-6 post: wParam, lParam, then 4 zero bytes.
constexpr size_t kQueueBodyBytes = 20;

struct QueueMessage {
    long mtype;
    char body[kQueueBodyBytes];
};
}  // namespace

WBASE_NOTIFY MakeFunctionNotify(WBASE_NOTIFY_FUNC fn, uint32_t msgId, uint64_t user) {
    WBASE_NOTIFY n{};
    n.mode = kNotifyFunction;
    n.target = uint64_t(reinterpret_cast<uintptr_t>(fn));
    n.msgId = msgId;
    n.user = user;
    return n;
}

WBASE_NOTIFY MakeQueueNotify(int32_t queueId, int32_t msgType, uint32_t msgId, uint64_t user) {
    WBASE_NOTIFY n{};
    n.mode = kNotifyMsgQueue;
    // The inner uint32_t cast stops a queue id of -1 from sign-extending over the type half. Type
    // 2 with queue 5 gives 0x0000000200000005.
    n.target = (uint64_t(uint32_t(msgType)) << 32) | uint32_t(queueId);
    n.msgId = msgId;
    n.user = user;
    return n;
}

int DeliverNotify(const WBASE_NOTIFY& notify, uint64_t wParam, int64_t lParam) {
    switch (notify.mode) {
        case kNotifyFunction: {
            auto fn = reinterpret_cast<WBASE_NOTIFY_FUNC>(uintptr_t(notify.target));
            if (!fn) return 0;
            return fn(notify.msgId, wParam, lParam, 0, notify.user);
        }
        case kNotifyMsgQueue: {
            int32_t queueId = int32_t(uint32_t(notify.target & 0xFFFFFFFFu));
            int32_t msgType = int32_t(uint32_t(notify.target >> 32));
            if (queueId == -1 || msgType <= 0) return 0;
            QueueMessage m{};
            m.mtype = msgType;
            std::memcpy(m.body, &wParam, sizeof wParam);
            std::memcpy(m.body + sizeof wParam, &lParam, sizeof lParam);
            // The size counts the body alone, without mtype, as msgsnd expects. An event the queue
            // refuses is not retried here.
            return msgsnd(queueId, &m, kQueueBodyBytes, IPC_NOWAIT) == 0 ? 1 : 0;
        }
        default:
            return 0;
    }
}

}  // namespace WBASELIB
