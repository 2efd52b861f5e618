// What the screenshot checks share: the part of a widget that shows on its window, how a report
// names a widget, and where a label or a button draws its text.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <string>

class QWidget;

namespace kvtest {

// The part of `widget` that shows on `window`, in the window's coordinates: its rectangle cut
// by every widget between them and by the window. Empty when it is hidden, on another top-level
// window, or none of it shows.
QRect shownOnWindow(const QWidget* widget, const QWidget* window);

// A widget as a report names it: its object name, else its class and its parent's name.
QString reportName(const QWidget* widget);

// "" when `items` is empty, else "<title>: <what>: <items, comma-separated>", the title being
// `name` or, when it is null, the window's object name.
std::string report(const QWidget* window, const char* name, const char* what, const QStringList& items);

// Where a label (QLabel) or a button (QAbstractButton) draws its one text.
struct TextRoom {
    QString text;     // as shown: a rich text as its plain words
    QFont font;       // the widget's own
    int iconPx = 0;   // taken beside the text by a button's icon
    QRect room;       // the contents the widget gives icon and text, in its own coordinates
    int givenPx = 0;  // the width of `room` left for icon and text
    Qt::Alignment alignment;
    bool wordWrap = false;

    // The width `shown` takes in this room, icon included.
    int widthOf(const QString& shown) const;
};

// False when `widget` shows no text to measure: not a label or a button, a picture, a movie,
// an icon-only tool button, a blank text.
bool textRoom(const QWidget* widget, TextRoom* out);

// The whole text behind an elided `text`: the widget's tool tip as plain words, when it holds
// what `text` shows before and after its "…" or "...". Empty when `text` is not elided so.
QString elidedWhole(const QString& text, const QWidget* widget, QString* head, QString* tail);

}  // namespace kvtest
