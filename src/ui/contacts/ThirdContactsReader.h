// What the Outlook and Google contact imports read from outside: the addresses the provider's
// pages lead the web view to (the redirect with the authorisation code or the access token, a
// refusal), the next-page link of an Outlook answer, and the answers themselves, made into
// import records. Pure functions over Qt Core and the RapidJSON reader, so they can be tested and fuzzed
// without a web engine. Any thread, one collector per thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "im/ImTypes.h"

namespace thirdcontacts {

// Longest address taken from a provider.
constexpr int kMaxAddressLength = 64;

// The place-holders of the configured templates.
extern const char* const kRedirectPlaceholder;  // "korvani_receive_result_url"
extern const char* const kCodePlaceholder;      // "korvani_access_code"
extern const char* const kTokenPlaceholder;     // "korvani_access_token"

// `text` with every `placeholder` replaced by `value` (case-sensitive, inserted unchanged).
QString fill(QString text, const char* placeholder, const QString& value);

// The authorisation code of an address that begins with redirectUrl + "?code=": the text up to
// the next "&" or the end (possibly empty). Nothing for any other address: a page elsewhere
// that merely holds the redirect address hands in no code.
std::optional<QString> codeOf(const QString& address, const QString& redirectUrl);
// The same for the access token after redirectUrl + "#access_token=".
std::optional<QString> tokenOf(const QString& address, const QString& redirectUrl);
// The provider reports that the user refused.
bool isRefusal(const QString& address);
// The address for a log line, with the values of code and token parameters removed.
QString withoutSecrets(const QString& address);

// True when `link` has the scheme, host and port of `base` (the default port of its scheme
// when it names none): the next page of an Outlook answer may be fetched with the token.
bool sameOrigin(const QString& link, const QString& base);
// A 2xx HTTP status.
bool isSuccessStatus(long status);

// An answer text as the parser reads it, without a copy: the characters of [begin, end) of
// `text`, less CR LF pairs (found from the start onwards) and, for Google, every line feed
// left then.
struct PreparedAnswer {
    QString text;
    int begin = 0;
    int end = 0;
    bool dropLineFeeds = false;

    // The characters the parser reads, as one text.
    QString toString() const;
};

// An Outlook answer ready for parsing: CR LF pairs left out, and the "0" that follows a
// closing brace ending the text ("{...}0").
PreparedAnswer prepareOutlookAnswer(const QString& text);
// A Google answer: a text wrapped in quotation marks unwrapped, then CR LF pairs and line feeds
// left out.
PreparedAnswer prepareGoogleAnswer(const QString& text);

// The records of one import, gathered over its pages.
struct Collector {
    // The account's own address, lower-cased: never imported.
    QString ownName;
    QList<Im::FriendImportInfo> contacts;
    // The addresses taken so far (exact text).
    QSet<QString> collected;
    // Looked at before each element; when it is set the walk stops and the page fails.
    const bool* loggedOut = nullptr;

    // Not empty, not taken yet, holding "@" and no NUL, not the own address (exact
    // comparison), at most kMaxAddressLength characters.
    bool accepts(const QString& address) const;
    // Appends a copy of `record` with `address`; an empty remark name becomes the address up to
    // its first "@".
    void take(const Im::FriendImportInfo& record, const QString& address);
};

// One Outlook page: how many elements its "value" array had and its "@odata.deltaLink".
struct OutlookPage {
    int elements = 0;
    QString nextLink;
};

// Reads an Outlook answer into the collector, as the parser goes through it (no document is
// built). False when it is no JSON document (the parser's error text and place in `error`), when
// the answer, one of its contacts or address entries names a member that is read twice (which
// of the two counts would be a guess), or when the walk was stopped by a log-out. An answer
// without a "value" array is a page without elements.
bool parseOutlookPage(const PreparedAnswer& answer, Collector& collector, OutlookPage& page,
                      QString* error = nullptr);
// Reads a Google contacts feed ("feed"/"entry") into the collector; false as above.
bool parseGoogleFeed(const PreparedAnswer& answer, Collector& collector, QString* error = nullptr);

}  // namespace thirdcontacts
