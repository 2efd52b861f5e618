/*
 * Decides which source rows stay, by plain substring once a text is set and by the base class's
 * regular expression otherwise.
 */
#include "uikit/MailboxFilterProxyModel.h"

#include <QRegExp>

MailboxFilterProxyModel::MailboxFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void MailboxFilterProxyModel::setFilterText(const QString& text) {
    text_ = text;
    // Comes after the text is stored, because the filtering it brings about reads text_.
    invalidate();
}

bool MailboxFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const auto hasRows = [&](const QModelIndex& index) { return sourceModel()->hasChildren(index); };
    const auto display = [](const QModelIndex& index) { return index.data(Qt::DisplayRole).toString(); };
    if (text_.isEmpty()) {
        // The base class hands out its expression by value, so it is read only without a text.
        const QRegExp expression = filterRegExp();
        if (expression.isEmpty()) return true;
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        // A row with children stays whatever its own text, since dropping it would take the rows
        // under it out of the view as well.
        return hasRows(index) || expression.indexIn(display(index)) != -1;
    }
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return hasRows(index) || display(index).contains(text_, filterCaseSensitivity());
}
