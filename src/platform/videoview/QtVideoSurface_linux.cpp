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
        MainThreadPost* post = mainThreadPost();
        QPointer<VideoSurfaceWidget> target = widget_;
        if (!post || target.isNull()) return false;
        // The queued picture owns its copy: the decode thread reuses its buffer at once.
        QImage picture = freeImage(width, height);
        if (picture.isNull()) return false;
        for (int row = 0; row < height; ++row)
            std::memcpy(picture.scanLine(row), bgra + size_t(row) * size_t(width) * 4, size_t(width) * 4);
        keep(picture);
        return post->post([target, picture]() {
            if (VideoSurfaceWidget* w = target.data()) w->setPicture(picture);
        });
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

    // An image no queued draw or widget holds any more, so its pages are reused instead of
    // being mapped afresh for every picture; a new one when all are still in use.
    // The image is taken out of the ring while it is written, so that writing does not copy it.
    QImage freeImage(int width, int height) {
        for (QImage& image : spare_) {
            if (image.width() == width && image.height() == height && image.isDetached()) return std::move(image);
        }
        return QImage(width, height, QImage::Format_ARGB32);
    }
    void keep(const QImage& image) {
        for (QImage& slot : spare_)
            if (slot.isNull()) {
                slot = image;
                return;
            }
        spare_[next_++ % spare_.size()] = image;
    }

    QPointer<VideoSurfaceWidget> widget_;
    std::array<QImage, 4> spare_;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<VideoSurface> createQtVideoSurface(void* view) { return std::make_unique<QtVideoSurface>(view); }

QWidget* qtVideoSurfaceWidget(VideoSurface* surface) {
    auto* qt = dynamic_cast<QtVideoSurface*>(surface);
    return qt ? qt->widget() : nullptr;
}

}  // namespace platform
