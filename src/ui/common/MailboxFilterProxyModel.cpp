/*
 * Decides row by row what the suggestion list keeps. An empty filter keeps everything, and a row
 * with children passes before its text is looked at.
 */
#include "ui/common/MailboxFilterProxyModel.h"

#include <QRegExp>

MailboxFilterProxyModel::MailboxFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool MailboxFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QRegExp& filter = filterRegExp();
    if (filter.isEmpty()) return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (sourceModel()->hasChildren(index)) return true;
    // Only column 0 is compared; a match in another column does not keep the row.
    const QString text = index.data(Qt::DisplayRole).toString();
    // A literal filter is searched as text; any other as the expression it is.
    if (filter.patternSyntax() == QRegExp::FixedString)
        return text.contains(filter.pattern(), filter.caseSensitivity());
    return filter.indexIn(text) != -1;
}
