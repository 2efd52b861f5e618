// The device camera's zoom window picker: a square rectangle over a 230 x 230 sample picture
// marks the part of the device camera's picture the device shows. The user drags it; the video
// page sizes it in zoom steps of 10 (side 23000 / (step + 100)). Its state lives in the Qt
// settings store (organisation "Korvani"), so it outlives the dialog: the meeting window
// resets it and a device joining the meeting reads it (getVideoParam) without a picker.
// Main thread only.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QWidget>

#include "app/windows/SettingsWindows.h"

// The zoom rectangle: the bright picture under it, framed in blue.
class T5ZoomPicLabel : public QLabel {
    Q_OBJECT

public:
    explicit T5ZoomPicLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class T5ZoomDemo : public QWidget {
    Q_OBJECT

public:
    explicit T5ZoomDemo(QWidget* parent = nullptr);
    ~T5ZoomDemo() override;

    // Sizes the rectangle for zoom `step` (0..100) and centres it.
    void setCurZoom(int step);
    // Puts the rectangle where the store says (the whole picker when it holds nothing usable).
    void initData();
    int getCurZoom() const;
    // Stores the rectangle, the step and the resolution ("," written as "*").
    void saveData(int step, const QString& resolution);
    QString getCurResolution() const;
    // The rectangle's corner in 1/10000 of the picker side.
    int getCurRelativePosX() const;
    int getCurRelativePosY() const;
    // 100 x picker side / rectangle side, rounded down to a multiple of 10.
    int getZoom() const;

    // Back to the whole picture, step 0 and "1280*720".
    static void reSetZoom();
    // What a device joining the meeting is sent: corner, scaling and resolution.
    static void getVideoParam(int* x, int* y, int* zoom, QString* resolution);

    T5ZoomPicLabel* picLabel() const { return m_pic; }

signals:
    // The rectangle was dragged to a new place.
    void moved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    T5ZoomPicLabel* m_pic;
    QPoint m_startPoint;
    bool m_pressed = false;
};

// The stored zoom state for the shell's window table.
class T5ZoomState : public IT5ZoomDemo {
public:
    void reSetZoom() override { T5ZoomDemo::reSetZoom(); }
};
