// Where the notifications that reach the meeting window go: the framework messages handed to the
// main thread (the only part of the window called off the main thread), and the meeting
// manager's conference notifications, each passed to the part of the window it concerns or,
// where it concerns several, taken apart here. Owned by the window's private part.
#pragma once

#include <deque>
#include <mutex>
#include <utility>

#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "ui/meeting/MeetingTypes.h"

class MeetingUI;
class MeetingUIPrivate;
struct RoomWndState;

class MeetingNotifyRouter {
public:
    MeetingNotifyRouter(MeetingUI& window, MeetingUIPrivate& d);

    // Any thread: keeps the hand-off and emits signal_toUIThread, delivered queued.
    void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node);
    // Main thread: the hand-off reaches its handler.
    void slot_toUIThread(MsgHandler* target, CMsgMpNode* node);
    // Gives every hand-off still queued back to its handler (the window is going).
    void dropPending();

    // Conference notifications (main thread).
    void OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState);
    void OnUserDataState(DWORD dwStateUserID, BYTE bDataState);
    void OnWndState(RoomWndState& state);
    void OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState);
    void OnUserKicked(DWORD dwKickUserID);
    void OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState);
    void OnUserVideoState(DWORD dwStateUserID, BYTE bState);

private:
    MeetingUI& window;
    MeetingUIPrivate& d;
    // Hand-offs emitted and not yet delivered, in emission order: those the window's end
    // leaves go back to their handlers' pools instead of being lost with the queued events.
    std::mutex pendingLock;
    std::deque<std::pair<MsgHandler*, CMsgMpNode*>> pending;
};
