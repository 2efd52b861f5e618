// What every record of an import holds, whatever a provider answered: an address with "@",
// no NUL in any field, at most the longest address, never the account's own, each address
// once, and the collector's set of taken addresses the same as its records'.
#pragma once

#include <QChar>
#include <QSet>
#include <QString>

#include <cstdlib>

#include "ui/contacts/ThirdContactsReader.h"

namespace importfuzz {

// The account's own address the fuzz targets use.
inline QString ownName() {
    return QStringLiteral("me@example.org");
}

inline void checkRecords(const thirdcontacts::Collector& c) {
    QSet<QString> seen;
    for (const Im::FriendImportInfo& r : c.contacts) {
        const QString& a = r.email;
        if (a.isEmpty() || !a.contains(QLatin1Char('@')) || a.size() > thirdcontacts::kMaxAddressLength)
            std::abort();
        if (a == c.ownName || seen.contains(a)) std::abort();
        seen.insert(a);
        for (const QString* field : {&r.email, &r.remarkName, &r.mobilePhone, &r.workPhone, &r.homePhone,
                                     &r.company, &r.duties, &r.birthday})
            if (field->contains(QChar(0))) std::abort();
    }
    if (seen != c.collected) std::abort();
}

}  // namespace importfuzz
