// Brings a widget's window to the front and makes the client the active application, also
// while another application is active. Made on the stack where it is used; main thread only.
#pragma once

class QWidget;

class Focuser {
public:
    // `widget` is borrowed.
    explicit Focuser(QWidget* widget) : widget_(widget) {}

    // Shows the widget, then focus().
    void show();
    // Activates the application, then activates and raises the widget's window; a hidden
    // widget stays hidden.
    void focus();

private:
    QWidget* widget_;
};
