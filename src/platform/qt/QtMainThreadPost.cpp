#include "platform/qt/QtMainThreadPost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace platform {

class QtMainThreadPost::Relay final : public QObject {
public:
    explicit Relay(std::mutex& lock) : lock_(lock) {}

    bool event(QEvent* e) override {
        { std::lock_guard<std::mutex> g(lock_); }
        return QObject::event(e);
    }

private:
    std::mutex& lock_;
};

QtMainThreadPost::QtMainThreadPost() : relay_(new Relay(lock_)) {
    if (QCoreApplication* app = QCoreApplication::instance()) relay_->moveToThread(app->thread());
}

QtMainThreadPost::~QtMainThreadPost() = default;

bool QtMainThreadPost::post(std::function<void()> fn) {
    if (!fn) return false;
    std::lock_guard<std::mutex> g(lock_);
    // Queued even from the main thread: the call always waits for a later turn of the loop.
    return QMetaObject::invokeMethod(relay_.get(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace platform
