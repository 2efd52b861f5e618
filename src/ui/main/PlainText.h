// Texts from the service shown as they were typed, wherever Qt would read markup into them.
#pragma once

#include <QString>
#include <QTextDocument>

namespace uimain {

// A tool tip that shows `text` as typed: Qt takes a tool tip that looks like markup for rich
// text, so such a one is escaped into a paragraph; any other text is kept as it is.
inline QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace uimain
