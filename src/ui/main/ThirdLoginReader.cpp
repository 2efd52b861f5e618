/*
 * Builds and reads the addresses of a token sign-in and its JSON answer, keeping no state between
 * calls. The functions follow one another: authorisationAddress gives the page to open, tokenOf
 * takes the token from the redirect with tokenMarker's text, userInfoAddress builds the next
 * address, isUserInfoPage recognises it and readUserInfo reads the answer.
 */
#include "ui/main/ThirdLoginReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace thirdlogin {

QString tokenMarker(Provider provider) {
    return provider == Provider::Facebook ? QStringLiteral("?#access_token=")
                                          : QStringLiteral("#access_token=");
}

QString authorisationAddress(Provider provider, const QString& oauthUrl, const QString& clientId,
                             const QString& scope, const QString& redirectUrl) {
    const QString tail =
        provider == Provider::Facebook ? QStringLiteral("&display=popup&auth_type=rerequest") : QString();
    // One arg() call fills all places in a single pass. Chained calls would take the "%2" of an
    // encoded "%2F" in an inserted value for a place of their own.
    return QStringLiteral("%1?client_id=%2&response_type=token&scope=%3&redirect_uri=%4%5")
        .arg(oauthUrl, clientId, scope, redirectUrl, tail);
}

QString userInfoAddress(const QString& resultUrl, const QString& token) {
    return QStringLiteral("%1&oauth_token=%2").arg(resultUrl, token);
}

std::optional<QString> tokenOf(const QString& address, const QString& redirectUrl, const QString& marker) {
    const QString prefix = redirectUrl + marker;
    // With "#access_token=" as marker, the redirect address followed by
    // "#access_token=abc&expires_in=60" gives "abc".
    if (!address.startsWith(prefix)) return std::nullopt;
    // Searched after the prefix: a redirect address that holds "&" itself must not cut the token.
    const int end = address.indexOf(QLatin1Char('&'), prefix.size());
    return end < 0 ? address.mid(prefix.size()) : address.mid(prefix.size(), end - prefix.size());
}

bool isUserInfoPage(const QString& address, const QString& userInfoAddress) {
    // Every text starts with the empty one, so without the first test any page would match before
    // a token is known.
    return !userInfoAddress.isEmpty() && address.startsWith(userInfoAddress);
}

bool isRefusal(const QString& address) {
    return address.contains(QLatin1String("error=access_denied"));
}

QString withoutTokens(const QString& address) {
    // The value ends at the next "&", and the name is kept: "oauth_token=abc&x=1" becomes
    // "oauth_token=&x=1".
    static const QRegularExpression token(QStringLiteral("((?:access|oauth)_token=)[^&]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = address;
    return out.replace(token, QStringLiteral("\\1"));
}

bool readUserInfo(const QByteArray& answer, Provider provider, UserInfo& info, QString* error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parse);
    if (doc.isNull()) {
        if (error) *error = parse.errorString();
        return false;
    }
    // A JSON array gives an empty object here, hence empty fields and still true; callers must
    // check the fields they need.
    const QJsonObject user = doc.object();
    const bool facebook = provider == Provider::Facebook;
    info.email = user.value(QLatin1String("email")).toString();
    info.firstName = user.value(QLatin1String(facebook ? "first_name" : "given_name")).toString();
    info.lastName = user.value(QLatin1String(facebook ? "last_name" : "family_name")).toString();
    info.locale = user.value(QLatin1String("locale")).toString();
    return true;
}

}  // namespace thirdlogin
