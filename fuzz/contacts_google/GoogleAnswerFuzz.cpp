// Any bytes as an answer of the Google contacts feed, and as an address the provider's pages
// lead to. The feed's records keep the rules of every import and a second read adds none; a
// failed read names its error and takes nothing. A code or token comes only from an address
// that begins with the redirect address and its marker and runs to the next "&"; the log form
// of an address keeps no code or token value and does not change when made again.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

// The record checks both contact import targets share.
#include "../contacts_outlook/ImportChecks.h"
#include "ui/contacts/ThirdContactsReader.h"

namespace {

// ASCII letters in lower case only, so positions stay those of `text`.
QString asciiLower(const QString& text) {
    QString out = text;
    for (QChar& ch : out)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) ch = QChar(ch.unicode() + 32);
    return out;
}

// True when some code=, access_token= or oauth_token= (ASCII letters in any case) is followed
// by a character other than "&".
bool holdsSecretValue(const QString& text) {
    const QString lower = asciiLower(text);
    for (const char* key : {"code=", "access_token=", "oauth_token="}) {
        const QString k = QLatin1String(key);
        for (int at = lower.indexOf(k); at >= 0; at = lower.indexOf(k, at + 1)) {
            const int next = at + k.size();
            if (next < text.size() && text[next] != QLatin1Char('&')) return true;
        }
    }
    return false;
}

void checkValue(const QString& address, const QString& prefix, const std::optional<QString>& value) {
    if (!value) {
        if (address.startsWith(prefix)) std::abort();
        return;
    }
    const QString whole = prefix + *value;
    if (value->contains(QLatin1Char('&')) || !address.startsWith(whole)) std::abort();
    if (address.size() != whole.size() && address[whole.size()] != QLatin1Char('&')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace thirdcontacts;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    Collector c;
    c.ownName = importfuzz::ownName();
    const PreparedAnswer answer = prepareGoogleAnswer(text);
    QString error;
    const bool read = parseGoogleFeed(answer, c, &error);
    if (!read && (error.isEmpty() || !c.contacts.isEmpty())) std::abort();
    importfuzz::checkRecords(c);
    const int first = c.contacts.size();
    if (parseGoogleFeed(answer, c) != read || c.contacts.size() != first) std::abort();

    const QString redirect = QStringLiteral("https://login.example.com/cb");
    checkValue(text, redirect + QStringLiteral("?code="), codeOf(text, redirect));
    checkValue(text, redirect + QStringLiteral("#access_token="), tokenOf(text, redirect));
    const QString logged = withoutSecrets(text);
    if (holdsSecretValue(logged) || withoutSecrets(logged) != logged) std::abort();
    return 0;
}
