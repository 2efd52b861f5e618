/*
 * Carries frames from the viewer's worker thread to a child widget on the main thread. The worker
 * writes the newest frame and rectangle into Shared under its lock and queues at most one hand-off
 * per waiting change; present takes them out on the main thread and gives them to the widget,
 * which paints them. In the other direction the widget notes its size in Shared, where
 * getWindowSize reads it without touching the widget. Creation and removal of the widget are
 * posted too, so the posts have to run in the order they were made.
 */
#include "platform/qt/QtScreenViewSurface.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <functional>

#include "platform/MainThreadPost.h"

namespace platform {
namespace {

class ScreenViewWidget;

// What the worker and the main thread share; lives as long as the surface or a queued
// hand-off needs it.
struct Shared {
    std::mutex lock;
    bool sizeKnown = false;
    int viewWidth = 0, viewHeight = 0;
    ViewRect dst;
    QImage frame;                       // the newest frame, not yet shown
    bool queued = false;                // a hand-off is on its way
    // Becomes null by itself when the parent view deletes its child, so a later hand-off or
    // removal finds nothing to touch.
    QPointer<ScreenViewWidget> widget;  // main thread only
};

class ScreenViewWidget final : public QWidget {
public:
    ScreenViewWidget(QWidget* parent, std::shared_ptr<Shared> shared)
        : QWidget(parent), shared_(std::move(shared)) {
        // Qt no longer clears the background with this set, so paintEvent has to cover every pixel
        // itself; the black fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(parent->rect());
        parent->installEventFilter(this);
        noteSize();
    }

    // A null frame means that only the rectangle may have changed, and the last picture stays. The
    // scaled copy is dropped when the frame or the rectangle changes, and paintEvent makes it
    // anew.
    void setFrame(const QImage& frame, const ViewRect& dst) {
        if (!frame.isNull()) {
            frame_ = frame;
            scaled_ = QImage();
        }
        if (!(dst == dst_)) scaled_ = QImage();
        dst_ = dst;
        update();
    }

protected:
    // The view fills its parent, as the view of the sharer's screen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            noteSize();
        }
        // False lets the parent go on handling the event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (frame_.isNull()) return;
        const int w = dst_.right - dst_.left, h = dst_.bottom - dst_.top;
        if (w <= 0 || h <= 0) return;
        if (w == frame_.width() && h == frame_.height()) {
            painter.drawImage(QPoint(dst_.left, dst_.top), frame_);
            return;
        }
        // Scaled once and kept, so that repaints of an unchanged picture cost only the drawing. A
        // 1920 x 1080 frame in a rectangle 0, 0, 960, 540 is kept as a 960 x 540 image.
        if (scaled_.isNull()) scaled_ = frame_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint(dst_.left, dst_.top), scaled_);
    }

private:
    // Runs on the main thread; the lock keeps the worker from reading a new width with an old
    // height.
    void noteSize() {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->sizeKnown = true;
        shared_->viewWidth = width();
        shared_->viewHeight = height();
    }

    std::shared_ptr<Shared> shared_;
    QImage frame_, scaled_;
    ViewRect dst_;
};

// Shows the newest frame and rectangle; runs on the main thread.
void present(const std::shared_ptr<Shared>& shared) {
    QImage frame;
    ViewRect dst;
    {
        std::lock_guard<std::mutex> g(shared->lock);
        frame = std::move(shared->frame);
        // Left null, so that a hand-off caused by setDstRect alone repaints the picture already
        // shown.
        shared->frame = QImage();
        dst = shared->dst;
        // Cleared under the lock that took the frame: whatever the worker stores afterwards queues
        // a new hand-off and cannot be left unseen.
        shared->queued = false;
    }
    if (ScreenViewWidget* w = shared->widget.data()) w->setFrame(frame, dst);
}

class QtScreenViewSurface final : public ScreenViewSurface {
public:
    explicit QtScreenViewSurface(QWidget* parent) : shared_(std::make_shared<Shared>()) {
        // The parent may be deleted before the post runs; the pointer is then null and no widget
        // is made.
        QPointer<QWidget> target(parent);
        std::shared_ptr<Shared> shared = shared_;
        post([target, shared] {
            if (QWidget* p = target.data()) {
                auto* w = new ScreenViewWidget(p, shared);
                w->show();
                shared->widget = w;
                // Shows what the worker stored before the widget existed.
                present(shared);
            }
        });
    }

    // The post holds its own reference to Shared, as this object is gone by the time it runs. The
    // widget is deleted there because widgets belong to the main thread.
    ~QtScreenViewSurface() override {
        std::shared_ptr<Shared> shared = shared_;
        post([shared] {
            delete shared->widget.data();
            shared->widget.clear();
        });
    }

    void setDstRect(const ViewRect& rect) override {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->dst = rect;
        queueLocked();
    }
    // Not needed here: draw brings the size with each frame, and the painter clips to the widget.
    void setVideoFormat(int, int, int) override {}
    void setVideoRect(const ViewRect&) override {}

    bool getWindowSize(int* width, int* height) override {
        std::lock_guard<std::mutex> g(shared_->lock);
        if (!shared_->sizeKnown) return false;
        *width = shared_->viewWidth;
        *height = shared_->viewHeight;
        return true;
    }

    void draw(const uint8_t* frame, uint32_t length, int width, int height) override {
        // Multiplied in 64 bits so that large sizes do not wrap. A 1920 x 1080 frame needs at
        // least 8294400 bytes; a shorter one is ignored and the previous picture stays.
        if (!frame || width <= 0 || height <= 0 || uint64_t(length) < uint64_t(width) * uint64_t(height) * 4)
            return;
        // The main thread gets its own copy: the worker rewrites its frame at once.
        QImage copy(width, height, QImage::Format_RGB32);
        if (copy.isNull()) return;
        for (int row = 0; row < height; ++row)
            std::memcpy(copy.scanLine(row), frame + size_t(row) * size_t(width) * 4, size_t(width) * 4);
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->frame = std::move(copy);
        queueLocked();
    }

    // Main thread only.
    QWidget* widget() const { return shared_->widget.data(); }

private:
    static void post(std::function<void()> fn) {
        if (MainThreadPost* p = mainThreadPost()) p->post(std::move(fn));
    }
    // The caller holds the lock. The post must not run the function on the spot, since present
    // takes the same lock.
    void queueLocked() {
        if (shared_->queued) return;
        shared_->queued = true;
        std::shared_ptr<Shared> shared = shared_;
        post([shared] { present(shared); });
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<ScreenViewSurface> createQtScreenViewSurface(void* parentView) {
    if (!parentView) return nullptr;
    return std::make_unique<QtScreenViewSurface>(static_cast<QWidget*>(parentView));
}

QWidget* qtScreenViewWidget(ScreenViewSurface* surface) {
    auto* qt = dynamic_cast<QtScreenViewSurface*>(surface);
    return qt ? qt->widget() : nullptr;
}

}  // namespace platform
