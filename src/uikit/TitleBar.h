// A plain draggable strip for dialogs and the side-panel container: no buttons or labels of
// its own, painted through the style (so style-sheet backgrounds apply), and moved by an
// outline box like KvMovable. It moves moveBy(): the container widget when one is set, else
// the parent.
#pragma once

#include <QWidget>

#include "uikit/DragBoxWidget.h"

class QAbstractButton;

// The strip's drag box: an 8-pixel black outline whose colour cannot be changed. Its signal
// moveEndSend(QPoint) tells where the window goes.
class ShaderDelegate : public kvuicommon::DragBoxWidget {
    Q_OBJECT

public:
    explicit ShaderDelegate(QWidget* parent = nullptr);

    void GetMousePress(QMouseEvent* event, QRect rect);
    void GetMouseMove(QMouseEvent* event);
    // Emits moveEndSend and hides the box.
    void GetMouseRealse(QMouseEvent* event);
};

class TitleBar : public QWidget {
    Q_OBJECT

public:
    // Kinds of child widgets that giveUp excludes from dragging; only buttons have an effect.
    enum UnMoveWidgetKind { Button = 0x2 };
    Q_DECLARE_FLAGS(UnMoveWidget, UnMoveWidgetKind)

    explicit TitleBar(QWidget* parent = nullptr);
    ~TitleBar() override;

    // The widget to move instead of the parent.
    void setContainerWidget(QWidget* widget);
    virtual QWidget* moveBy();

    void setMovable(bool movable);
    bool movable() const;

    // giveUpWidget for every direct child of `parent` (of the strip itself when null).
    void giveUp(UnMoveWidget flags, QObject* parent = nullptr);
    // With Button in `flags`, a press on `widget` (when it is a button) keeps the drag that
    // follows from moving anything.
    void giveUpWidget(QObject* widget, UnMoveWidget flags);

signals:
    void doubleClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void moveEndRecv(QPoint endPoint);

private:
    bool buttonPressed_ = false;
    bool movable_ = true;
    QWidget* container_ = nullptr;
    ShaderDelegate* box_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TitleBar::UnMoveWidget)
