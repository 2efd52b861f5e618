// The filter of the e-mail entry's suggestions: keeps the rows whose text holds the typed
// text, and every row that has rows of its own. Main thread only.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class MailboxFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit MailboxFilterProxyModel(QObject* parent = nullptr);

    // Keeps the rows whose display text holds `text` as it stands (case as
    // filterCaseSensitivity says); an empty text keeps them all. While a text is set it takes
    // the place of the base class's expression. The rows are rebuilt in one pass, which costs
    // little more than searching them, where removing each dropped run of rows on its own
    // grows with the number of runs.
    void setFilterText(const QString& text);
    QString filterText() const { return text_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString text_;
};
