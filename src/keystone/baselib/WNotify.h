// Thread messages and notify records: how threads and components tell each other that
// something happened. A notify record names a target that receives a message id and two values.
#pragma once

#include <cstdint>

struct WBASE_MSG {
    uint32_t msgId;
    uint64_t wParam;
    int64_t lParam;
};

// Mode-5 target: (record's message id, wParam, lParam, reserved 0, record's user value).
// Zero means the event was not taken.
using WBASE_NOTIFY_FUNC = int (*)(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                  uint64_t user);

namespace WBASELIB {

// Delivery modes.
constexpr uint32_t kNotifyObject = 4;    // timers only: an object pointer
constexpr uint32_t kNotifyFunction = 5;  // call a WBASE_NOTIFY_FUNC
constexpr uint32_t kNotifyMsgQueue = 6;  // post to a System V message queue without blocking

}  // namespace WBASELIB

struct WBASE_NOTIFY {
    uint32_t mode;
    // Mode 5: the function pointer; mode 4: the object pointer; mode 6: low 32 bits the
    // System V queue id (-1 = none), high 32 bits the message type.
    uint64_t target;
    uint32_t msgId;  // the receiver's own number for this source
    uint64_t user;   // handed back to the receiver
};

namespace WBASELIB {

// A mode-5 record calling `fn`.
WBASE_NOTIFY MakeFunctionNotify(WBASE_NOTIFY_FUNC fn, uint32_t msgId, uint64_t user);
// A mode-6 record posting to System V queue `queueId` with message type `msgType`.
WBASE_NOTIFY MakeQueueNotify(int32_t queueId, int32_t msgType, uint32_t msgId, uint64_t user);

// Delivers (wParam, lParam) to the record's target. Mode 5 answers the function's result;
// mode 6 sends a 20-byte body (wParam u64, lParam i64, 4 zero bytes, host byte order) and
// answers 1 when the queue took it, 0 when it refused (full, gone, bad type). Any other mode
// delivers nothing and answers 0. Safe from any thread; it neither blocks nor locks.
int DeliverNotify(const WBASE_NOTIFY& notify, uint64_t wParam, int64_t lParam);

}  // namespace WBASELIB
