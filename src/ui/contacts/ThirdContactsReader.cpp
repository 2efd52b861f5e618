#include "ui/contacts/ThirdContactsReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace thirdcontacts {

const char* const kRedirectPlaceholder = "korvani_receive_result_url";
const char* const kCodePlaceholder = "korvani_access_code";
const char* const kTokenPlaceholder = "korvani_access_token";

namespace {

// The text after `prefix` at the start of `address`, up to the next "&".
std::optional<QString> valueAfter(const QString& address, const QString& prefix) {
    if (prefix.isEmpty() || !address.startsWith(prefix)) return std::nullopt;
    const int end = address.indexOf(QLatin1Char('&'), prefix.size());
    return end < 0 ? address.mid(prefix.size()) : address.mid(prefix.size(), end - prefix.size());
}

// A text member; anything else gives an empty text. NUL characters an escape put in are
// dropped, so no record carries one.
QString text(const QJsonObject& object, const char* key) {
    QString value = object.value(QLatin1String(key)).toString();
    value.remove(QChar(0));
    return value;
}

// The first element of an array member when it is a text.
QString firstText(const QJsonObject& object, const char* key) {
    QString value = object.value(QLatin1String(key)).toArray().at(0).toString();
    value.remove(QChar(0));
    return value;
}

// "$t" of an object member, as the Google feed wraps its texts.
QString wrapped(const QJsonObject& object, const char* key) {
    return text(object.value(QLatin1String(key)).toObject(), "$t");
}

// Deeper than this no answer is read (the document parser stops there as well).
constexpr int kMaxNesting = 1024;

// One object or array the name scan is in.
struct Frame {
    bool object = false;
    bool wantName = false;
    // The names so far: looked through while few, hashed when there are many.
    std::vector<std::string_view> few;
    std::unordered_set<std::string_view> many;

    void clear() {
        few.clear();
        // A fresh set: clearing a large one would go over all its buckets each time.
        if (!many.empty()) std::unordered_set<std::string_view>().swap(many);
    }
    // False when `name` was there already.
    bool add(std::string_view name) {
        if (few.size() < 16) {
            if (std::find(few.begin(), few.end(), name) != few.end()) return false;
            few.push_back(name);
            return true;
        }
        if (many.empty()) many.insert(few.begin(), few.end());
        return many.insert(name).second;
    }
};

// The name a member's text stands for, as far as telling names apart goes: the text between
// the quotation marks with its escapes of ASCII characters decoded. Every name holding another
// character (written or escaped) is taken to be one and the same name, so no two names that
// could read alike are ever told apart; the contacts services use ASCII names only.
std::string_view nameOf(std::string_view quoted, std::deque<std::string>& decoded) {
    if (quoted.find('\\') == std::string_view::npos) {
        for (const char ch : quoted)
            if (static_cast<unsigned char>(ch) >= 0x80) return std::string_view("\x80", 1);
        return quoted;
    }
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(quoted[i]);
        if (ch == '\\' && i + 1 < quoted.size()) {
            ch = static_cast<unsigned char>(quoted[++i]);
            switch (ch) {
                case 'b':
                    ch = '\b';
                    break;
                case 'f':
                    ch = '\f';
                    break;
                case 'n':
                    ch = '\n';
                    break;
                case 'r':
                    ch = '\r';
                    break;
                case 't':
                    ch = '\t';
                    break;
                case 'u': {
                    bool ok = false;
                    const unsigned unit = QByteArray(quoted.data() + i + 1,
                                                     int(std::min<std::size_t>(4, quoted.size() - i - 1)))
                                              .toUInt(&ok, 16);
                    if (!ok || unit >= 0x80) return std::string_view("\x80", 1);
                    ch = static_cast<unsigned char>(unit);
                    i += 4;
                    break;
                }
                default:
                    break;  // the character itself
            }
        }
        if (ch >= 0x80) return std::string_view("\x80", 1);
        out.push_back(char(ch));
    }
    decoded.push_back(std::move(out));
    return decoded.back();
}

