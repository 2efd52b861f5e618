#include "ui/contacts/LinkmanListView.h"

LinkmanListView::LinkmanListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("linkmanListView"));
}

LinkmanListView::~LinkmanListView() = default;

void LinkmanListView::clearData() {}

void LinkmanListView::filter(bool, const QString&) {}

void LinkmanListView::hideDetailWidget() {}
