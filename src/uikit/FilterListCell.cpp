/*
 * Gives a list row its own context menu: a menu request is first announced by a signal, at which
 * the owner can adjust the menu, and the menu then opens at the requested point.
 */
#include "uikit/FilterListCell.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Every cell menu shares one "Windows" style; widgets do not own the style they are given,
// so the application keeps it.
QStyle* menuStyle() {
    // Turns null when the application deletes the style, so a later call creates a new one instead
    // of using a dead pointer.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style) style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

class FilterListCellPrivate {
public:
    explicit FilterListCellPrivate(FilterListCell* q) : q(q), menu(new QMenu(q)) {
        if (QStyle* style = menuStyle()) menu->setStyle(style);
        menu->setObjectName(QStringLiteral("NormalMenu"));
    }
    FilterListCell* q;
    QMenu* menu;
};

FilterListCell::FilterListCell(QWidget* parent)
    : QWidget(parent), d(std::make_shared<FilterListCellPrivate>(this)) {
    // Without this policy the request signal connected below is not emitted.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        emit cellMenuShow(pos);
        d->menu->exec(mapToGlobal(pos));
    });
}

FilterListCell::~FilterListCell() = default;

void FilterListCell::addMenuAction(QAction* action) {
    d->menu->addAction(action);
}

QMenu* FilterListCell::getMenu() {
    return d->menu;
}
