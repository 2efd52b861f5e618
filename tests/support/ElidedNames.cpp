#include "support/ElidedNames.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>

#include "support/ShownParts.h"

namespace kvtest {
namespace {

// More of the text that had to go than this fits beside the rest: rounding, a layout's spacing
// and a program's own small margin never make three characters.
constexpr int kMissedCharacters = 3;

// The free width right of `widget` in its parent, on the band of rows it takes: up to the
// next sibling that shows there, or the parent's contents edge. Room its row leaves it.
int freeBeside(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    if (!parent) return 0;
    const QRect own = widget->geometry();
    int limit = parent->contentsRect().right() + 1;
    for (const QWidget* sibling : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sibling == widget || sibling->isWindow() || !sibling->isVisibleTo(parent)) continue;
        const QRect other = sibling->geometry();
        if (other.bottom() < own.top() || other.top() > own.bottom()) continue;
        if (other.right() <= own.right()) continue;
        limit = std::min(limit, std::max(other.left(), own.right() + 1));
    }
    return std::max(0, limit - own.right() - 1);
}

// True when the text shows less of `whole` than its room, and the room its row leaves it beside,
// hold.
bool roomToSpare(TextRoom text, const QWidget* widget, const QString& whole, const QString& head,
                 const QString& tail) {
    text.givenPx += freeBeside(widget);
    if (text.widthOf(whole) <= text.givenPx) return true;
    const int hidden = whole.size() - head.size() - tail.size();
    if (hidden <= kMissedCharacters) return false;
    const QString dots = text.text.mid(head.size(), text.text.size() - head.size() - tail.size());
    const QString more = whole.left(head.size() + kMissedCharacters);
    return text.widthOf(more + dots + tail) <= text.givenPx;
}

}  // namespace

std::string elidedWithRoom(QWidget* window, const char* name) {
    QStringList found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (shownOnWindow(widget, window).isEmpty()) continue;
        TextRoom text;
        if (!textRoom(widget, &text) || text.wordWrap) continue;
        QString head, tail;
        const QString whole = elidedWhole(text.text, widget, &head, &tail);
        if (whole.isEmpty() || !roomToSpare(text, widget, whole, head, tail)) continue;
        found << QStringLiteral("%1 \"%2\" of \"%3\" (takes %4, has %5)")
                     .arg(reportName(widget), text.text, whole)
                     .arg(text.widthOf(text.text))
                     .arg(text.givenPx + freeBeside(widget));
    }
    return report(window, name, "elided with room to spare", found);
}

}  // namespace kvtest
