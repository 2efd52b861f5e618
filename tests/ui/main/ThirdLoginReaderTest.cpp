// What the Google and Facebook sign-in reads of the addresses its web view reaches and of the
// provider's user information, on hand-written addresses and answers.
#include <gtest/gtest.h>

#include <QString>

#include "ui/main/ThirdLoginReader.h"

using thirdlogin::Provider;

namespace {

// Has no query and no fragment of its own, so the rows below can append "#access_token=",
// "?#access_token=" or "?error=" directly and get a well-formed address.
const QString kRedirect = QStringLiteral("https://accounts.example.com/cb");

// The values are joined as plain text, with no percent-encoding: "email%20profile" arrives already
// encoded and must stay so, since a second encoding would turn it into "email%2520profile". The
// colon and slashes of the redirect address likewise stay as they are.
TEST(ThirdLoginReader, AuthorisationAddressTakesTheValuesAsConfigured) {
    EXPECT_EQ(thirdlogin::authorisationAddress(Provider::Google, "https://g.example/o/oauth2/auth",
                                               "id-1.apps", "email%20profile", "http://127.0.0.1:8/cb"),
              "https://g.example/o/oauth2/auth?client_id=id-1.apps&response_type=token&scope=email%20profile"
              "&redirect_uri=http://127.0.0.1:8/cb");
    // Facebook's address has the same four parameters in the same order, then "display=popup" and
    // "auth_type=rerequest" at the end. The comma in the scope is kept too.
    EXPECT_EQ(
        thirdlogin::authorisationAddress(Provider::Facebook, "https://f.example/dialog/oauth", "42",
                                         "email,public_profile", "https://f.example/login_success.html"),
        "https://f.example/dialog/oauth?client_id=42&response_type=token&scope=email,public_profile"
        "&redirect_uri=https://f.example/login_success.html&display=popup&auth_type=rerequest");
    // The configured address already carries a query here, so the token is joined with "&" and not
    // with a second "?".
    EXPECT_EQ(thirdlogin::userInfoAddress("https://g.example/userinfo/v2/me?alt=json", "T-1"),
              "https://g.example/userinfo/v2/me?alt=json&oauth_token=T-1");
    // The markers differ by the "?" before the "#". The next test takes them from this function,
    // so these two literals are what pins their text.
    EXPECT_EQ(thirdlogin::tokenMarker(Provider::Google), "#access_token=");
    EXPECT_EQ(thirdlogin::tokenMarker(Provider::Facebook), "?#access_token=");
}

TEST(ThirdLoginReader, TokenOnlyFromTheRedirectAddressItself) {
    const QString google = thirdlogin::tokenMarker(Provider::Google);
    const QString facebook = thirdlogin::tokenMarker(Provider::Facebook);
    struct Row {
        const char* what;
        QString address;
        QString redirect;
        QString marker;
        // Two kinds of "nothing" are kept apart: nullopt when the address does not begin with
        // redirect and marker, an empty string when it does but "&" follows the marker at once.
        std::optional<QString> token;
    } rows[] = {
        {"Google, parameters follow",
         kRedirect + "#access_token=ya29.A-b_c&token_type=Bearer&expires_in=3599", kRedirect, google,
         QStringLiteral("ya29.A-b_c")},
        {"nothing after the token: the rest of the address", kRedirect + "#access_token=ya29.tail", kRedirect,
         google, QStringLiteral("ya29.tail")},
        {"Facebook marker", kRedirect + "?#access_token=EAAB&data_access_expiration_time=1", kRedirect,
         facebook, QStringLiteral("EAAB")},
        {"Facebook marker without the '?'", kRedirect + "#access_token=EAAB", kRedirect, facebook,
         std::nullopt},
        {"Google marker after a '?'", kRedirect + "?#access_token=EAAB", kRedirect, google, std::nullopt},
        {"empty token", kRedirect + "#access_token=&token_type=Bearer", kRedirect, google, QString()},
        {"redirect address only in the query",
         "http://127.0.0.1:9/other?next=" + kRedirect + "#access_token=X", kRedirect, google, std::nullopt},
        {"another host that starts alike", "https://accounts.example.com.evil/cb#access_token=X", kRedirect,
         google, std::nullopt},
        {"provider page", "https://accounts.example.com/signin?continue=x", kRedirect, google, std::nullopt},
        // The token ends at the first "&" after the prefix, not at one inside the redirect address.
        {"redirect address with a query", "https://r.example/cb?a=1&b=2#access_token=Z9&x=1",
         "https://r.example/cb?a=1&b=2", google, QStringLiteral("Z9")},
        {"no settings: empty redirect address", "#access_token=X", QString(), google, QStringLiteral("X")},
        {"no settings, a real page", "https://accounts.example.com/cb#access_token=X", QString(), google,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Compares the optionals themselves, so an empty token returned where nullopt is expected
        // fails, and the other way round.
        EXPECT_EQ(thirdlogin::tokenOf(row.address, row.redirect, row.marker), row.token);
    }
}

// The user-information check is a case-sensitive match at the start of the address, so
// "/USERINFO/" fails and so does the address inside another page's query. The refusal check
// accepts "error=access_denied" after "#" as well as after "?", but not another error such as
// "server_error".
TEST(ThirdLoginReader, UserInfoPageAndRefusal) {
    const QString info = QStringLiteral("https://www.googleapis.com/userinfo/v2/me");
    struct Row {
        QString address;
        bool userInfo;
        bool refusal;
    } rows[] = {
        {info + "?alt=json&oauth_token=T", true, false},
        {info, true, false},
        {"https://www.googleapis.com/USERINFO/v2/me?x", false, false},
        {"http://127.0.0.1:9/other?next=" + info, false, false},
        {"https://evil.example/" + info, false, false},
        {kRedirect + "#error=access_denied&error_reason=user_denied", false, true},
        {kRedirect + "?error=access_denied", false, true},
        {kRedirect + "?error=server_error", false, false},
    };
    for (const Row& row : rows) {
        // These rows have no name, so the address itself identifies the failing one.
        SCOPED_TRACE(row.address.toStdString());
        EXPECT_EQ(thirdlogin::isUserInfoPage(row.address, info), row.userInfo);
        EXPECT_EQ(thirdlogin::isRefusal(row.address), row.refusal);
    }
    // An empty setting marks no page as the user information.
    EXPECT_FALSE(thirdlogin::isUserInfoPage(info, QString()));
}

// Only the value goes, up to the next "&" or the end; the parameter's name, its letter case and
// the rest of the address stay. Names match in any case and more than once:
// "ACCESS_TOKEN=abc&b=1&Oauth_Token=def" becomes "ACCESS_TOKEN=&b=1&Oauth_Token=". An address with
// neither parameter comes back unchanged.
TEST(ThirdLoginReader, LogAddressesHoldNoToken) {
    const std::pair<QString, QString> rows[] = {
        {kRedirect + "#access_token=ya29.S3cr3t&token_type=Bearer",
         kRedirect + "#access_token=&token_type=Bearer"},
        {kRedirect + "?#access_token=EAAB", kRedirect + "?#access_token="},
        {"https://g.example/me?alt=json&oauth_token=ya29.S3cr3t",
         "https://g.example/me?alt=json&oauth_token="},
        {"https://g.example/x?ACCESS_TOKEN=abc&b=1&Oauth_Token=def",
         "https://g.example/x?ACCESS_TOKEN=&b=1&Oauth_Token="},
        {"https://g.example/x?a=1", "https://g.example/x?a=1"},
    };
    for (const auto& [address, logged] : rows) EXPECT_EQ(thirdlogin::withoutTokens(address), logged);
}

// Success means that the answer parsed as JSON, not that it named a user: "[1,2]" and an object
// without the keys succeed with empty fields, while a page, a truncated object and an empty answer
// fail. Google's names come from given_name and family_name, Facebook's from first_name and
// last_name; the "no" values sit under the other provider's key and must not be picked up.
TEST(ThirdLoginReader, UserInformationAnswers) {
    struct Row {
        const char* what;
        Provider provider;
        QByteArray answer;
        bool ok;
        // Where a row gives {}, all four strings are expected to be empty.
        thirdlogin::UserInfo info;
    } rows[] = {
        {"Google",
         Provider::Google,
         R"({"id":"1","email":"ann@example.org","given_name":"Ann","family_name":"Lee","locale":"en",)"
         R"("first_name":"no"})",
         true,
         {"ann@example.org", "Ann", "Lee", "en"}},
        {"Facebook",
         Provider::Facebook,
         R"({"email":"bo@example.org","first_name":"Bo","last_name":"Chen","locale":"zh_CN","given_name":"no"})",
         true,
         {"bo@example.org", "Bo", "Chen", "zh_CN"}},
        {"UTF-8 names",
         Provider::Google,
         "{\"given_name\":\"\xe7\x8e\x8b\",\"family_name\":\"\xc3\xa9\"}",
         true,
         {"", QString::fromUtf8("\xe7\x8e\x8b"), QString::fromUtf8("\xc3\xa9"), ""}},
        {"keys missing", Provider::Google, R"({"id":"1"})", true, {}},
        {"values that are no strings",
         Provider::Facebook,
         R"({"email":7,"first_name":null,"last_name":["x"]})",
         true,
         {}},
        {"an array", Provider::Google, "[1,2]", true, {}},
        {"a page", Provider::Google, "<html><body>Service unavailable</body></html>", false, {}},
        {"cut short", Provider::Google, R"({"email":"ann@)", false, {}},
        {"empty", Provider::Facebook, "", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh for each row: a reused object could carry the names of the "UTF-8 names" row into
        // "keys missing" and fail it wrongly.
        thirdlogin::UserInfo info;
        QString error;
        // A wrong result ends the whole test here, so the rows after it are not run.
        ASSERT_EQ(thirdlogin::readUserInfo(row.answer, row.provider, info, &error), row.ok);
        // The error text must be filled exactly when reading fails and stay empty on success.
        EXPECT_EQ(error.isEmpty(), row.ok) << error.toStdString();
        // The fields are checked for failed answers too: the object cut short after "ann@" must
        // not leave that fragment in the email.
        EXPECT_EQ(info.email, row.info.email);
        EXPECT_EQ(info.firstName, row.info.firstName);
        EXPECT_EQ(info.lastName, row.info.lastName);
        EXPECT_EQ(info.locale, row.info.locale);
    }
}

}  // namespace
