// Quits while two toasts are still on screen and one waits: the toast windows must go with
// the application object, not after it. Exit status 0 means the process ended cleanly.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "uikit/KVToast.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    KVToast::instance()->showInScreen(QStringLiteral("on screen"), 60000);
    KVToast::instance()->showInWidget(&window, QStringLiteral("over the window"), 60000);
    KVToast::instance()->showInWidget(&window, QStringLiteral("waiting"), 60000);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
