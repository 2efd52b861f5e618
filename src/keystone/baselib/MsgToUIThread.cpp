#include "keystone/baselib/MsgToUIThread.h"

#include <mutex>

#include "platform/MainThreadPost.h"

// The relay that queued calls hold on to: it outlives the bridge until the last queued call
// has run, and then finds no handler.
class UIThreadMsgHandler : public std::enable_shared_from_this<UIThreadMsgHandler> {
public:
    void setMsgHandler(MsgHandler* handler) {
        std::lock_guard<std::recursive_mutex> g(lock_);
        pMsgHandler = handler;
    }

    void sendMsgToMainThread(void* message) {
        platform::MainThreadPost* post = platform::mainThreadPost();
        // Without a hand-off (start-up installs one) the message cannot be delivered.
        if (!post) return;
        std::shared_ptr<UIThreadMsgHandler> self = shared_from_this();
        post->post([self, message] { self->handleMsg(message); });
    }

    // Runs on the main thread. The lock is recursive so that a handler may destroy its own
    // bridge; a bridge destroyed on another thread waits for the call to end.
    void handleMsg(void* message) {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (pMsgHandler) pMsgHandler->handleMsg(message);
    }

private:
    std::recursive_mutex lock_;
    MsgHandler* pMsgHandler = nullptr;
};

MsgToUIThread::MsgToUIThread(MsgHandler* handler) : relay_(std::make_shared<UIThreadMsgHandler>()) {
    relay_->setMsgHandler(handler);
}

MsgToUIThread::~MsgToUIThread() {
    relay_->setMsgHandler(nullptr);
    relay_.reset();
}

void MsgToUIThread::sendMsgToMainThread(void* message) {
    relay_->sendMsgToMainThread(message);
}
