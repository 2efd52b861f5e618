#include "app/shell/AppServices.h"

#include <QCoreApplication>

AppServices* AppServices::running() {
    // The program's application object is the one Qt holds; a test's plain one is not this.
    return dynamic_cast<AppServices*>(QCoreApplication::instance());
}

IConfDataContainer* AppServices::runningContainer() {
    AppServices* app = running();
    return app ? app->getContainer() : nullptr;
}
