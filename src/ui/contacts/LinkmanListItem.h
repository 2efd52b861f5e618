// One contact row of the contact list: a QStandardItem that carries the stored contact record
// in one role per field and orders the rows by display name. Main thread only.
#pragma once

#include <QStandardItem>
#include <QString>

#include <memory>

#include "im/ImTypes.h"

class LinkmanListItemPrivate;
class QModelIndex;

class LinkmanListItem : public QStandardItem {
public:
    // The roles of a row; the values are fixed.
    enum Role {
        ReservedRole = Qt::UserRole + 1,  // always 0
        UserIdRole = Qt::UserRole + 2,
        EmailRole = Qt::UserRole + 3,
        FirstNameRole = Qt::UserRole + 4,
        LastNameRole = Qt::UserRole + 5,
        RemarkNameRole = Qt::UserRole + 6,  // the display name, sort key and search key
        TimestampRole = Qt::UserRole + 7,
        FriendStateRole = Qt::UserRole + 8,
        UserStateRole = Qt::UserRole + 9,  // Im::ImUserStateType
        LastMsgRole = Qt::UserRole + 10,
        NewMsgCountRole = Qt::UserRole + 11,
        NewMsgTimeRole = Qt::UserRole + 12,
        HiddenRole = Qt::UserRole + 13,
    };

    LinkmanListItem();
    ~LinkmanListItem() override;

    // Writes the thirteen roles from `msg`, in role order.
    void init(const Im::ImContactDetailMsg& msg);
    void updateState(int state);
    void updateRemarkName(const QString& name);

    // Names led by a letter ('A' to 'z', six punctuation marks included) come first, grouped
    // by their upper-cased initial, then the others in code-unit order.
    bool operator<(const QStandardItem& other) const override;

    // The record a row holds, read back from its roles (64-bit fields at full width).
    static Im::ImContactDetailMsg record(const QModelIndex& index);

private:
    std::shared_ptr<LinkmanListItemPrivate> d;
};
