// A label that reports a left-button press at once, on the press, and repaints on hover so
// that the style sheet's hover rules apply.
#pragma once

#include <QLabel>

class CClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit CClickLabel(QWidget* parent = nullptr);

    void setAlignment(Qt::Alignment alignment);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
