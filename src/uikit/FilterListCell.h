// The row widget of a FilterListWidget: it says which text the row is filtered on and has
// a context menu of its own ("NormalMenu", drawn in the "Windows" style).
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class FilterListCellPrivate;

class FilterListCell : public QWidget {
    Q_OBJECT

public:
    explicit FilterListCell(QWidget* parent = nullptr);
    ~FilterListCell() override;

    void addMenuAction(QAction* action);
    QMenu* getMenu();

    // The text the list filters this row on (for example a meeting's subject).
    virtual QString getFilterValue() const = 0;

signals:
    // Emitted by the row class when its row is to go; the list removes the row.
    void cellDeleted();
    // Emitted just before the menu opens at `pos` (in the cell), so the owner can adjust it.
    void cellMenuShow(QPoint pos);

private:
    std::shared_ptr<FilterListCellPrivate> d;
};
