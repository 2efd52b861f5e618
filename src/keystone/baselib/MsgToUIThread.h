// The bridge from component threads to the main thread: a component posts an opaque pointer
// from any thread and its MsgHandler receives it later on the main thread, in posting order.
// The bridge never frees a message; the handler frees or recycles what it receives.
#pragma once

#include <memory>

// Receives messages on the main thread. Owners are not deleted through this interface.
class MsgHandler {
public:
    virtual void handleMsg(void* message) = 0;

protected:
    ~MsgHandler() = default;
};

class UIThreadMsgHandler;

// Created and destroyed by the handler's owner, before the handler goes away.
// sendMsgToMainThread may be called from any thread while the bridge exists.
class MsgToUIThread {
public:
    explicit MsgToUIThread(MsgHandler* handler);
    // Messages still queued reach no handler. Off the main thread it waits for a handleMsg
    // call in progress to return, so the handler is never used after this returns.
    ~MsgToUIThread();
    MsgToUIThread(const MsgToUIThread&) = delete;
    MsgToUIThread& operator=(const MsgToUIThread&) = delete;

    // Queues `message` for the handler on the main thread and returns at once; also from the
    // main thread the call happens on a later turn of its event loop.
    void sendMsgToMainThread(void* message);

private:
    std::shared_ptr<UIThreadMsgHandler> relay_;
};
