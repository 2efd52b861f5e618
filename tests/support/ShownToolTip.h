// The tool tip a person sees: Qt's tip label, a top-level window of its own.
#pragma once

#include <QApplication>
#include <QWidget>

namespace kvtest {

// The shown tool tip's window; null when none shows.
inline QWidget* shownToolTipWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace kvtest
