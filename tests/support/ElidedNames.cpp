#include "support/ElidedNames.h"

#include <QStringList>
#include <QWidget>

#include "support/ShownParts.h"

namespace kvtest {
namespace {

// More of the text that had to go than this fits beside the rest: rounding and a program's
// own small margin never make two characters.
constexpr int kMissedCharacters = 2;

// True when the text shows less of `whole` than its room holds.
bool roomToSpare(const TextRoom& text, const QString& whole, const QString& head, const QString& tail) {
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
        if (whole.isEmpty() || !roomToSpare(text, whole, head, tail)) continue;
        found << QStringLiteral("%1 \"%2\" of \"%3\" (takes %4, has %5)")
                     .arg(reportName(widget), text.text, whole)
                     .arg(text.widthOf(text.text))
                     .arg(text.givenPx);
    }
    return report(window, name, "elided with room to spare", found);
}

}  // namespace kvtest
