#include "ui/contacts/ThirdContactsReader.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

// RapidJSON 1.1.0's stack adds to its null pointer before it first grows (harmless, and changed
// in later versions): the sanitizer's pointer-overflow check leaves its functions alone.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <cstddef>
#include <initializer_list>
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

using Utf16 = rapidjson::UTF16<char16_t>;

// The texts the parser hands over. An escaped low surrogate without its high one ("\\udc00")
// passes the parser's own checks and would stop it on an assertion: it is written as it is,
// and the walk refuses the answer as it does one with a lone high surrogate.
struct AnswerUtf16 : Utf16 {
    template <typename OutputStream>
    static void Encode(OutputStream& os, unsigned codepoint) {
        if (codepoint >= 0xD800 && codepoint <= 0xDFFF)
            os.Put(Ch(codepoint));
        else
            Utf16::Encode(os, codepoint);
    }
};

// False when [s, s + n) holds a surrogate that is not one of a pair.
bool pairedSurrogates(const char16_t* s, rapidjson::SizeType n) {
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            ++i;
        else if (s[i] >= 0xD800 && s[i] <= 0xDFFF)
            return false;
    }
    return true;
}

// A prepared answer as the parser's input: its characters one by one, the left-out ones
// passed over as they come.
class AnswerStream {
public:
    using Ch = char16_t;

    explicit AnswerStream(const PreparedAnswer& answer)
        : m_data(reinterpret_cast<const char16_t*>(answer.text.constData())),
          m_pos(answer.begin),
          m_end(answer.end),
          m_dropLineFeeds(answer.dropLineFeeds) {
        pass();
    }

    Ch Peek() const { return m_pos < m_end ? m_data[m_pos] : 0; }
    Ch Take() {
        if (m_pos >= m_end) return 0;
        const Ch ch = m_data[m_pos++];
        pass();
        return ch;
    }
    // The place in the whole text, for error reports.
    std::size_t Tell() const { return std::size_t(m_pos); }

    // Nothing is written to an answer.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    void pass() {
        while (m_pos < m_end) {
            if (m_data[m_pos] == u'\r' && m_pos + 1 < m_end && m_data[m_pos + 1] == u'\n')
                m_pos += 2;
            else if (m_dropLineFeeds && m_data[m_pos] == u'\n')
                ++m_pos;
            else
                break;
        }
    }

    const char16_t* m_data;
    int m_pos;
    int m_end;
    bool m_dropLineFeeds;
};

// The index of the name [s, s + n) among `names` (ASCII), or -1.
int indexOf(const char16_t* s, rapidjson::SizeType n, std::initializer_list<const char*> names) {
    int index = 0;
    for (const char* name : names) {
        rapidjson::SizeType i = 0;
        while (i < n && name[i] != 0 && s[i] == char16_t(static_cast<unsigned char>(name[i]))) ++i;
        if (i == n && name[i] == 0) return index;
        ++index;
    }
    return -1;
}

// A text value without the NUL characters an escape may have put in, so no record carries one.
QString fieldText(const char16_t* s, rapidjson::SizeType n) {
    QString text(reinterpret_cast<const QChar*>(s), int(n));
    text.remove(QChar(0));
    return text;
}

// One reading of an answer as the parser reports it: the containers open, the member each
// object is at, and the members read so far in each. What a container or value means is the
// subclass's: it names the kind of every container opened and takes the values it reads.
class Walk : public rapidjson::BaseReaderHandler<Utf16, Walk> {
public:
    // Containers nothing is read from.
    static constexpr int kSkip = 0;
    static constexpr const char* kLoneSurrogate = "a text with a lone surrogate";

    struct Frame {
        int kind = kSkip;
        bool object = false;
        int key = -1;       // the member being read, -1 for one that is not
        unsigned seen = 0;  // the members read so far, one bit each
        int items = 0;      // array items so far
    };

    virtual ~Walk() = default;

