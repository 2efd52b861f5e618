// The steps shared by the kit's two drag boxes (KvShaderDelegate and ShaderDelegate): a
// translucent top-level outline that follows the mouse while a window is dragged, so that
// the window itself moves only once, on release. Private to the widget kit.
#pragma once

#include <QPoint>

class QColor;
class QRect;
class QWidget;

namespace kvuicommon {

class DragBox {
public:
    // Takes the dragged window's geometry and the global mouse position at the press.
    void press(QWidget* box, const QRect& target, const QPoint& globalPos);
    // Shows the box and moves it by the mouse's travel since the last step.
    void move(QWidget* box, const QPoint& globalPos);
    // Where the window goes: the box's position moved by the last mouse difference.
    QPoint endPoint(const QWidget* box, const QPoint& globalPos) const;

    // Draws the outline over the whole of `widget`, from (0,0) to (width-1, height-1).
    static void paintOutline(QWidget* widget, const QColor& colour, int penWidth);

private:
    QPoint last_;
};

}  // namespace kvuicommon
