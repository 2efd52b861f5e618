// What the contact imports read from outside, without a web engine: which addresses hand in a
// code or a token, which next-page links may carry the token, how an answer is prepared for
// the parser, and the records of answers with bytes a provider's page cannot easily produce
// (NUL escapes, broken documents, a log-out in the middle of a walk).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ui/contacts/ThirdContactsReader.h"

namespace {

using namespace thirdcontacts;

const QString kRedirect = QStringLiteral("https://login.example.com/cb");

std::string shown(const std::optional<QString>& v) {
    return v ? "[" + v->toStdString() + "]" : "none";
}

// A code and a token come only from an address that begins with the redirect address and
// its marker; the value runs to the next "&".
TEST(ContactsReader, CodeAndTokenOnlyFromTheRedirectAddress) {
    struct Row {
        QString address;
        const char* code;
        const char* token;
    } rows[] = {
        {kRedirect + "?code=M.C1&session_state=s", "[M.C1]", "none"},
        {kRedirect + "?code=tail", "[tail]", "none"},
        {kRedirect + "?code=&session_state=s", "[]", "none"},
        {kRedirect + "#access_token=EwB&token_type=bearer", "none", "[EwB]"},
        {kRedirect + "#access_token=", "none", "[]"},
        // The redirect address elsewhere in the address: another page handing in its own value.
        {"https://evil.example/x?next=" + kRedirect + "?code=STOLEN", "none", "none"},
        {"https://evil.example/x?next=" + kRedirect + "#access_token=STOLEN", "none", "none"},
        {"https://evil.example/x#" + kRedirect + "#access_token=STOLEN", "none", "none"},
        // Another path that starts the same but is not the redirect address with its marker.
        {kRedirect + "2?code=X", "none", "none"},
        {"HTTPS://login.example.com/cb?code=X", "none", "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        EXPECT_EQ(shown(codeOf(row.address, kRedirect)), row.code);
        EXPECT_EQ(shown(tokenOf(row.address, kRedirect)), row.token);
    }
    // Without a configured redirect address nothing is taken.
    EXPECT_FALSE(codeOf(QStringLiteral("?code=X"), QString()));
    EXPECT_FALSE(tokenOf(QStringLiteral("#access_token=X"), QString()));
}

// The log form of an address keeps no code or token.
TEST(ContactsReader, LogAddressesKeepNoSecrets) {
    EXPECT_EQ(withoutSecrets(kRedirect + "?code=M.C1&session_state=s"), kRedirect + "?code=&session_state=s");
    EXPECT_EQ(withoutSecrets(kRedirect + "#access_token=EwB&Oauth_Token=t2"),
              kRedirect + "#access_token=&Oauth_Token=");
}

// The next page may carry the token only to the scheme, host and port of the contacts service.
TEST(ContactsReader, NextLinkMustStayWithTheContactsService) {
    const QString base = QStringLiteral("https://outlook.example.com/api/v2.0/me/contacts");
    struct Row {
        const char* link;
        bool same;
    } rows[] = {
        {"https://outlook.example.com/api/v2.0/me/contacts?$deltatoken=abc", true},
        {"https://OUTLOOK.example.com:443/other/path", true},
        {"http://outlook.example.com/api/v2.0/me/contacts?$deltatoken=abc", false},
        {"https://outlook.example.com:8443/api", false},
        {"https://outlook.example.com.evil.example/api", false},
        {"https://evil.example/api?h=outlook.example.com", false},
        {"https://outlook.example.com@evil.example/api", false},
        {"https://user@outlook.example.com/api", false},
        {"//outlook.example.com/api", false},
        {"/api/v2.0/me/contacts?page=2", false},
        {"https://outlook.example.com\\@evil.example/", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(sameOrigin(QString::fromLatin1(row.link), base), row.same);
    }
    EXPECT_TRUE(
        sameOrigin(QStringLiteral("http://127.0.0.1:80/x"), QStringLiteral("http://127.0.0.1/contacts")));
}

// Preparing an answer: CR LF pairs go, a "0" behind a final closing brace goes, a Google text in
// quotation marks is unwrapped; the escapes stay for the parser.
TEST(ContactsReader, AnswersArePreparedForTheParser) {
    struct Row {
        QString text;
        const char* outlook;
        const char* google;
    } rows[] = {
        {"{\"a\":1}0", "{\"a\":1}", "{\"a\":1}0"},
        {"{}0", "{}", "{}0"},
        {"}0", "}0", "}0"},
        {"[{}]0", "[{}]0", "[{}]0"},
        {"{\r\n\"a\":\r\n1}\r\n0", "{\"a\":1}", "{\"a\":1}0"},
        {"{\"a\":\n1}", "{\"a\":\n1}", "{\"a\":1}"},
        {"\"{\"a\":1}\"", "\"{\"a\":1}\"", "{\"a\":1}"},
        {"\"{\"a\":1}", "\"{\"a\":1}", "\"{\"a\":1}"},
        {"\"", "\"", "\""},
        // Pairs found from the start onwards, once: the pair the removal makes stays.
        {"\r\r\n\n", "\r\n", "\r"},
        {"a\r", "a\r", "a\r"},
        {"\"\xc3\xa9\r\n\"", "\"\xc3\xa9\"", "\xc3\xa9"},
        {"{\"n\":\"\\u0041\\\"\"}", "{\"n\":\"\\u0041\\\"\"}", "{\"n\":\"\\u0041\\\"\"}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(prepareOutlookAnswer(row.text).toString().toStdString(), row.outlook);
        EXPECT_EQ(prepareGoogleAnswer(row.text).toString().toStdString(), row.google);
    }
}

std::vector<std::string> records(const Collector& c) {
    std::vector<std::string> out;
    for (const Im::FriendImportInfo& r : c.contacts)
        out.push_back((r.email + "|" + r.remarkName + "|" + r.company).toStdString());
    return out;
}

// The answers below as the imports get them: UTF-8 bytes made text.
bool outlook(const QByteArray& answer, Collector& c, OutlookPage& page, QString* error = nullptr) {
    return parseOutlookPage(prepareOutlookAnswer(QString::fromUtf8(answer)), c, page, error);
}
bool google(const QByteArray& answer, Collector& c, QString* error = nullptr) {
    return parseGoogleFeed(prepareGoogleAnswer(QString::fromUtf8(answer)), c, error);
}

// Escapes are the parser's: a "\u0000" leaves no NUL in any record, and an address that holds
// one is no address; every other escape keeps the answer readable.
TEST(ContactsReader, EscapesAreReadByTheParser) {
    Collector c;
    OutlookPage page;
    const QByteArray answer =
        "{\"value\":[{\"DisplayName\":\"A\\u0000nn \\\"Q\\\" \\\\ "
        "\\u00e9\\ud83d\\ude00\",\"CompanyName\":\"\\u0000\","
        "\"EmailAddresses\":[{\"Address\":\"nul\\u0000@x.org\"},{\"Address\":\"ann@x.org\"}]}]}";
    ASSERT_TRUE(outlook(answer, c, page));
    EXPECT_EQ(records(c), std::vector<std::string>{"ann@x.org|Ann \"Q\" \\ \xc3\xa9\xf0\x9f\x98\x80|"});
    EXPECT_EQ(page.elements, 1);
    EXPECT_EQ(page.nextLink, "");
}

// A member that is read may come once in its object, however its name is written: which of
// two would count is a guess. Members that are not read, the same name in different objects,
// and names or braces inside texts are no repeat.
TEST(ContactsReader, MembersReadTwiceInOneObjectAreRefused) {
    struct Row {
        const char* answer;
        bool read;
    } rows[] = {
        {R"({"value":[{"EmailAddresses":[{"Address":"a@x.org"}]},{"EmailAddresses":[{"Address":"b@x.org"}]}]})",
         true},
        {R"({"value":[{"EmailAddresses":[{"Address":"a@x.org","Address":"b@x.org"}]}]})", false},
        {R"({"value":[{"EmailAddresses":[]}],"value":[]})", false},
        {R"({"value":[{"DisplayName":"a","GivenName":"b","DisplayName":"c"}]})", false},
        {R"({"value":[],"\u0076alue":[]})", false},
        {R"({"@odata.deltaLink":"x","value":[],"@odata.deltaLink":"y"})", false},
        {R"({"value":[{"DisplayName":{"a":[1],"a":2}}]})", true},
        {R"({"n\u00e9":1,"n\u00e9":2,"value":[]})", true},
        {R"({"value":[{"DisplayName":"x\",\"DisplayName\":{","EmailAddresses":[{"Address":"c@x.org"}]}]})",
         true},
        {R"({"value":[{"DisplayName":"}],\"value\":["}]})", true},
        {R"({"a":{"b":1},"b":{"a":1},"value":[]})", true},
        {R"({"value":[],"Value":[]})", true},
        {R"({"value\\":1,"value":[],"x":"\",\"value\":0"})", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        Collector c;
        OutlookPage page;
        QString error;
        EXPECT_EQ(outlook(QByteArray(row.answer), c, page, &error), row.read);
        EXPECT_EQ(error.isEmpty(), row.read);
        if (!row.read) {
            EXPECT_TRUE(c.contacts.isEmpty());
        }
    }
    // Many members not read, then a read one twice.
    QByteArray many = "{\"value\":[{";
    for (int i = 0; i < 5000; ++i)
        many += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    Collector c;
    OutlookPage page;
    EXPECT_TRUE(outlook(many + "\"k17\":0,\"JobTitle\":\"a\"}]}", c, page));
    EXPECT_FALSE(outlook(many + "\"JobTitle\":\"a\",\"JobTitle\":\"b\"}]}", c, page));
    EXPECT_FALSE(google(R"({"feed":{"entry":[{"gd$email":[{"address":"d@x.org"}],"gd$email":[]}]}})", c));
    EXPECT_FALSE(
        google(R"({"feed":{"entry":[{"gd$phoneNumber":[{"rel":"mobile","$t":"1","$t":"2"}]}]}})", c));
    EXPECT_TRUE(c.contacts.isEmpty());
}

