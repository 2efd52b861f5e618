// What this library's window table made, in their own types, for the windows it makes: the
// application hands the services on through interfaces that do not know those types, and
// makes the About dialog after the main window. Main thread only.
#pragma once

#include <QPointer>

#include "ui/main/AboutUI.h"
#include "ui/main/DocImpl.h"
#include "ui/main/LoginImpl.h"

struct UiMainMade {
    QPointer<DocImpl> doc;
    QPointer<LoginImpl> login;
    QPointer<AboutUI> about;
};
