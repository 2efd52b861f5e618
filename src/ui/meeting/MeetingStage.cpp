/*
 * Hands the window's parts the session's container, context and hooks, asking the manager anew on
 * every call instead of keeping copies.
 */
#include "ui/meeting/MeetingStage.h"

#include <QApplication>
#include <QThread>

#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/MeetingContext.h"

MeetingStage::MeetingStage(QWidget& window, MeetingSession* manager) : window(window), manager(manager) {}

void MeetingStage::assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "MeetingUI", "main thread only");
}

IConfDataContainer* MeetingStage::container() const {
    return manager ? manager->container() : nullptr;
}

// A null manager is tolerated by container() but not here, nor in hooks(), which comes through
// here.
MeetingContext& MeetingStage::context() const {
    return manager->context();
}

MeetingWindowHooks* MeetingStage::hooks() const {
    return context().hooks;
}
