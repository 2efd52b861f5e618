#include "platform/qt/QtMainThreadPost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace platform {

QtMainThreadPost::QtMainThreadPost() : relay_(new QObject) {
    if (QCoreApplication* app = QCoreApplication::instance()) relay_->moveToThread(app->thread());
}

QtMainThreadPost::~QtMainThreadPost() = default;

bool QtMainThreadPost::post(std::function<void()> fn) {
    if (!fn) return false;
    // Queued even from the main thread: the call always waits for a later turn of the loop.
    return QMetaObject::invokeMethod(relay_.get(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace platform
