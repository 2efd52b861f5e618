/*
 * Writes a warning for a missing part and remembers its text in a function-local set, so repeated
 * clicks do not flood the log.
 */
#include "ui/panels/whiteboard/WBPanelAccess.h"

#include <QDebug>
#include <QSet>
#include <QString>

namespace panels {
namespace wb {

void logMissingOnce(const char* what) {
    static QSet<QString> logged;
    const QString key = QString::fromUtf8(what);
    if (logged.contains(key)) return;
    logged.insert(key);
    qWarning() << "whiteboard panels: no" << key << "- the action is dropped";
}

}  // namespace wb
}  // namespace panels
