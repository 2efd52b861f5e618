// The values the message boxes of the client are queued and answered with.
#pragma once

#include <cstdint>

namespace KV {
// The picture of a box, applied as the `state` of its picture label.
enum KVMsgboxType : int32_t { QUESTION = 0, INFOMATIO = 1, RIGHT = 2, WORONG = 3 };
}  // namespace KV

// The priority of a queued box: the smallest value is shown first. In use: 1 no network at
// start-up, 2 the account signed in elsewhere, 4 outcomes of the meeting flow and of signing
// in, 5 results and confirmations of ordinary operations.
using EN_MESSAGEBOX_LEVEL = int32_t;

// The user's answer: 0 the first button (OK), 1 the second (Cancel) or any other way of
// closing the box.
using MessageBoxReply = int32_t;
