// The filter over the contact rows: per-role patterns that a row's text must match whole, a
// switch that keeps registered users only (and then alone decides), and the number of rows
// that pass, reported whenever it may have changed. Main thread only.
#pragma once

#include <QRegExp>
#include <QSortFilterProxyModel>

#include <memory>

class LinkmanProxyModelPrivate;

class LinkmanProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit LinkmanProxyModel(QObject* parent = nullptr);
    ~LinkmanProxyModel() override;

    // Sets or replaces the pattern of `role`; the caller re-filters afterwards.
    void setFilterRole(int role, QRegExp re);
    // Registered users only (presence other than -1); the caller re-filters afterwards.
    void setKorvaniState(bool on);

signals:
    void countChanged(int count);

public slots:
    // Emits countChanged with the rows that pass now; the arguments are not used.
    void rowsChanged(const QModelIndex& parent, int first, int last);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::shared_ptr<LinkmanProxyModelPrivate> d;
};
