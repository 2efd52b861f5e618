#include "ui/panels/whiteboard/CMultiWBUI.h"

#include <QEvent>
#include <QResizeEvent>

#include "ui/panels/whiteboard/WBPanelAccess.h"

CMultiWBUI::CMultiWBUI(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CMultiWBUI"));
}

void CMultiWBUI::init() {
    if (!panels::wb::createWhiteBoard(this)) panels::wb::logMissingOnce("whiteboard surface");
}

void CMultiWBUI::retranslate() {}

void CMultiWBUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* view :
         findChildren<QWidget*>(QStringLiteral("WBContainerView"), Qt::FindChildrenRecursively))
        view->resize(event->size());
}

void CMultiWBUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