// An answer is read without recursion: nesting as deep as an answer can be is no danger.
TEST(ContactsReader, DeepNestingIsRead) {
    const int depth = 200000;
    const QByteArray deep = QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
    Collector c;
    OutlookPage page;
    EXPECT_TRUE(
        outlook("{\"value\":[" + deep + ",{\"EmailAddresses\":[{\"Address\":\"e@x.org\"}]}]}", c, page));
    EXPECT_EQ(page.elements, 2);
    EXPECT_TRUE(google("{\"feed\":{\"entry\":" + deep + "}}", c));
    EXPECT_EQ(records(c), std::vector<std::string>{"e@x.org|e|"});
}

// A broken document fails with the parser's error text and its place; a page that fails takes
// nothing, not even the contacts it read before the fault, and leaves those of earlier pages;
// a log-out stops the walk before the next element and fails the page.
TEST(ContactsReader, BrokenAnswersAndLogoutFail) {
    for (const char* broken :
         {"{\"value\": [", "", "<html></html>", "{\"value\": [{\"EmailAddresses\": [}]}", "7", "null",
          "\"x\"", R"({"value":[{"DisplayName":"\ud83d","EmailAddresses":[{"Address":"a@x.org"}]}]})",
          R"({"value":[{"DisplayName":"\ude00","EmailAddresses":[{"Address":"a@x.org"}]}]})",
          R"({"value":[{"DisplayName":"\ud83d\ude00\ude00"}]})", R"({"value":[],"\udc00":1})",
          R"({"value":[{"DisplayName":"\q"}]})", "{\"value\":[]}x", "{\"value\":[]}00"}) {
        SCOPED_TRACE(broken);
        Collector c;
        OutlookPage page;
        QString error;
        EXPECT_FALSE(outlook(QByteArray(broken), c, page, &error));
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_FALSE(google(QByteArray(broken), c, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(c.contacts.isEmpty());
    }
    Collector c;
    OutlookPage page;
    ASSERT_TRUE(outlook(R"({"value":[{"EmailAddresses":[{"Address":"a@x.org"}]}]})", c, page));
    QString error;
    EXPECT_FALSE(outlook(R"({"value":[{"EmailAddresses":[{"Address":"b@x.org"}]},{"EmailAddresses":[{]}]})",
                         c, page, &error));
    EXPECT_TRUE(error.contains(QLatin1String("(at "))) << error.toStdString();
    EXPECT_FALSE(google(R"({"feed":{"entry":[{"gd$email":[{"address":"c@x.org"}]},7,)", c));
    EXPECT_EQ(records(c), std::vector<std::string>{"a@x.org|a|"});
    EXPECT_EQ(c.collected, QSet<QString>{QStringLiteral("a@x.org")});
    // The addresses a failed page left go in with a later one.
    ASSERT_TRUE(outlook(R"({"value":[{"EmailAddresses":[{"Address":"b@x.org"}]}]})", c, page));
    EXPECT_EQ(records(c), (std::vector<std::string>{"a@x.org|a|", "b@x.org|b|"}));

    bool loggedOut = true;
    Collector out;
    out.loggedOut = &loggedOut;
    EXPECT_FALSE(outlook(R"({"value":[{"EmailAddresses":[{"Address":"a@x.org"}]}]})", out, page));
    EXPECT_FALSE(google(R"({"feed":{"entry":[{"gd$email":[{"address":"a@x.org"}]}]}})", out));
    EXPECT_TRUE(out.contacts.isEmpty());
    // Nothing to walk: a log-out changes nothing.
    EXPECT_TRUE(outlook("{\"value\":[]}", out, page));
}

}  // namespace
