/*
 * Gathers the top-level window and its visible descendant windows, then reports those whose title
 * exactly matches a form default.
 */
#include "support/DefaultTitles.h"

#include <QStringList>
#include <QWidget>

#include "support/ShownParts.h"

namespace kvtest {
namespace {

bool formDefault(const QString& title) {
    // The comparison is whole and case-sensitive: "Dialog" matches, "Dialog 2" does not.
    for (const char* form : {"Form", "Dialog", "MainWindow"})
        if (title == QLatin1String(form)) return true;
    return false;
}

}  // namespace

std::string defaultTitles(QWidget* window, const char* name) {
    // Added separately because findChildren only searches downwards; its visibility is not
    // checked.
    QList<QWidget*> windows{window->window()};
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible()) windows << child;
    QStringList found;
    for (QWidget* w : windows)
        if (formDefault(w->windowTitle()))
            found << QStringLiteral("%1 \"%2\"").arg(reportName(w), w->windowTitle());
    return report(window, name, "default window titles", found);
}

}  // namespace kvtest