    // Parses the whole answer; on failure the collector is as it was before.
    bool run(const PreparedAnswer& answer, Collector& collector, QString* error) {
        const int before = collector.contacts.size();
        AnswerStream stream(answer);
        rapidjson::GenericReader<Utf16, AnswerUtf16> reader;
        const rapidjson::ParseResult result =
            reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream,
                                                                                                 *this);
        if (result && !m_sawContainer) fail(QStringLiteral("the answer is no object or array"));
        if (result && m_failure.isEmpty()) return true;
        if (error) {
            *error = !m_failure.isEmpty()
                         ? m_failure
                         : QStringLiteral("%1 (at %2)")
                               .arg(QString::fromLatin1(rapidjson::GetParseError_En(result.Code())))
                               .arg(result.Offset());
        }
        while (collector.contacts.size() > before)
            collector.collected.remove(collector.contacts.takeLast().email);
        return false;
    }

    // The parser's events.
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool Key(const char16_t* s, rapidjson::SizeType n, bool) {
        if (!pairedSurrogates(s, n)) return fail(QLatin1String(kLoneSurrogate));
        Frame& frame = m_frames.back();
        frame.key = frame.kind == kSkip ? -1 : keyOf(frame.kind, s, n);
        if (frame.key < 0) return true;
        if (frame.seen & (1u << frame.key)) return fail(QStringLiteral("a member read twice in one object"));
        frame.seen |= 1u << frame.key;
        return true;
    }
    bool String(const char16_t* s, rapidjson::SizeType n, bool) {
        return pairedSurrogates(s, n) ? value(s, n) : fail(QLatin1String(kLoneSurrogate));
    }
    // Null, booleans and numbers: no text.
    bool Default() { return value(nullptr, 0); }

protected:
    // The member index of a name in an object of `kind`, -1 for a member not read.
    virtual int keyOf(int kind, const char16_t* s, rapidjson::SizeType n) const = 0;
    // The kind of a container opened in `parent` (its member or item), or of the root.
    virtual int kindOf(const Frame* parent, bool object) = 0;
    // A new item in the array `parent`, before it is read; false ends the reading.
    virtual bool item(const Frame& parent) {
        (void)parent;
        return true;
    }
    // A value that is no container in `parent`: its text, or null for a value that is none.
    virtual void scalar(const Frame& parent, const char16_t* s, rapidjson::SizeType n) = 0;
    // The container `frame` ended.
    virtual void closed(const Frame& frame) = 0;

    bool fail(const QString& why) {
        if (m_failure.isEmpty()) m_failure = why;
        return false;
    }

private:
    bool enter() {
        if (m_frames.empty()) return true;
        Frame& parent = m_frames.back();
        if (parent.object) return true;
        ++parent.items;
        return parent.kind == kSkip || item(parent);
    }
    bool open(bool object) {
        if (!enter()) return false;
        Frame frame;
        const Frame* parent = m_frames.empty() ? nullptr : &m_frames.back();
        frame.kind = parent && parent->kind == kSkip ? kSkip : kindOf(parent, object);
        frame.object = object;
        m_frames.push_back(frame);
        m_sawContainer = true;
        return true;
    }
    bool close() {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        if (frame.kind != kSkip) closed(frame);
        return m_failure.isEmpty();
    }
    bool value(const char16_t* s, rapidjson::SizeType n) {
        if (m_frames.empty()) return true;  // a root that is no container: refused at the end
        if (!enter()) return false;
        const Frame& parent = m_frames.back();
        if (parent.kind != kSkip) scalar(parent, s, n);
        return true;
    }

    std::vector<Frame> m_frames;
    QString m_failure;
    bool m_sawContainer = false;
};

bool stopped(const Collector& collector) {
    return collector.loggedOut && *collector.loggedOut;
}

// The contacts of one import record, its addresses gathered until the contact ends, then
// taken in their order.
struct Contact {
    Im::FriendImportInfo record;
    QStringList addresses;

    void takeInto(Collector& collector) {
        for (const QString& address : addresses)
            if (collector.accepts(address)) collector.take(record, address);
        *this = Contact();
    }
};

// An Outlook answer: {"value": [contact...], "@odata.deltaLink": next}, a contact holding the
// record fields, "BusinessPhones" and "HomePhones" arrays (the first number counts) and
// "EmailAddresses" [{"Address": ...}].
class OutlookWalk : public Walk {
public:
    OutlookWalk(Collector& collector, OutlookPage& page) : m_collector(collector), m_page(page) {}

private:
    enum Kind { Root = 1, List, Element, BusinessPhones, HomePhones, Addresses, Address };
    enum RootKey { Value, Next };
    enum ElementKey { DisplayName, Mobile, Business, Home, Company, Job, Birthday, Emails };

