// The Qt widget of one page view: it passes the left button to the engine (positions rounded
// with qRound) and paints double-buffered: the page draws into the view's off-screen image,
// which is then copied onto the widget. The image lives while the view is shown. The screen annotation's view
// derives from it. GUI thread only.
#pragma once

#include <QWidget>

#include "whiteboard/engine/KVAbsView.h"

class CQtWBView : public QWidget, public CKVAbsView {
    Q_OBJECT

public:
    explicit CQtWBView(QWidget* parent = nullptr);
    ~CQtWBView() override;

    // The engine's operation, then the widget's geometry (0, 0, w, h).
    void SetWidthHeight(int w, int h) override;
    int GetViewHeight() override;
    int GetViewWidth() override;
    int GetViewX() override;
    int GetViewY() override;
    // Only from paintEvent: it paints on the widget.
    void OnDraw() override;
    // Schedules a repaint.
    void InValidate() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Frees the off-screen image: a hidden page costs no pixels.
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_buttonPressed = false;
};
