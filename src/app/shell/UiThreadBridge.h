// The hand-off of framework messages to the main thread, given to the data container as its
// main-thread callback. Components call it on their own threads; it reads nothing there: the
// handler and the node travel, in posting order, to a relay on the main thread, which passes
// them to the current meeting window (IMeetingUI::postMsgToUIThread) or drops them when no
// meeting window exists (or no hand-off is installed). A dropped node goes back to a handler
// that is also a MsgDropHandler, which frees it into its pool.
#pragma once

#include <cstdint>

class MsgHandler;
struct CMsgMpNode;

// Any thread.
void birdgeMsgToUiThread(MsgHandler* handler, CMsgMpNode* node);

// Messages dropped so far because no meeting window was there to take them. Any thread.
uint64_t droppedUiThreadMessages();
