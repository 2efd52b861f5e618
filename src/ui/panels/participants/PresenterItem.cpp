/*
 * Orders participant rows by their role flags, higher values first, and then by the pinyin form of
 * the name. Writing the flags or the name through setData also refreshes a cached copy of the
 * flags and a prepared name key, so comparing two such items needs no conversion. Against an item
 * of another class, operator< reads the stored roles and builds the keys anew.
 */
#include "ui/panels/participants/PresenterItem.h"

#include <string>

#include "app/shell/GuiCommon.h"
#include "uikit/chinesetopinyin.h"

namespace {

// The pinyin form of a name and whether it differs from the name cut to bytes.
struct NameKey {
    std::string pinyin;
    bool converted = false;
};

NameKey keyOf(const QString& name) {
    NameKey key;
    const std::wstring wide = GuiCommon::convert2TString(name);
    key.pinyin = chinesetopinyin::convert(wide);
    std::string narrowed;
    narrowed.reserve(wide.size());
    // Keeps the low byte of each character, so U+4E2D becomes 0x2D. Pinyin equal to these bytes
    // means the conversion left the name as it was.
    for (wchar_t c : wide) narrowed.push_back(char(uint32_t(c) & 0xFF));
    key.converted = key.pinyin != narrowed;
    return key;
}

// Both names non-empty.
bool keyLess(const NameKey& a, const NameKey& b) {
    // Names left as they were stand before converted ones. Within a group the bytes of the pinyin
    // decide, so case counts.
    if (a.converted != b.converted) return b.converted;
    return a.pinyin.compare(b.pinyin) < 0;
}

// Returns true when an empty name settles the order, with the answer in `result`. On false
// `result` is untouched and the keys have to be compared.
bool emptyOrder(const QString& a, const QString& b, bool* result) {
    if (!a.isEmpty() && !b.isEmpty()) return false;
    // An empty name stands last; two empty names are equal.
    *result = !a.isEmpty() && b.isEmpty();
    return true;
}

}  // namespace

class PresenterItemPrivate {
public:
    explicit PresenterItemPrivate(PresenterItem* item) : q(item) {}

    bool compareByPinYin(const QString& a, const QString& b) const {
        return PresenterItem::compareNames(a, b);
    }

    // Kept by setData whenever the flags or the name change.
    long type = 0;
    // True from the start, so an item that never got a name sorts like one with an empty name.
    bool emptyName = true;
    NameKey key;

    PresenterItem* q;
};

PresenterItem::PresenterItem() : d(new PresenterItemPrivate(this)) {}

PresenterItem::PresenterItem(const QString& text) : QStandardItem(text), d(new PresenterItemPrivate(this)) {}

PresenterItem::PresenterItem(const PresenterItem& other)
    : QStandardItem(other), d(new PresenterItemPrivate(*other.d)) {
    d->q = this;
}

PresenterItem& PresenterItem::operator=(const PresenterItem& other) {
    QStandardItem::operator=(other);
    // The copy is made before the old data is released, so assigning an item to itself works.
    d.reset(new PresenterItemPrivate(*other.d));
    d->q = this;
    return *this;
}

PresenterItem::~PresenterItem() = default;

long PresenterItem::calcUserType(unsigned int localUserId, unsigned int userId, unsigned char right,
                                 unsigned char dataState) const {
    // Each flag is added at most once, so the sum equals the bits. The local user as host with
    // data state 2 gets 16 + 8 = 24, without Presenter; another presenting user with right 2 gets
    // 4 + 1 = 5.
    long type = 0;
    if (userId == localUserId) type += Self;
    if (right == 3) type += Host;
    if (dataState == 2 && right != 3) type += Presenter;
    if (right == 2) type += Right2;
    return type;
}

long PresenterItem::userType() const {
    return long(data(kUserTypeRole).toLongLong());
}

void PresenterItem::setUserType(long type) {
    setData(qlonglong(type), kUserTypeRole);
}

void PresenterItem::appendUserType(PresentUserType type) {
    setUserType(userType() | type);
}

void PresenterItem::removeUserType(PresentUserType type) {
    // Clearing a flag that is not set changes nothing, which a subtraction would not give.
    setUserType(userType() & ~long(type));
}

void PresenterItem::setData(const QVariant& value, int role) {
    if (role == kUserTypeRole) {
        d->type = long(value.toLongLong());
    } else if (role == kNameRole) {
        const QString name = value.toString();
        d->emptyName = name.isEmpty();
        d->key = d->emptyName ? NameKey() : keyOf(name);
    }
    // Comes last because it announces the change: whoever compares items in response already finds
    // the new cache.
    QStandardItem::setData(value, role);
}

bool PresenterItem::operator<(const QStandardItem& other) const {
    if (const auto* peer = dynamic_cast<const PresenterItem*>(&other)) {
        // Larger flags count as less, so an ascending sort puts them on top: Presenter (4) stands
        // before AudioOn with Right2 (2 + 1 = 3).
        if (d->type != peer->d->type) return d->type > peer->d->type;
        if (d->emptyName || peer->d->emptyName) return !d->emptyName && peer->d->emptyName;
        return keyLess(d->key, peer->d->key);
    }
    const qlonglong f = data(kUserTypeRole).toLongLong();
    const qlonglong g = other.data(kUserTypeRole).toLongLong();
    if (f != g) return f > g;
    const QString a = data(kNameRole).toString();
    const QString b = other.data(kNameRole).toString();
    bool result = false;
    if (emptyOrder(a, b, &result)) return result;
    return d->compareByPinYin(a, b);
}

bool PresenterItem::compareNames(const QString& a, const QString& b) {
    bool result = false;
    if (emptyOrder(a, b, &result)) return result;
    return keyLess(keyOf(a), keyOf(b));
}
