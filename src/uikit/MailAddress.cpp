#include "uikit/MailAddress.h"

#include <QRegExp>

namespace kvuicommon {

bool isValidMailAddress(const QString& candidate) {
    // Qt keeps compiled expressions in a cache of its own, so building one per call is cheap.
    QRegExp address(QStringLiteral("\\b([A-Z0-9._%+-]+)@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b"), Qt::CaseInsensitive,
                    QRegExp::RegExp);
    return address.exactMatch(candidate);
}

QStringList splitPastedAddresses(const QString& text) {
    QString joined = text.simplified();
    for (QChar& c : joined) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            c = QLatin1Char(';');
    }
    QStringList addresses;
    for (const QString& piece : joined.split(QLatin1Char(';'))) {
        const QString address = piece.simplified();
        if (address.isEmpty()) continue;
        if (!isValidMailAddress(address)) return QStringList();
        addresses << address;
    }
    return addresses;
}

}  // namespace kvuicommon
