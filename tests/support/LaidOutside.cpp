#include "support/LaidOutside.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "support/ShownParts.h"

namespace kvtest {
namespace {

// Rounding of a layout's shares and the one-pixel frame lines that sit on a window's edge.
constexpr int kSlackPx = 1;

QString namedRules(const QString& sheet, const QWidget* widget) {
    if (widget->objectName().isEmpty()) return QString();
    const QString name = QLatin1Char('#') + widget->objectName();
    QString found;
    for (const QString& rule : sheet.split(QLatin1Char('}'))) {
        const int open = rule.indexOf(QLatin1Char('{'));
        if (open < 0) continue;
        for (const QString& selector : rule.left(open).split(QLatin1Char(',')))
            if (selector.trimmed().endsWith(name)) {
                found += rule.mid(open + 1) + QLatin1Char(';');
                break;
            }
    }
    return found;
}

bool hasVisibleChildren(const QWidget* widget, const QWidget* window) {
    for (const QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisibleTo(window)) return true;
    return false;
}

// Inside a scroll area's viewport, below `window`: such content is meant to pass its edges.
bool scrolls(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w) return true;
    }
    return false;
}

// The part of `widget`'s parents (and the window) that can show it, in the window's coordinates.
QRect parentsShow(const QWidget* widget, const QWidget* window) {
    QRect area = window->rect();
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        area &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return area;
}

bool beyond(const QRect& inner, const QRect& outer) {
    return !outer.adjusted(-kSlackPx, -kSlackPx, kSlackPx, kSlackPx).contains(inner);
}

// The outermost widget from `leaf` up to `window` that lies outside its own parent.
const QWidget* outermostOutside(const QWidget* leaf, const QWidget* window) {
    const QWidget* found = leaf;
    for (const QWidget* w = leaf; w && w != window; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (parent && beyond(w->geometry(), parent->rect())) found = w;
    }
    return found;
}

QString describe(const QWidget* widget) {
    const QRect r = widget->geometry();
    const QWidget* parent = widget->parentWidget();
    return QStringLiteral("%1 (%2,%3 %4x%5 in %6x%7)")
        .arg(reportName(widget))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(parent ? parent->width() : 0)
        .arg(parent ? parent->height() : 0);
}

// The declarations that style `widget` by name: its own sheet's bare declarations, and the
// rules of its own and the application's sheet whose selector ends in its object name.
QString namedDeclarations(const QWidget* widget) {
    const QString own = widget->styleSheet();
    if (!own.contains(QLatin1Char('{')))
        return own + QLatin1Char(';') + namedRules(qApp->styleSheet(), widget);
    return namedRules(own, widget) + QLatin1Char(';') + namedRules(qApp->styleSheet(), widget);
}

// A picture a style sheet repeats or places under `widget` that its edges cut: a copy of it
// shown in part reads as a tile or a row that does not fit.
QString cutPicture(const QWidget* widget) {
    const QString rules = namedDeclarations(widget);
    static const QRegularExpression image(
        QStringLiteral("background(?:-image)?\\s*:[^;]*url\\(\\s*[\"']?([^\"')]+)"));
    static const QRegularExpression repeat(QStringLiteral("background-repeat\\s*:\\s*([a-z-]+)"));
    const QRegularExpressionMatch found = image.match(rules);
    if (!found.hasMatch()) return QString();
    const QPixmap picture(found.captured(1).trimmed());
    if (picture.isNull()) return QString();
    const QRegularExpressionMatch how = repeat.match(rules);
    const QString mode = how.hasMatch() ? how.captured(1) : QStringLiteral("repeat");
    const QSize p = picture.size(), w = widget->size();
    const bool acrossX = mode == QLatin1String("repeat") || mode == QLatin1String("repeat-x");
    const bool acrossY = mode == QLatin1String("repeat") || mode == QLatin1String("repeat-y");
    const bool cutX = acrossX ? w.width() % p.width() != 0 : p.width() > w.width();
    const bool cutY = acrossY ? w.height() % p.height() != 0 : p.height() > w.height();
    if (!cutX && !cutY) return QString();
    return QStringLiteral("%1 (picture %2x%3, %4, over %5x%6)")
        .arg(reportName(widget))
        .arg(p.width())
        .arg(p.height())
        .arg(mode)
        .arg(w.width())
        .arg(w.height());
}

}  // namespace

std::string laidOutside(QWidget* window, const char* name) {
    QStringList found;
    QSet<const QWidget*> named;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window->window() || !widget->isVisibleTo(window)) continue;
        if (!shownOnWindow(widget, window).isEmpty()) {
            const QString picture = cutPicture(widget);
            if (!picture.isEmpty()) found << picture;
        }
        if (widget->size().isEmpty() || hasVisibleChildren(widget, window) || scrolls(widget, window))
            continue;
        const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!beyond(whole, parentsShow(widget, window))) continue;
        const QWidget* outside = outermostOutside(widget, window);
        if (named.contains(outside)) continue;
        named.insert(outside);
        found << describe(outside) +
                     (outside == widget ? QString() : QStringLiteral(" cutting %1").arg(reportName(widget)));
    }
    return report(window, name, "laid out outside", found);
}

}  // namespace kvtest
