// The dialog base of the client's windows: a QDialog that draws a 1-pixel black frame on its
// border lines over the background its style sheet gives it.
#pragma once

#include <QDialog>

class kvWidget : public QDialog {
public:
    explicit kvWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
