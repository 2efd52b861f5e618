#include "support/CutTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QStyle>

#include <algorithm>

#include "support/ShownParts.h"

namespace kvtest {
namespace {

// Rounding of glyph advances and anti-aliased edges: a text this much wider than its room
// still shows whole.
constexpr int kSlackPx = 1;

bool elidedOnPurpose(const QString& text, const QWidget* widget) {
    return text.endsWith(QChar(0x2026)) && !widget->toolTip().isEmpty();
}

struct Cut {
    int needed = 0;
    int given = 0;
};

// The columns `span` takes must all show: a text pushed past a parent's edge is cut as well.
bool outside(int left, int width, const QRect& shown, Cut& cut) {
    if (left + kSlackPx >= shown.left() && left + width <= shown.right() + 1 + kSlackPx) return false;
    cut.needed = width;
    cut.given = std::max(0, std::min(left + width, shown.right() + 1) - std::max(left, shown.left()));
    return true;
}

// Nothing when the text fits its room and shows whole; `shown` is in the widget's coordinates.
bool textCut(const QWidget* widget, const TextRoom& text, const QRect& shown, Cut& cut) {
    if (elidedOnPurpose(text.text, widget)) return false;
    if (text.wordWrap) {
        const auto* label = static_cast<const QLabel*>(widget);
        cut.needed = label->heightForWidth(label->width());
        cut.given = label->height();
        return cut.needed > cut.given + kSlackPx;
    }
    cut.needed = text.widthOf(text.text);
    cut.given = text.givenPx;
    if (cut.needed > cut.given + kSlackPx) return true;
    const QRect place = QStyle::alignedRect(Qt::LeftToRight, text.alignment & Qt::AlignHorizontal_Mask,
                                            QSize(cut.needed, text.room.height()), text.room);
    if (outside(place.left(), place.width(), shown, cut)) return true;
    if (!qobject_cast<const QAbstractButton*>(widget)) return false;
    // The whole button lies on its window, frame and all: one cut by the window's edge reads
    // as broken. (Rows of a scrolled list may pass under its scroll bar.)
    const QWidget* window = widget->window();
    const QRect onWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return outside(onWindow.left(), onWindow.width(), window->rect(), cut);
}

}  // namespace

std::string cutTexts(QWidget* window, const char* name) {
    QStringList cuts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QRect shown = shownOnWindow(widget, window);
        if (shown.isEmpty()) continue;
        TextRoom text;
        if (!textRoom(widget, &text)) continue;
        Cut cut;
        if (textCut(widget, text, shown.translated(-widget->mapTo(window, QPoint(0, 0))), cut))
            cuts << QStringLiteral("%1 \"%2\" (needs %3, has %4)")
                        .arg(reportName(widget), text.text)
                        .arg(cut.needed)
                        .arg(cut.given);
    }
    return report(window, name, "texts cut", cuts);
}

}  // namespace kvtest
