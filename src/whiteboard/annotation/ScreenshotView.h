// The screen annotation's page view: a frameless full-screen tool window that paints a still
// picture of the screen, taken when it is shown, under the page's strokes, and reports the
// Escape key to its notification target. GUI thread only.
#pragma once

#include <QPixmap>

#include "keystone/baselib/WNotify.h"
#include "whiteboard/qt/QtWBView.h"

class ScreenshotView : public CQtWBView {
    Q_OBJECT

public:
    // Qt::Tool | Qt::FramelessWindowHint.
    static constexpr int kWindowFlags = 0x80b;
    // What the view reports for the Escape key.
    static constexpr uint32_t kEscapeKey = 0x1000000;

    explicit ScreenshotView(QWidget* parent = nullptr);
    ~ScreenshotView() override;

    // True: a new picture of the primary screen, then full screen; false: normal state,
    // hidden.
    void Show(int8_t show);
    bool IsShown() const { return m_shown; }
    // The cursor of the engine tool, and the view's window becomes the active one.
    void setDrawTool(int engineTool);
    // Copies the record; a mode-5 record with a function receives the Escape key.
    void SetNotify(const WBASE_NOTIFY& notify);

    // The picture of the last Show(true); null before.
    const QPixmap& Background() const { return m_background; }

    void OnDraw() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap m_background;
    bool m_shown = false;
    WBASE_NOTIFY m_notify{};
};
