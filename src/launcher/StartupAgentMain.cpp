// The login-item launcher StartupAgent: one run, then it ends.
#include <QCoreApplication>

#include "launcher/AppDelegate.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return 0;
}
