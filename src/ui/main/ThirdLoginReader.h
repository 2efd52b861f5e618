// What the Google and Facebook sign-in reads from the provider: the addresses the web view
// reaches (the redirect with the access token, the user-information page, a refusal) and the
// user-information answer. Pure text functions over Qt Core, so they can be fuzzed and tested
// without a web engine.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace thirdlogin {

enum class Provider { Google = 0, Facebook = 1 };

// What the provider says of the user.
struct UserInfo {
    QString email;
    QString firstName;
    QString lastName;
    QString locale;
};

// "#access_token=" for Google, "?#access_token=" for Facebook.
QString tokenMarker(Provider provider);

// OAuthUrl?client_id=..&response_type=token&scope=..&redirect_uri=.., with
// "&display=popup&auth_type=rerequest" for Facebook. The values are inserted as configured:
// the configuration holds them ready for use in an address.
QString authorisationAddress(Provider provider, const QString& oauthUrl, const QString& clientId,
                             const QString& scope, const QString& redirectUrl);

// ResultUrl&oauth_token=TOKEN (ResultUrl already carries a query).
QString userInfoAddress(const QString& resultUrl, const QString& token);

// The token of an address that begins with redirectUrl followed by the marker: the text up to
// the first "&" after that prefix, or the rest of the address. Nothing when the address does
// not begin so; an address that merely holds the prefix elsewhere (in its query, say) hands
// in no token. The token may be empty.
std::optional<QString> tokenOf(const QString& address, const QString& redirectUrl, const QString& marker);

// True when the address begins with the (non-empty) user-information address.
bool isUserInfoPage(const QString& address, const QString& userInfoAddress);

// True when the provider reports that the user refused.
bool isRefusal(const QString& address);

// The address for a log line: the value of every access_token and oauth_token parameter
// removed (any case), so no token is ever logged.
QString withoutTokens(const QString& address);

// Reads the user-information answer as JSON. False, with the parser's error text, when it is
// no JSON document; a missing key (or one that is not a string) gives an empty field.
bool readUserInfo(const QByteArray& answer, Provider provider, UserInfo& info, QString* error = nullptr);

}  // namespace thirdlogin
