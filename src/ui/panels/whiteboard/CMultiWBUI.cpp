/*
 * Gives the whiteboard a widget to live in: the room creates the surface inside it, and later size
 * changes are passed on to the board views.
 */
#include "ui/panels/whiteboard/CMultiWBUI.h"

#include <QEvent>
#include <QResizeEvent>

#include "ui/meeting/PanelRoom.h"
#include "ui/panels/whiteboard/WBPanelAccess.h"

CMultiWBUI::CMultiWBUI(PanelRoom* room, QWidget* parent) : QWidget(parent), m_room(room) {
    setObjectName(QStringLiteral("CMultiWBUI"));
}

void CMultiWBUI::init() {
    if (!m_room || !m_room->createWhiteBoard(this)) panels::wb::logMissingOnce("whiteboard surface");
}

void CMultiWBUI::retranslate() {}

void CMultiWBUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Looked up by object name on every resize and at any depth, so views added later are found
    // too.
    for (QWidget* view :
         findChildren<QWidget*>(QStringLiteral("WBContainerView"), Qt::FindChildrenRecursively))
        view->resize(event->size());
}

void CMultiWBUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
