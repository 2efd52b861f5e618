/*
 * Makes a style by name and ties it to the widget as a QObject child before applying it.
 */
#include "uikit/OwnedStyle.h"

#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace kvuicommon {

QStyle* setOwnedStyle(QWidget* widget, const QString& name) {
    if (!widget) return nullptr;
    QStyle* style = QStyleFactory::create(name);
    if (!style) return nullptr;
    style->setParent(widget);
    widget->setStyle(style);
    return style;
}

}  // namespace kvuicommon
