#include "ui/contacts/LinkmanProxyModel.h"

#include <QMap>

#include "ui/contacts/LinkmanListItem.h"

class LinkmanProxyModelPrivate {
public:
    // Matching caches its state in the pattern, so the patterns are the filter's own to use.
    mutable QMap<int, QRegExp> roleFilters;
    bool registeredOnly = false;
};

LinkmanProxyModel::LinkmanProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent), d(std::make_shared<LinkmanProxyModelPrivate>()) {
    connect(this, &QSortFilterProxyModel::rowsInserted, this, &LinkmanProxyModel::rowsChanged);
    connect(this, &QSortFilterProxyModel::rowsRemoved, this, &LinkmanProxyModel::rowsChanged);
    // A reset of the source (the list emptied and filled again) inserts or removes no row
    // here, yet the count is new.
    connect(this, &QSortFilterProxyModel::modelReset, this, [this] { rowsChanged(QModelIndex(), 0, 0); });
}

LinkmanProxyModel::~LinkmanProxyModel() = default;

void LinkmanProxyModel::setFilterRole(int role, QRegExp re) {
    d->roleFilters.insert(role, re);
}

void LinkmanProxyModel::setKorvaniState(bool on) {
    d->registeredOnly = on;
}

void LinkmanProxyModel::rowsChanged(const QModelIndex&, int, int) {
    emit countChanged(rowCount());
}

bool LinkmanProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* source = sourceModel();
    if (!source) return false;
    const QModelIndex index =
        source->index(sourceRow, filterKeyColumn() < 0 ? 0 : filterKeyColumn(), sourceParent);
    if (d->registeredOnly) return index.data(LinkmanListItem::UserStateRole).toInt() != -1;
    for (auto it = d->roleFilters.begin(); it != d->roleFilters.end(); ++it)
        if (!it.value().exactMatch(index.data(it.key()).toString())) return false;
    return true;
}
