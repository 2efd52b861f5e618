// The e-mail field's reading of pasted text over any bytes: every address it returns passes
// the field's own check, holds no separator, and reading the addresses again gives them back.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "uikit/MailAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QStringList addresses = kvuicommon::splitPastedAddresses(text);
    for (const QString& a : addresses) {
        if (!kvuicommon::isValidMailAddress(a)) std::abort();
        for (const QChar c : a) {
            if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';')) std::abort();
        }
        if (!text.contains(a)) std::abort();
    }
    if (kvuicommon::splitPastedAddresses(addresses.join(QLatin1Char(';'))) != addresses) std::abort();
    return 0;
}
