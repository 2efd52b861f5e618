// The drag handle of the frameless windows. Dragging it does not move the window live: a
// translucent outline box follows the mouse, and the window ("move by" target, the handle's
// parent unless set otherwise) jumps to the box's place on release.
#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "uikit/DragBoxWidget.h"

class QAbstractButton;
class KvMovablePrivate;

// The outline box of a drag: a 2-pixel outline in the box colour (black at first). Its
// signal moveEndSend(QPoint) tells where the window goes.
class KvShaderDelegate : public kvuicommon::DragBoxWidget {
    Q_OBJECT

public:
    explicit KvShaderDelegate(QWidget* parent = nullptr);

    // The three steps of a drag, called by the handle with its mouse events; `rect` is the
    // target's geometry. mouseReleased emits moveEndSend and hides the box.
    void mousePressed(QMouseEvent* event, QRect rect);
    void mouseMoving(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

    void setBoxColor(const QColor& colour);
    QColor boxColor() const;
};

class KvMovable : public QWidget {
    Q_OBJECT

public:
    // The parent is the target; without one the handle has none and says so in the log.
    explicit KvMovable(QWidget* parent = nullptr);
    ~KvMovable() override;

    // Moves `target` from now on (null: no target).
    void setMoveBy(QWidget* target);
    void setMovable(bool movable);
    void setBoxColor(const QColor& colour);
    // Shows or hides the drag box at once.
    void setBoxEffect(bool on);
    // A press on `button` keeps the drag that follows from moving anything.
    void dontMove(QAbstractButton* button);
    // dontMove for every button that is a direct child of the handle's parent.
    void dontMoveButtons();

protected:
    // Draws the frame of the target before the target paints itself.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<KvMovablePrivate> d;
};
