// The queue of a transfer: session-manager threads, its channels, its file-task thread and
// its callers append message nodes; its worker thread takes them and hands them to the main
// thread. Nodes come from the transfer's own pool (refilled ten at a time), so no thread
// allocates per event.
#pragma once

#include <cstdint>

#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WMsgQueue.h"

using FileMsgAllocator = WBASELIB::WElementAllocator<CMsgMpNode>;
using FileMsgQueue = WBASELIB::WMsgQueue<CMsgMpNode>;

// Nodes a transfer's queue holds before it drops messages, and the pool's refill.
constexpr uint32_t kFileMsgQueueCapacity = 1000;
constexpr uint32_t kFileMsgNodeBatch = 10;

// Messages of the queue (CMsgMpNode::msgId), handled on the main thread.
enum : uint32_t {
    FILEMP_MSG_SESSION = 200,  // wParam: the session's event code; lParam: the session id
    FILEMP_MSG_CHANNEL = 201,  // wParam: 1 channel failed, 3 channel finished; lParam: file id
    FILEMP_MSG_FOCUS = 202,    // wParam: the sub-file to prefer
    FILEMP_MSG_TASK = 203,     // wParam: 0 task done, 1 task failed; lParam: the sub-file index
    FILEMP_MSG_RETRY = 204,    // wParam: the sub-file asked for again after "not ready"
};

// Appends (msg, first, second, user) from any thread; false when the message is dropped: no
// node could be had, or the queue is closing or full.
inline bool PostFileMsg(FileMsgAllocator* allocator, FileMsgQueue* queue, uint32_t msg, uint64_t first,
                        int64_t second, uint64_t user) {
    if (!allocator || !queue) return false;
    CMsgMpNode* node = allocator->Alloc();
    if (!node) return false;
    node->msgId = msg;
    node->wParam = first;
    node->lParam = second;
    node->extra = 0;
    node->user = user;
    if (queue->PushMsg(node)) return true;
    allocator->Free(node);
    return false;
}
