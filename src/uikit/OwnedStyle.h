// A widget style that lives as long as the widget that uses it.
#pragma once

#include <QString>

class QStyle;
class QWidget;

namespace kvuicommon {

// Gives `widget` the style `name` makes (QStyleFactory) and makes the widget its parent:
// QWidget::setStyle does not take ownership, so a style created per widget would outlive it.
// Null, and the widget left alone, when no style has that name.
QStyle* setOwnedStyle(QWidget* widget, const QString& name);

}  // namespace kvuicommon
