// The node that carries a session or transfer notification from a component's worker thread
// to the main thread, with its MsgHandler, through the application's hand-off. Each producer
// fills the fields it needs and takes its nodes from a pool of its own.
#pragma once

#include <cstdint>

struct CMsgMpNode {
    uint32_t msgId;
    uint64_t wParam;
    int64_t lParam;
    uint32_t extra;
    uint64_t user;
};
