// The screen rectangle picker: a translucent, frameless, always-on-top window over the whole
// screen that shows a rectangle with nine handles (four corners, four edge centres, and the
// outline itself for moving). Drags keep the rectangle at least 96 x 96 pixels, a release
// pulls it back onto the screen, and the owner is told the rectangle after every release.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "interfaces/VideoRect.h"  // tagRECT, shared with the video renders

class KVMatchWindowPrivate;

class KVMatchWindow : public QWidget {
    Q_OBJECT

public:
    // Covers the primary screen; the rectangle starts as the whole screen.
    explicit KVMatchWindow(QWidget* parent = nullptr);
    // Covers `screen` (in global coordinates) instead of the primary screen.
    KVMatchWindow(const QRect& screen, QWidget* parent);
    ~KVMatchWindow() override;

    void setRange(QPoint topLeft, QPoint bottomRight);
    void getRect(tagRECT& rect);
    // Called with the rectangle after every release; replaces the previous one.
    void setChangeFunc(std::function<void(tagRECT&)> fn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<KVMatchWindowPrivate> d;
};
