#include "platform/videoview/QtVideoSurface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/MainThreadPost.h"

namespace platform {
namespace {

class VideoSurfaceWidget final : public QWidget {
public:
    explicit VideoSurfaceWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }

    void setPicture(QImage picture) {
        picture_ = std::move(picture);
        update();
    }

protected:
    // The surface follows its parent's size, as a view that fills it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (picture_.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), picture_);
    }

private:
    QImage picture_;
};

class QtVideoSurface final : public VideoSurface {
public:
    explicit QtVideoSurface(void* view) { setParent(view); }

    ~QtVideoSurface() override { dropWidget(); }

    void setParent(void* view) override {
        QWidget* parent = static_cast<QWidget*>(view);
        if (widget_ && widget_->parentWidget() == parent) return;
        dropWidget();
        if (parent) {
            auto* w = new VideoSurfaceWidget(parent);
            w->show();
            widget_ = w;
        }
    }

    bool draw(const uint8_t* bgra, uint32_t size, int width, int height) override {
        if (!bgra || width <= 0 || height <= 0 || uint64_t(size) < uint64_t(width) * uint64_t(height) * 4)
            return false;
        if (!mainThreadPost() || widget_.isNull()) return false;
        // The queued picture owns its copy: the decode thread reuses its buffer at once.
        QImage picture = freeImage(width, height);
        if (picture.isNull()) return false;
        for (int row = 0; row < height; ++row)
            std::memcpy(picture.scanLine(row), bgra + size_t(row) * size_t(width) * 4, size_t(width) * 4);
        return deliver(std::move(picture));
    }

    bool canShow() override { return !widget_.isNull(); }

    uint8_t* beginPicture(int width, int height, int& stride) override {
        if (width <= 0 || height <= 0 || !mainThreadPost() || widget_.isNull()) return nullptr;
        staged_ = freeImage(width, height);
        if (staged_.isNull()) return nullptr;
        stride = int(staged_.bytesPerLine());
        return staged_.bits();
    }

    bool presentPicture() override {
        if (staged_.isNull()) return false;
        return deliver(std::move(staged_));
    }

    bool parentSize(int& width, int& height) override {
        if (widget_.isNull() || !widget_->parentWidget()) return false;
        width = widget_->parentWidget()->width();
        height = widget_->parentWidget()->height();
        return true;
    }

    QWidget* widget() const { return widget_.data(); }

private:
    void dropWidget() {
        if (VideoSurfaceWidget* w = widget_.data()) {
            // Widgets are deleted on the thread that owns them.
            if (QThread::currentThread() == w->thread())
                delete w;
            else
                w->deleteLater();
        }
        widget_.clear();
    }

    // Hands a picture to the widget. While one hand-off is queued, later pictures only replace
    // the one it will take: a slow main thread shows fewer pictures, never older ones, and is
    // woken once for them.
    bool deliver(QImage picture) {
        MainThreadPost* post = mainThreadPost();
        QPointer<VideoSurfaceWidget> target = widget_;
        if (!post || target.isNull()) return false;
        keep(picture);
        {
            std::lock_guard<std::mutex> guard(slot_->lock);
            slot_->latest = std::move(picture);
            if (slot_->posted) return true;
            slot_->posted = true;
        }
        std::shared_ptr<Slot> slot = slot_;
        const bool posted = post->post([slot, target]() {
            QImage latest;
            {
                std::lock_guard<std::mutex> guard(slot->lock);
                latest = std::move(slot->latest);
                slot->latest = QImage();
                slot->posted = false;
            }
            if (VideoSurfaceWidget* w = target.data()) w->setPicture(std::move(latest));
        });
        if (!posted) {
            std::lock_guard<std::mutex> guard(slot_->lock);
            slot_->posted = false;
            slot_->latest = QImage();
        }
        return posted;
    }

    // An image no queued draw or widget holds any more, so its pages are reused instead of
    // being mapped afresh for every picture; a new one when all are still in use.
    // The image is taken out of the ring while it is written, so that writing does not copy it.
    QImage freeImage(int width, int height) {
        for (QImage& image : spare_) {
            if (image.width() == width && image.height() == height && image.isDetached()) return std::move(image);
        }
        return QImage(width, height, QImage::Format_RGB32);
    }
    void keep(const QImage& image) {
        for (QImage& slot : spare_)
            if (slot.isNull()) {
                slot = image;
                return;
            }
        spare_[next_++ % spare_.size()] = image;
    }

    // The picture waiting for the main thread, shared with the queued hand-off.
    struct Slot {
        std::mutex lock;
        QImage latest;
        bool posted = false;
    };

    QPointer<VideoSurfaceWidget> widget_;
    std::array<QImage, 4> spare_;
    size_t next_ = 0;
    QImage staged_;
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

}  // namespace

std::unique_ptr<VideoSurface> createQtVideoSurface(void* view) { return std::make_unique<QtVideoSurface>(view); }

QWidget* qtVideoSurfaceWidget(VideoSurface* surface) {
    auto* qt = dynamic_cast<QtVideoSurface*>(surface);
    return qt ? qt->widget() : nullptr;
}

}  // namespace platform
