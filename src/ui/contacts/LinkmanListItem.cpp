/*
 * Keeps a contact record in the item's data roles and turns it back into a record on demand.
 * init() writes the fields and record() reads them through an index, so delegate, filter and view
 * share one copy of the data. Both functions must cover the same fields with matching types. The
 * comparison works on the remark name alone and serves both the list's own sort and the model's.
 */
#include "ui/contacts/LinkmanListItem.h"

#include <QModelIndex>
#include <QVariant>

class LinkmanListItemPrivate {
public:
    explicit LinkmanListItemPrivate(LinkmanListItem* q) : q(q) {}
    LinkmanListItem* q;
};

namespace {

// The first code unit lies in 'A'..'z'; an empty name is not letter-led.
bool letterLed(const QString& name) {
    // Must come first: at(0) needs a non-empty string.
    if (name.isEmpty()) return false;
    const ushort c = name.at(0).unicode();
    return c >= 0x41 && c <= 0x7A;
}

// Folds only 'a' to 'z'; '[' or '_' also count as letter-led but pass through unchanged.
ushort upperAscii(ushort c) {
    return (c >= 'a' && c <= 'z') ? ushort(c - 'a' + 'A') : c;
}

}  // namespace

LinkmanListItem::LinkmanListItem() : d(std::make_shared<LinkmanListItemPrivate>(this)) {}

LinkmanListItem::~LinkmanListItem() = default;

void LinkmanListItem::init(const Im::ImContactDetailMsg& msg) {
    setData(0, ReservedRole);
    setData(qlonglong(msg.userId), UserIdRole);
    setData(msg.email, EmailRole);
    setData(msg.firstName, FirstNameRole);
    setData(msg.lastName, LastNameRole);
    setData(msg.remarkName, RemarkNameRole);
    setData(qlonglong(msg.timestamp), TimestampRole);
    setData(int(msg.fState), FriendStateRole);
    setData(int(msg.uState), UserStateRole);
    setData(msg.lastMsg, LastMsgRole);
    setData(qlonglong(msg.newMsgCount), NewMsgCountRole);
    setData(qlonglong(msg.newMsgTime), NewMsgTimeRole);
    setData(qlonglong(msg.isHide), HiddenRole);
}

// setData announces the change through the model, so the row repaints and the filter tests it
// again.
void LinkmanListItem::updateState(int state) {
    setData(state, UserStateRole);
}

// Changes the sort key without moving the row; the caller has to see to the sorting.
void LinkmanListItem::updateRemarkName(const QString& name) {
    setData(name, RemarkNameRole);
}

bool LinkmanListItem::operator<(const QStandardItem& other) const {
    const QString a = data(RemarkNameRole).toString();
    const QString b = other.data(RemarkNameRole).toString();
    const bool aLetter = letterLed(a);
    const bool bLetter = letterLed(b);
    // When just one name is letter-led, that one comes first: "zoe" goes before "1st".
    if (aLetter != bLetter) return aLetter;
    if (aLetter) {
        // The same as comparing the names with their upper-cased initial put in front: the
        // initials decide first, the whole names after them.
        const ushort ia = upperAscii(a.at(0).unicode());
        const ushort ib = upperAscii(b.at(0).unicode());
        // "adam" precedes "Bob" because 'A' < 'B'. "Bob" and "bob" tie here, and the full
        // comparison then puts "Bob" first, as 'B' (0x42) is below 'b' (0x62).
        if (ia != ib) return ia < ib;
    }
    return a < b;
}

// Takes an index of the proxy or of the source model, since the proxy passes roles through. An
// invalid index gives a record of zeros and empty strings.
Im::ImContactDetailMsg LinkmanListItem::record(const QModelIndex& index) {
    Im::ImContactDetailMsg msg;
    msg.userId = index.data(UserIdRole).toLongLong();
    msg.email = index.data(EmailRole).toString();
    msg.firstName = index.data(FirstNameRole).toString();
    msg.lastName = index.data(LastNameRole).toString();
    msg.remarkName = index.data(RemarkNameRole).toString();
    msg.timestamp = index.data(TimestampRole).toLongLong();
    msg.fState = index.data(FriendStateRole).toInt();
    msg.uState = index.data(UserStateRole).toInt();
    msg.lastMsg = index.data(LastMsgRole).toString();
    msg.newMsgCount = index.data(NewMsgCountRole).toLongLong();
    msg.newMsgTime = index.data(NewMsgTimeRole).toLongLong();
    msg.isHide = index.data(HiddenRole).toLongLong();
    return msg;
}
