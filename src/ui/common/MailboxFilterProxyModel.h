// The filter of the e-mail entry's suggestions: keeps the rows whose text holds the filter,
// and every row that has rows of its own. Main thread only.
#pragma once

#include <QSortFilterProxyModel>

class MailboxFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit MailboxFilterProxyModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
