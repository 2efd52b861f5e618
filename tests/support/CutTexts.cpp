#include "support/CutTexts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace kvtest {
namespace {

// Rounding of glyph advances and anti-aliased edges: a text this much wider than its room
// still shows whole.
constexpr int kSlackPx = 1;
// A style's room between a button's icon and its text.
constexpr int kIconGapPx = 4;

// The part of `widget` that shows on `window`, in the widget's own coordinates: its rectangle
// cut by every widget between them. Empty when none of it shows.
QRect shownPart(const QWidget* widget, const QWidget* window) {
    if (widget->window() != window->window() || !widget->isVisibleTo(window)) return QRect();
    const QPoint origin = widget->mapTo(window, QPoint(0, 0));
    QRect shown(origin, widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return (shown & window->rect()).translated(-origin);
}

bool elidedOnPurpose(const QString& text, const QWidget* widget) {
    return text.endsWith(QChar(0x2026)) && !widget->toolTip().isEmpty();
}

// What the label shows as one string: rich text as its plain words.
QString shownText(const QLabel* label) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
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

// Nothing when the label's text fits.
bool labelCut(const QLabel* label, const QRect& shown, Cut& cut) {
    if (!label->pixmap(Qt::ReturnByValue).isNull() || label->movie() ||
        !label->picture(Qt::ReturnByValue).isNull())
        return false;
    const QString text = shownText(label);
    if (text.trimmed().isEmpty() || elidedOnPurpose(text, label)) return false;
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (label->wordWrap()) {
        cut.needed = label->heightForWidth(label->width());
        cut.given = label->height();
        return cut.needed > cut.given + kSlackPx;
    }
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    cut.needed = label->fontMetrics().size(Qt::TextShowMnemonic, text).width();
    cut.given = room.width() - ((label->alignment() & Qt::AlignHCenter) ? 0 : indent);
    if (cut.needed > cut.given + kSlackPx) return true;
    const QRect place = QStyle::alignedRect(Qt::LeftToRight, label->alignment() & Qt::AlignHorizontal_Mask,
                                            QSize(cut.needed, room.height()), room);
    return outside(place.left(), place.width(), shown, cut);
}

// The room a button's style leaves for its icon and text.
QRect contentsRoom(const QAbstractButton* button) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    if (qobject_cast<const QCheckBox*>(button))
        return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button);
    if (qobject_cast<const QRadioButton*>(button))
        return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, button);
    if (qobject_cast<const QPushButton*>(button))
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    return button->contentsRect();
}

bool buttonCut(const QAbstractButton* button, const QRect& shown, Cut& cut) {
    const QString text = button->text();
    if (text.trimmed().isEmpty() || elidedOnPurpose(text, button)) return false;
    if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return false;
        if (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tool->icon().isNull()) return false;
    }
    const QRect room = contentsRoom(button);
    int iconPx = 0;
    const auto* tool = qobject_cast<const QToolButton*>(button);
    const bool beside = !tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    if (!button->icon().isNull() && beside) iconPx = button->iconSize().width() + kIconGapPx;
    cut.needed = button->fontMetrics().size(Qt::TextShowMnemonic, text).width() + iconPx;
    cut.given = room.width();
    if (cut.needed > cut.given + kSlackPx) return true;
    const QRect place =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignHCenter, QSize(cut.needed, room.height()), room);
    if (outside(place.left(), place.width(), shown, cut)) return true;
    // The whole button lies on its window, frame and all: one cut by the window's edge reads
    // as broken. (Rows of a scrolled list may pass under its scroll bar.)
    const QWidget* window = button->window();
    const QRect onWindow(button->mapTo(window, QPoint(0, 0)), button->size());
    return outside(onWindow.left(), onWindow.width(), window->rect(), cut);
}

QString describe(const QWidget* widget, const QString& text, const Cut& cut) {
    QString name = widget->objectName();
    if (name.isEmpty()) {
        const QWidget* parent = widget->parentWidget();
        name = QStringLiteral("(unnamed %1, in %2)")
                   .arg(QLatin1String(widget->metaObject()->className()),
                        parent ? parent->objectName() : QString());
    }
    return QStringLiteral("%1 \"%2\" (needs %3, has %4)").arg(name, text).arg(cut.needed).arg(cut.given);
}

}  // namespace

std::string cutTexts(QWidget* window, const char* name) {
    QStringList cuts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QRect shown = shownPart(widget, window);
        if (shown.isEmpty()) continue;
        Cut cut;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (labelCut(label, shown, cut)) cuts << describe(label, shownText(label), cut);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (buttonCut(button, shown, cut)) cuts << describe(button, button->text(), cut);
        }
    }
    if (cuts.isEmpty()) return std::string();
    const QString title = name ? QString::fromUtf8(name) : window->objectName();
    return QStringLiteral("%1: texts cut: %2").arg(title, cuts.join(QStringLiteral(", "))).toStdString();
}

}  // namespace kvtest