// True when some object of the document names a member twice, or the document nests deeper
// than kMaxNesting. Such an answer is not read: names of one object are to be unique, and the
// document parser keeps memory of a replaced member's value. Only the strings and the
// brackets, braces and commas between them are looked at; a document that is no JSON at all
// is left to the parser to refuse.
bool repeatsANameOrNestsTooDeep(const QByteArray& answer) {
    std::vector<Frame> frames;
    std::size_t depth = 0;
    std::deque<std::string> decoded;
    const char* data = answer.constData();
    const std::size_t size = std::size_t(answer.size());
    for (std::size_t i = 0; i < size; ++i) {
        switch (data[i]) {
            case '"': {
                std::size_t end = i + 1;
                while (end < size && data[end] != '"') end += data[end] == '\\' ? 2 : 1;
                if (end >= size) return false;
                if (depth > 0 && frames[depth - 1].object && frames[depth - 1].wantName) {
                    Frame& frame = frames[depth - 1];
                    const std::string_view name =
                        nameOf(std::string_view(data + i + 1, end - i - 1), decoded);
                    if (!frame.add(name)) return true;
                    frame.wantName = false;
                }
                i = end;
                break;
            }
            case '{':
            case '[':
                if (depth == kMaxNesting) return true;
                if (frames.size() == depth) frames.emplace_back();
                frames[depth].object = data[i] == '{';
                frames[depth].wantName = frames[depth].object;
                frames[depth].clear();
                ++depth;
                break;
            case '}':
            case ']':
                if (depth == 0) return false;
                --depth;
                break;
            case ',':
                if (depth > 0 && frames[depth - 1].object) frames[depth - 1].wantName = true;
                break;
            default:
                break;
        }
    }
    return false;
}

bool parseDocument(const QByteArray& answer, QJsonObject& root, QString* error) {
    if (repeatsANameOrNestsTooDeep(answer)) {
        if (error) *error = QStringLiteral("a name repeated in one object, or nested too deep");
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parse);
    if (doc.isNull()) {
        if (error) *error = parse.errorString();
        return false;
    }
    root = doc.object();
    return true;
}

bool stopped(const Collector& collector) {
    return collector.loggedOut && *collector.loggedOut;
}

}  // namespace

QString fill(QString text, const char* placeholder, const QString& value) {
    return text.replace(QLatin1String(placeholder), value, Qt::CaseSensitive);
}

std::optional<QString> codeOf(const QString& address, const QString& redirectUrl) {
    if (redirectUrl.isEmpty()) return std::nullopt;
    return valueAfter(address, redirectUrl + QStringLiteral("?code="));
}

std::optional<QString> tokenOf(const QString& address, const QString& redirectUrl) {
    if (redirectUrl.isEmpty()) return std::nullopt;
    return valueAfter(address, redirectUrl + QStringLiteral("#access_token="));
}

bool isRefusal(const QString& address) {
    return address.contains(QLatin1String("error=access_denied"));
}