    int keyOf(int kind, const char16_t* s, rapidjson::SizeType n) const override {
        switch (kind) {
            case Root:
                return indexOf(s, n, {"value", "@odata.deltaLink"});
            case Element:
                return indexOf(s, n,
                               {"DisplayName", "MobilePhone1", "BusinessPhones", "HomePhones", "CompanyName",
                                "JobTitle", "Birthday", "EmailAddresses"});
            case Address:
                return indexOf(s, n, {"Address"});
            default:
                return -1;
        }
    }
    int kindOf(const Frame* parent, bool object) override {
        if (!parent) return object ? Root : kSkip;
        switch (parent->kind) {
            case Root:
                return !object && parent->key == Value ? List : kSkip;
            case List:
                return object ? Element : kSkip;
            case Element:
                if (object) return kSkip;
                return parent->key == Business ? BusinessPhones
                       : parent->key == Home   ? HomePhones
                       : parent->key == Emails ? Addresses
                                               : kSkip;
            case Addresses:
                return object ? Address : kSkip;
            default:
                return kSkip;
        }
    }
    bool item(const Frame& parent) override {
        if (parent.kind != List) return true;
        if (stopped(m_collector)) return fail(QStringLiteral("logged out"));
        ++m_page.elements;
        return true;
    }
    void scalar(const Frame& parent, const char16_t* s, rapidjson::SizeType n) override {
        const QString text = s ? fieldText(s, n) : QString();
        Im::FriendImportInfo& r = m_contact.record;
        switch (parent.kind) {
            case Root:
                if (parent.key == Next)
                    m_page.nextLink = s ? QString(reinterpret_cast<const QChar*>(s), int(n)) : QString();
                break;
            case Element:
                switch (parent.key) {
                    case DisplayName:
                        r.remarkName = text;
                        break;
                    case Mobile:
                        r.mobilePhone = text;
                        break;
                    case Company:
                        r.company = text;
                        break;
                    case Job:
                        r.duties = text;
                        break;
                    case Birthday:
                        r.birthday = text;
                        break;
                    default:
                        break;
                }
                break;
            case BusinessPhones:
                if (parent.items == 1) r.workPhone = text;
                break;
            case HomePhones:
                if (parent.items == 1) r.homePhone = text;
                break;
            case Address:
                if (parent.key == 0 && s)
                    m_contact.addresses << QString(reinterpret_cast<const QChar*>(s), int(n));
                break;
            default:
                break;
        }
    }
    void closed(const Frame& frame) override {
        if (frame.kind == Element) m_contact.takeInto(m_collector);
    }

    Collector& m_collector;
    OutlookPage& m_page;
    Contact m_contact;
};

// A Google feed: {"feed": {"entry": [entry...]}}, an entry holding "title" {"$t"},
// "gd$organization" [{"gd$orgName": {"$t"}, "gd$orgTitle": {"$t"}}] (the first with a name
// counts), "gd$phoneNumber" [{"rel", "$t"}] (a later number of a kind replaces an earlier one)
// and "gd$email" [{"address"}].
class GoogleWalk : public Walk {
public:
    explicit GoogleWalk(Collector& collector) : m_collector(collector) {}

private:
    enum Kind {
        Root = 1,
        Feed,
        Entries,
        Entry,
        Title,
        Orgs,
        Org,
        OrgName,
        OrgTitle,
        Phones,
        Phone,
        Emails,
        Email
    };
    enum EntryKey { TitleKey, OrgsKey, PhonesKey, EmailsKey };
    enum OrgKey { NameKey, TitleOfOrgKey };
    enum PhoneKey { RelKey, NumberKey };

