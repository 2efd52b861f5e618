// The sign-in's reading of any bytes, taken both as an address the web view reached and as a
// user-information answer: a token comes only from an address that begins with the redirect
// address and marker and holds no "&"; a log address keeps no token value, and stripping it
// again changes nothing; a failed answer names its error.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/main/ThirdLoginReader.h"

namespace {

// True when `key` (lower-case ASCII) stands at `at` in `text`, its letters in any case. Compared
// in `text` itself: a lowered copy may be longer ("\u0130" lowers to two units), so its positions
// are not those of `text`.
bool keyAt(const QString& text, int at, QLatin1String key) {
    if (at + key.size() > text.size()) return false;
    for (int i = 0; i < key.size(); ++i) {
        const ushort c = text[at + i].unicode();
        const ushort lower = c >= 'A' && c <= 'Z' ? ushort(c + ('a' - 'A')) : c;
        if (lower != ushort(key[i].unicode())) return false;
    }
    return true;
}

// True when some access_token= or oauth_token= (ASCII letters in any case) is followed by a
// character other than "&".
bool holdsTokenValue(const QString& text) {
    for (const QLatin1String key : {QLatin1String("access_token="), QLatin1String("oauth_token=")}) {
        for (int at = 0; at + key.size() <= text.size(); ++at) {
            const int next = at + key.size();
            if (keyAt(text, at, key) && next < text.size() && text[next] != QLatin1Char('&')) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString address = QString::fromUtf8(bytes);
    const QString redirect = QStringLiteral("https://accounts.example.com/cb");

    for (const thirdlogin::Provider provider :
         {thirdlogin::Provider::Google, thirdlogin::Provider::Facebook}) {
        const QString marker = thirdlogin::tokenMarker(provider);
        const std::optional<QString> token = thirdlogin::tokenOf(address, redirect, marker);
        if (token) {
            const QString prefix = redirect + marker + *token;
            if (token->contains(QLatin1Char('&')) || !address.startsWith(prefix)) std::abort();
            if (address.size() != prefix.size() && address[prefix.size()] != QLatin1Char('&')) std::abort();
        } else if (address.startsWith(redirect + marker)) {
            std::abort();
        }

        thirdlogin::UserInfo info;
        QString error;
        if (!thirdlogin::readUserInfo(bytes, provider, info, &error) && error.isEmpty()) std::abort();
    }

    const QString logged = thirdlogin::withoutTokens(address);
    if (holdsTokenValue(logged)) std::abort();
    if (thirdlogin::withoutTokens(logged) != logged) std::abort();
    if (thirdlogin::isUserInfoPage(address, QString())) std::abort();
    return 0;
}
