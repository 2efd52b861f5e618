// The base of the kit's two drag boxes (KvShaderDelegate and ShaderDelegate): a translucent
// top-level outline that follows the mouse while a window is dragged, so that the window
// itself moves only once, on release. Hidden until the drag moves.
#pragma once

#include <QColor>
#include <QWidget>

namespace kvuicommon {

class DragBoxWidget : public QWidget {
    Q_OBJECT

public:
    DragBoxWidget(QWidget* parent, int penWidth);

    // Draws `colour` outlines of `penWidth` over the whole of `widget`, from (0,0) to
    // (width-1, height-1).
    static void paintOutline(QWidget* widget, const QColor& colour, int penWidth);

signals:
    void moveEndSend(QPoint endPoint);

protected:
    // Takes the dragged window's geometry and the global mouse position at the press.
    void pressStep(const QRect& target, const QPoint& globalPos);
    // Shows the box and moves it by the mouse's travel since the last step.
    void moveStep(const QPoint& globalPos);
    // Emits where the window goes (the box's position moved by the last mouse difference)
    // and hides the box.
    void releaseStep(const QPoint& globalPos);

    void paintEvent(QPaintEvent* event) override;

    QColor colour_ = Qt::black;

private:
    int penWidth_;
    QPoint last_;
};

}  // namespace kvuicommon