QString withoutSecrets(const QString& address) {
    static const QRegularExpression secret(QStringLiteral("((?:code|access_token|oauth_token)=)[^&]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = address;
    return out.replace(secret, QStringLiteral("\\1"));
}

bool sameOrigin(const QString& link, const QString& base) {
    const QUrl a(link, QUrl::StrictMode);
    const QUrl b(base, QUrl::StrictMode);
    // A link with user information could name one host to this parser and another to the
    // transfer's; such a link is never the provider's own.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty() || !a.userInfo().isEmpty()) return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower()) return false;
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    return a.host() == b.host() && a.port(defaultPort) == b.port(defaultPort);
}

bool isSuccessStatus(long status) {
    return status >= 200 && status <= 299;
}

QByteArray prepareOutlookAnswer(const QString& text) {
    QString prepared = text;
    prepared.remove(QStringLiteral("\r\n"));
    const int n = prepared.size();
    if (n >= 3 && prepared.at(0) == QLatin1Char('{') && prepared.at(n - 2) == QLatin1Char('}') &&
        prepared.at(n - 1) == QLatin1Char('0'))
        prepared.chop(1);
    return prepared.toUtf8();
}

QByteArray prepareGoogleAnswer(const QString& text) {
    QString prepared = text;
    if (prepared.size() >= 2 && prepared.startsWith(QLatin1Char('"')) && prepared.endsWith(QLatin1Char('"')))
        prepared = prepared.mid(1, prepared.size() - 2);
    prepared.remove(QStringLiteral("\r\n"));
    prepared.remove(QLatin1Char('\n'));
    return prepared.toUtf8();
}

bool Collector::accepts(const QString& address) const {
    return !address.isEmpty() && !collected.contains(address) && address.contains(QLatin1Char('@')) &&
           !address.contains(QChar(0)) && address != ownName && address.size() <= kMaxAddressLength;
}

void Collector::take(const Im::FriendImportInfo& record, const QString& address) {
    Im::FriendImportInfo copy = record;
    copy.email = address;
    if (copy.remarkName.isEmpty()) copy.remarkName = address.left(address.indexOf(QLatin1Char('@')));
    collected.insert(address);
    contacts.append(copy);
}

bool parseOutlookPage(const QByteArray& answer, Collector& collector, OutlookPage& page, QString* error) {
    QJsonObject root;
    if (!parseDocument(answer, root, error)) return false;
    page = OutlookPage();
    const QJsonArray elements = root.value(QLatin1String("value")).toArray();
    for (const QJsonValue& value : elements) {
        if (stopped(collector)) {
            if (error) *error = QStringLiteral("logged out");
            return false;
        }
        ++page.elements;
        const QJsonObject element = value.toObject();
        Im::FriendImportInfo record;
        record.remarkName = text(element, "DisplayName");
        record.mobilePhone = text(element, "MobilePhone1");
        record.workPhone = firstText(element, "BusinessPhones");
        record.homePhone = firstText(element, "HomePhones");
        record.company = text(element, "CompanyName");
        record.duties = text(element, "JobTitle");
        record.birthday = text(element, "Birthday");
        const QJsonArray addresses = element.value(QLatin1String("EmailAddresses")).toArray();
        for (const QJsonValue& entry : addresses) {
            const QString address = entry.toObject().value(QLatin1String("Address")).toString();
            if (collector.accepts(address)) collector.take(record, address);
        }
    }
    page.nextLink = root.value(QLatin1String("@odata.deltaLink")).toString();
    return true;
}

bool parseGoogleFeed(const QByteArray& answer, Collector& collector, QString* error) {
    QJsonObject root;
    if (!parseDocument(answer, root, error)) return false;
    const QJsonArray entries =
        root.value(QLatin1String("feed")).toObject().value(QLatin1String("entry")).toArray();
    for (const QJsonValue& value : entries) {
        if (stopped(collector)) {
            if (error) *error = QStringLiteral("logged out");
            return false;
        }
        const QJsonObject entry = value.toObject();
        Im::FriendImportInfo record;
        record.remarkName = wrapped(entry, "title");
        // The first organisation with a name gives company and title; those before it leave
        // theirs until it is found.
        for (const QJsonValue& org : entry.value(QLatin1String("gd$organization")).toArray()) {
            const QJsonObject o = org.toObject();
            record.company = wrapped(o, "gd$orgName");
            record.duties = wrapped(o, "gd$orgTitle");
            if (!record.company.isEmpty()) break;
        }
        // A later number of a kind replaces an earlier one.
        for (const QJsonValue& phone : entry.value(QLatin1String("gd$phoneNumber")).toArray()) {
            const QJsonObject p = phone.toObject();
            const QString rel = p.value(QLatin1String("rel")).toString();
            if (rel.contains(QLatin1String("mobile")))
                record.mobilePhone = text(p, "$t");
            else if (rel.contains(QLatin1String("work")))
                record.workPhone = text(p, "$t");
        }
        for (const QJsonValue& mail : entry.value(QLatin1String("gd$email")).toArray()) {
            const QString address = mail.toObject().value(QLatin1String("address")).toString();
            if (collector.accepts(address)) collector.take(record, address);
        }
    }
    return true;
}

}  // namespace thirdcontacts