    int keyOf(int kind, const char16_t* s, rapidjson::SizeType n) const override {
        switch (kind) {
            case Root:
                return indexOf(s, n, {"feed"});
            case Feed:
                return indexOf(s, n, {"entry"});
            case Entry:
                return indexOf(s, n, {"title", "gd$organization", "gd$phoneNumber", "gd$email"});
            case Title:
            case OrgName:
            case OrgTitle:
                return indexOf(s, n, {"$t"});
            case Org:
                return indexOf(s, n, {"gd$orgName", "gd$orgTitle"});
            case Phone:
                return indexOf(s, n, {"rel", "$t"});
            case Email:
                return indexOf(s, n, {"address"});
            default:
                return -1;
        }
    }
    int kindOf(const Frame* parent, bool object) override {
        if (!parent) return object ? Root : kSkip;
        switch (parent->kind) {
            case Root:
                return object && parent->key == 0 ? Feed : kSkip;
            case Feed:
                return !object && parent->key == 0 ? Entries : kSkip;
            case Entries:
                return object ? Entry : kSkip;
            case Entry:
                switch (parent->key) {
                    case TitleKey:
                        return object ? Title : kSkip;
                    case OrgsKey:
                        return object ? kSkip : Orgs;
                    case PhonesKey:
                        return object ? kSkip : Phones;
                    case EmailsKey:
                        return object ? kSkip : Emails;
                    default:
                        return kSkip;
                }
            case Orgs:
                if (!object) return kSkip;
                m_orgName.clear();
                m_orgTitle.clear();
                return Org;
            case Org:
                return !object                        ? kSkip
                       : parent->key == NameKey       ? OrgName
                       : parent->key == TitleOfOrgKey ? OrgTitle
                                                      : kSkip;
            case Phones:
                if (!object) return kSkip;
                m_rel.clear();
                m_number.clear();
                return Phone;
            case Emails:
                return object ? Email : kSkip;
            default:
                return kSkip;
        }
    }
    bool item(const Frame& parent) override {
        if (parent.kind == Entries && stopped(m_collector)) return fail(QStringLiteral("logged out"));
        return true;
    }
    void scalar(const Frame& parent, const char16_t* s, rapidjson::SizeType n) override {
        if (parent.key < 0) return;
        const QString text = s ? fieldText(s, n) : QString();
        switch (parent.kind) {
            case Title:
                m_contact.record.remarkName = text;
                break;
            case OrgName:
                m_orgName = text;
                break;
            case OrgTitle:
                m_orgTitle = text;
                break;
            case Phone:
                if (parent.key == RelKey)
                    m_rel = s ? QString(reinterpret_cast<const QChar*>(s), int(n)) : QString();
                else
                    m_number = text;
                break;
            case Email:
                if (s) m_contact.addresses << QString(reinterpret_cast<const QChar*>(s), int(n));
                break;
            default:
                break;
        }
    }
    void closed(const Frame& frame) override {
        Im::FriendImportInfo& r = m_contact.record;
        switch (frame.kind) {
            case Entry:
                m_contact.takeInto(m_collector);
                m_orgNamed = false;
                break;
            case Org:
                // The organisations before the first with a name leave theirs until it comes.
                if (!m_orgNamed) {
                    r.company = m_orgName;
                    r.duties = m_orgTitle;
                    m_orgNamed = !r.company.isEmpty();
                }
                break;
            case Phone:
                if (m_rel.contains(QLatin1String("mobile")))
                    r.mobilePhone = m_number;
                else if (m_rel.contains(QLatin1String("work")))
                    r.workPhone = m_number;
                break;
            default:
                break;
        }
    }

    Collector& m_collector;
    Contact m_contact;
    bool m_orgNamed = false;
    QString m_orgName, m_orgTitle, m_rel, m_number;
};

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

QString PreparedAnswer::toString() const {
    QString out;
    AnswerStream stream(*this);
    while (stream.Tell() < std::size_t(end)) out.append(QChar(stream.Take()));
    return out;
}

PreparedAnswer prepareOutlookAnswer(const QString& text) {
    const int n = text.size();
    PreparedAnswer answer{text, 0, n, false};
    // Whether the character at p is read: CR LF pairs are not, and no other character forms one.
    const auto read = [&text, n](int p) {
        if (text.at(p) == QLatin1Char('\r')) return p + 1 >= n || text.at(p + 1) != QLatin1Char('\n');
        if (text.at(p) == QLatin1Char('\n')) return p == 0 || text.at(p - 1) != QLatin1Char('\r');
        return true;
    };
    int first = 0;
    while (first < n && !read(first)) ++first;
    int last = n - 1;
    while (last > first && !read(last)) --last;
    int beforeLast = last - 1;
    while (beforeLast > first && !read(beforeLast)) --beforeLast;
    // "{...}0" loses its "0".
    if (beforeLast > first && text.at(first) == QLatin1Char('{') && text.at(beforeLast) == QLatin1Char('}') &&
        text.at(last) == QLatin1Char('0'))
        answer.end = last;
    return answer;
}

PreparedAnswer prepareGoogleAnswer(const QString& text) {
    PreparedAnswer answer{text, 0, int(text.size()), true};
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        answer.begin = 1;
        answer.end = text.size() - 1;
    }
    return answer;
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

bool parseOutlookPage(const PreparedAnswer& answer, Collector& collector, OutlookPage& page, QString* error) {
    page = OutlookPage();
    OutlookWalk walk(collector, page);
    return walk.run(answer, collector, error);
}

bool parseGoogleFeed(const PreparedAnswer& answer, Collector& collector, QString* error) {
    GoogleWalk walk(collector);
    return walk.run(answer, collector, error);
}

}  // namespace thirdcontacts
