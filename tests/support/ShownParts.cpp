/*
 * Works out what the screenshot checks measure: which part of a widget is left after its parents
 * have cut it, and how much width a label or button leaves for its text. textRoom clears the
 * result, then hands it to the label or the button path; widthOf later measures a text with the
 * font and icon width stored there, to be held against givenPx.
 */
#include "support/ShownParts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace kvtest {
namespace {

// A style's room between a button's icon and its text.
constexpr int kIconGapPx = 4;

// Auto text counts as rich only when Qt guesses so: "<b>Save</b>" becomes "Save", while a text
// with the plain format keeps its tags as typed.
QString plainWords(const QString& text, Qt::TextFormat format) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// The room a button's style leaves for its icon and text.
QRect contentsRoom(const QAbstractButton* button) {
    // initFrom copies only the widget's general state, so text, icon and icon size are filled in
    // here for styles that measure them.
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

bool labelRoom(const QLabel* label, TextRoom* out) {
    if (!label->pixmap(Qt::ReturnByValue).isNull() || label->movie() ||
        !label->picture(Qt::ReturnByValue).isNull())
        return false;
    out->text = plainWords(label->text(), label->textFormat());
    const int margin = label->margin();
    out->room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    out->alignment = label->alignment();
    out->wordWrap = label->wordWrap();
    int indent = label->indent();
    // A negative indent means Qt's automatic one: none without a frame, else half an x, so 3 px
    // when the x is 7 px wide.
    if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    // The indent narrows only this width, not room, and centred text has none: 100 px leave 97 for
    // left-aligned text with an indent of 3.
    out->givenPx = out->room.width() - ((label->alignment() & Qt::AlignHCenter) ? 0 : indent);
    return true;
}

bool buttonRoom(const QAbstractButton* button, TextRoom* out) {
    const auto* tool = qobject_cast<const QToolButton*>(button);
    if (tool) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return false;
        if (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tool->icon().isNull()) return false;
    }
    out->text = button->text();
    out->room = contentsRoom(button);
    out->givenPx = out->room.width();
    out->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    const bool beside = !tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    // The icon is kept out of givenPx because widthOf adds it to the text: a 16 px icon costs 20.
    // An icon above the text costs no width.
    if (!button->icon().isNull() && beside) out->iconPx = button->iconSize().width() + kIconGapPx;
    return true;
}

// Where `text` holds "…" or "...": what stands before and after it.
bool splitAtEllipsis(const QString& text, QString* head, QString* tail) {
    for (const QString& dots : {QString(QChar(0x2026)), QStringLiteral("...")}) {
        const int at = text.indexOf(dots);
        if (at < 0) continue;
        *head = text.left(at);
        *tail = text.mid(at + dots.size());
        return true;
    }
    return false;
}

}  // namespace

QRect shownOnWindow(const QWidget* widget, const QWidget* window) {
    // mapTo needs window to be the widget itself or one of its parents. A child 50 px wide at x 80
    // in a parent 100 px wide keeps 20 px.
    if (widget->window() != window->window() || !widget->isVisibleTo(window)) return QRect();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return shown & window->rect();
}

QString reportName(const QWidget* widget) {
    if (!widget->objectName().isEmpty()) return widget->objectName();
    const QWidget* parent = widget->parentWidget();
    return QStringLiteral("(unnamed %1, in %2)")
        .arg(QLatin1String(widget->metaObject()->className()), parent ? parent->objectName() : QString());
}

std::string report(const QWidget* window, const char* name, const char* what, const QStringList& items) {
    if (items.isEmpty()) return std::string();
    const QString title = name ? QString::fromUtf8(name) : window->objectName();
    return QStringLiteral("%1: %2: %3")
        .arg(title, QLatin1String(what), items.join(QStringLiteral(", ")))
        .toStdString();
}

int TextRoom::widthOf(const QString& shown) const {
    // The mnemonic flag leaves the marker out, so "&Save" is as wide as "Save"; with line breaks
    // the widest line counts.
    return QFontMetrics(font).size(Qt::TextShowMnemonic, shown).width() + iconPx;
}

bool textRoom(const QWidget* widget, TextRoom* out) {
    *out = TextRoom();
    out->font = widget->font();
    bool measured = false;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        measured = labelRoom(label, out);
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        measured = buttonRoom(button, out);
    return measured && !out->text.trimmed().isEmpty();
}

QString elidedWhole(const QString& text, const QWidget* widget, QString* head, QString* tail) {
    if (!splitAtEllipsis(text, head, tail)) return QString();
    const QString whole = plainWords(widget->toolTip(), Qt::AutoText);
    // The length test keeps head and tail from overlapping: "ab…ba" would otherwise match the tool
    // tip "aba", which begins with "ab" and ends with "ba".
    if (whole == text || whole.size() <= head->size() + tail->size()) return QString();
    if (!whole.startsWith(*head) || !whole.endsWith(*tail)) return QString();
    return whole;
}

}  // namespace kvtest
