// A meeting window for the hand-off's tests: it queues each message to itself, as the real
// one does; what is still queued when it goes is counted as lost with it.
#pragma once

#include <QMetaObject>
#include <QWidget>

#include "app/windows/MeetingWindows.h"
#include "keystone/baselib/MsgToUIThread.h"

namespace kvtest {

class TestMeetingWindow : public QWidget, public IMeetingUI {
public:
    explicit TestMeetingWindow(int* lost = nullptr) : lost_(lost) {}
    ~TestMeetingWindow() override {
        if (lost_) *lost_ += pending_;
    }
    QWidget* widget() override { return this; }
    void setLoadType(LoadType) override {}
    void fakeShow() override {}
    void loadingForbidClick() override {}
    void stopLoading() override {}
    void onClickOnDock() override {}
    void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) override {
        ++pending_;
        QMetaObject::invokeMethod(
            this,
            [this, handler, node] {
                --pending_;
                handler->handleMsg(node);
            },
            Qt::QueuedConnection);
    }

private:
    int* lost_;
    int pending_ = 0;
};

}  // namespace kvtest
