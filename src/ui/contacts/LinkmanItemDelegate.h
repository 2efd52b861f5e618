// Paints a contact row (335 x 80): separator, avatar with the initial, the display name,
// and for registered users the registered mark with the presence icon and text. Rows are
// painted, never built from widgets. Main thread only.
#pragma once

#include <QStyledItemDelegate>

class LinkmanItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit LinkmanItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
