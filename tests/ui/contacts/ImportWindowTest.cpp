// The Outlook and Google import windows with a real web view on the test's Xvfb display,
// against tests/peers/contacts_provider.py: the authorisation page as configured, the code
// exchanged for a token (Outlook) or the token straight from the redirect (Google), the
// contacts requests as the provider receives them, the records made of the answers, and how
// each way an import can end is reported.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImportRig.h"
#include "im/ImQtSupport.h"
#include "support/English.h"
#include "support/ScreenshotChecks.h"
#include "ui/contacts/GoogleContactsWidget.h"
#include "ui/contacts/OutlookContactsWidget.h"
#include "uikit/KVLoadingWidget.h"

namespace {

using importtest::ImportTest;
using importtest::Step;
using std::chrono::milliseconds;
using std::chrono::seconds;

// One record as one line: e-mail | remark | mobile | work | home | main | company | duties | birthday.
std::string line(const Im::FriendImportInfo& r) {
    return QStringList{r.email,     r.remarkName, r.mobilePhone, r.workPhone, r.homePhone,
                       r.mainPhone, r.company,    r.duties,      r.birthday}
        .join(QLatin1Char('|'))
        .toStdString();
}

std::vector<std::string> lines(const QList<Im::FriendImportInfo>& records) {
    std::vector<std::string> out;
    for (const Im::FriendImportInfo& r : records) out.push_back(line(r));
    return out;
}

QJsonObject page(int status, const QString& body) {
    return QJsonObject{{"status", status}, {"body", body}};
}

// How one import ended: every finishedLogin in order, and what the window said then.
struct Outcome {
    std::vector<int> finishes;
    bool inTime = true;
    bool success = false;
    bool userClose = false;
    QString error;
    std::vector<std::string> records;
};

template <class Window>
KVLoadingWidget* overlayOf(Window& w) {
    return w.template findChild<KVLoadingWidget*>();
}

template <class Window>
QWebEngineView* viewOf(Window& w) {
    return w.template findChild<QWebEngineView*>();
}

// init and execIt on `w`, closing it at the first finish as the add-contacts dialog does;
// `step` runs while it is open.
template <class Window>
Outcome runImport(Window& w, Step step = {}, bool closeAtFinish = true) {
    Outcome out;
    importtest::PageLoads loads(viewOf(w));
    const auto c = QObject::connect(&w, &Window::finishedLogin, [&](ThirdPaltform::ThirdPaltformError e) {
        out.finishes.push_back(int(e));
        if (closeAtFinish) w.close();
    });
    out.inTime = importtest::runModal(
        [&] {
            w.init();
            w.execIt();
        },
        step, [&] { w.close(); });
    QObject::disconnect(c);
    EXPECT_TRUE(loads.settle()) << "the page the window closed over never finished";
    out.success = w.success();
    out.userClose = w.userClose();
    out.error = w.errorString();
    out.records = lines(w.getContacts());
    return out;
}

// An Outlook contact as the contacts interface writes it.
QJsonObject outlookContact(const QString& name, const QStringList& addresses, const QJsonObject& more = {}) {
    QJsonObject c = more;
    c["DisplayName"] = name;
    QJsonArray list;
    for (const QString& a : addresses) list.append(QJsonObject{{"Name", name}, {"Address", a}});
    c["EmailAddresses"] = list;
    return c;
}

QString outlookPage(const QJsonArray& contacts, const QString& next) {
    QJsonObject root{{"@odata.context", "{base}/outlook/$metadata#Me/Contacts"}, {"value", contacts}};
    if (!next.isEmpty()) root["@odata.deltaLink"] = next;
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

class OutlookImport : public ImportTest {};
class GoogleImport : public ImportTest {};

// The whole road of an Outlook import over three pages: the authorisation page as configured;
// the code handed to the token service with the redirect address; the token in the header of
// each contacts request, followed by the two "Prefer" lines in that order; the next pages by
// "@odata.deltaLink" until one without elements; and the records as the field table makes
// them. The first answer is split by CR LF and carries the trailing "0"; escapes in its texts
// are read by the JSON parser itself. No token or code reaches the log.
TEST_F(OutlookImport, ReadsEveryPageIntoRecords) {
    const QString letter64 = QString(55, 'm') + QStringLiteral("@ex.co.uk");  // 64 characters
    const QString letter65 = QString(56, 'm') + QStringLiteral("@ex.co.uk");  // 65
    ASSERT_EQ(letter64.size(), 64);
    QJsonArray first;
    // Two addresses: two records that differ in the e-mail only.
    first.append(outlookContact("Bo Chen", {"bo@example.org", "bo.chen@work.example"},
                                {{"MobilePhone1", "+86 138 0000 0001"},
                                 {"BusinessPhones", QJsonArray{"+86 10 1111", "+86 10 2222", "+86 10 3333"}},
                                 {"HomePhones", QJsonArray{"+86 10 9999"}},
                                 {"CompanyName", "Example Ltd"},
                                 {"JobTitle", "Engineer"},
                                 {"Birthday", "1990-04-01T11:59:00Z"}}));
    // No display name: the remark names come from the addresses.
    first.append(outlookContact("", {"carol@example.org", "no-at-sign", "", letter65, letter64}));
    // The own address is skipped, the same in other letters taken.
    first.append(outlookContact("Me", {"ann.lee@example.org", "ANN.LEE@example.org"}));
    // Members of the wrong kind give empty fields.
    first.append(outlookContact(
        "Dan", {"dan@example.org"},
        {{"MobilePhone1", 12}, {"BusinessPhones", "+1 not a list"}, {"JobTitle", QJsonValue()}}));
    QString firstBody = outlookPage(first, "{base}/outlook/contacts?page=2");
    // Escapes the JSON parser reads: a letter, a quotation mark and a backslash in names.
    firstBody.replace(QStringLiteral("\"Dan\""), QStringLiteral("\"\\u0041nn \\\"Dan\\\" D\\\\E\""));
    // CR LF between members, and the "0" behind the closing brace.
    firstBody.replace(QStringLiteral(",\"value\""), QStringLiteral(",\r\n\"value\""));
    firstBody += QLatin1Char('0');

    QJsonArray second;
    // Met again: taken once, for the first contact.
    second.append(outlookContact("Bob Again", {"bo@example.org", "erin@example.org"}));
    const QString secondBody = outlookPage(second, "{base}/outlook/contacts?page=3");
    const QString thirdBody = outlookPage(QJsonArray(), "{base}/outlook/contacts?page=4");
    provider().setPages(QJsonObject{
        {"outlook", QJsonArray{page(200, firstBody), page(200, secondBody), page(200, thirdBody)}}});

    imtest::LogCapture log;
    OutlookContactsWidget window(importSettings);
    const Outcome out = runImport(window);
    ASSERT_TRUE(out.inTime);
    EXPECT_EQ(out.finishes, std::vector<int>{0});
    EXPECT_TRUE(out.success);
    EXPECT_FALSE(out.userClose);
    const std::string b = "1990-04-01T11:59:00Z";
    const std::vector<std::string> expected = {
        "bo@example.org|Bo Chen|+86 138 0000 0001|+86 10 1111|+86 10 9999||Example Ltd|Engineer|" + b,
        "bo.chen@work.example|Bo Chen|+86 138 0000 0001|+86 10 1111|+86 10 9999||Example Ltd|Engineer|" + b,
        "carol@example.org|carol|||||||",
        letter64.toStdString() + "|" + QString(55, 'm').toStdString() + "|||||||",
        "ANN.LEE@example.org|Me|||||||",
        "dan@example.org|Ann \"Dan\" D\\E|||||||",
        "erin@example.org|Bob Again|||||||",
    };
    EXPECT_EQ(out.records, expected);

    const QString base = QString::fromStdString(provider().base());
    const auto auth = provider().since(providerMark, "/outlook/auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].value("target").toString(),
              "/outlook/auth?client_id=kv-test-outlook&response_type=code&scope=contacts.read&redirect_uri=" +
                  base + "/outlook/callback");
    const QString code = auth[0].value("code").toString();
    ASSERT_FALSE(code.isEmpty());
    const auto token = provider().since(providerMark, "/outlook/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].value("target").toString(),
              "/outlook/token?code=" + code + "&redirect_uri=" + base + "/outlook/callback");
    const QString issued = token[0].value("token").toString();
    ASSERT_FALSE(issued.isEmpty());

    const auto contacts = provider().since(providerMark, "/outlook/contacts");
    ASSERT_EQ(contacts.size(), 3u);
    const char* targets[] = {"/outlook/contacts", "/outlook/contacts?page=2", "/outlook/contacts?page=3"};
    for (size_t i = 0; i < contacts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contacts[i].value("target").toString(), QLatin1String(targets[i]));
        std::vector<std::string> headers = importtest::headerLines(contacts[i]);
        const std::vector<std::string> ours = {"Authorization: Bearer " + issued.toStdString(),
                                               "Prefer: odata.track-changes",
                                               "Prefer: odata.maxpagesize=100000"};
        auto at = std::search(headers.begin(), headers.end(), ours.begin(), ours.end());
        EXPECT_NE(at, headers.end()) << "the three lines, in this order";
    }
    EXPECT_TRUE(provider().since(providerMark, "", true).empty()) << "nothing went elsewhere";

    for (const std::string& l : log.lines()) {
        EXPECT_EQ(l.find(code.toStdString()), std::string::npos) << l;
        EXPECT_EQ(l.find(issued.toStdString()), std::string::npos) << l;
    }
}

// Every way an Outlook import ends, on one window that is used again each time. The error text
// is set only by a refusal, an empty token and a time-out, and stays until the next of them
// (null: the row leaves it as it was).
TEST_F(OutlookImport, OutcomeTable) {
    const QString onePage = outlookPage(QJsonArray{outlookContact("Bo", {"bo@example.org"})}, QString());
    struct Row {
        const char* name;
        const char* mode;
        QJsonArray pages;
        int timeoutMs;
        std::vector<int> finishes;
        const char* error;
        size_t records;
    } rows[] = {
        {"one page, no next link", "grant", {page(200, onePage)}, 60000, {0}, nullptr, 1},
        {"user refuses", "deny", {}, 60000, {2}, "error=access_denied", 0},
        {"empty token", "empty_token", {}, 60000, {3}, "third contacts token is empty.", 0},
        {"token refused with 401", "grant refuse_contacts", {}, 60000, {3}, nullptr, 0},
        {"answer of another status", "grant", {page(500, onePage)}, 60000, {3}, nullptr, 0},
        {"no JSON", "grant", {page(200, "{\"value\": [")}, 60000, {3}, nullptr, 0},
        {"no value array", "grant", {page(200, "{\"error\": null}")}, 60000, {0}, nullptr, 0},
        {"sign-in page never answers", "stall", {}, 300, {1}, "登录超时", 0},
    };
    OutlookContactsWidget window(importSettings);
    QString error;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        importSettings.signInTimeoutMs = row.timeoutMs;
        provider().setMode(row.mode);
        provider().setPages(QJsonObject{{"outlook", row.pages}});
        const Outcome out = runImport(window);
        EXPECT_TRUE(out.inTime);
        EXPECT_EQ(out.finishes, row.finishes);
        if (row.error) error = QString::fromUtf8(row.error);
        EXPECT_EQ(out.error, error);
        EXPECT_EQ(out.records.size(), row.records);
    }
}

// The next page is fetched only from the contacts service itself: a link to another port ends
// the import with a failure, and the token goes nowhere else.
TEST_F(OutlookImport, ForeignNextLinkIsNotFollowed) {
    const QString body = outlookPage(QJsonArray{outlookContact("Bo", {"bo@example.org"})},
                                     "{foreign}/outlook/contacts?page=2");
    provider().setPages(QJsonObject{{"outlook", QJsonArray{page(200, body)}}});
    imtest::LogCapture log;
    OutlookContactsWidget window(importSettings);
    const Outcome out = runImport(window);
    EXPECT_EQ(out.finishes, std::vector<int>{3});
    EXPECT_EQ(provider().since(providerMark, "/outlook/contacts").size(), 1u);
    EXPECT_TRUE(provider().since(providerMark, "", true).empty()) << "no request reached the other port";
    EXPECT_TRUE(log.contains("the next page lies outside the contacts service")) << log.all();
}

// Addresses that hand in no code or token leave the import waiting for the user: an empty
// code, and a page that holds the redirect address with a token only in its query.
TEST_F(OutlookImport, WaitsWhenNoCodeOrTokenComes) {
    struct Row {
        const char* mode;
        const char* path;
    } rows[] = {{"empty_code", "/outlook/callback"}, {"lure_token", "/other"}};
    OutlookContactsWidget window(importSettings);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        provider().setMode(row.mode);
        const size_t mark = provider().mark();
        bool quiet = false;
        const Outcome out = runImport(window, [&] {
            QWebEngineView* v = viewOf(window);
            if (!v || overlayOf(window)->isSpinning() || v->url().path() != QLatin1String(row.path))
                return false;
            QSignalSpy finished(&window, &OutlookContactsWidget::finishedLogin);
            quiet = kvtest::neverWithin(
                [&] {
                    QCoreApplication::processEvents();
                    return !finished.isEmpty() || !provider().since(mark, "/outlook/token").empty() ||
                           !provider().since(mark, "/outlook/contacts").empty();
                },
                milliseconds(600));
            window.close();
            return true;
        });
        EXPECT_TRUE(quiet);
        EXPECT_TRUE(out.inTime);
        EXPECT_TRUE(out.finishes.empty());
        EXPECT_TRUE(out.userClose);
    }
}

// A log-out while the contacts are downloading cancels the transfer, which ends the import
// with a failure within moments although the provider keeps the answer back.
TEST_F(OutlookImport, LogoutCancelsTheDownload) {
    provider().setMode("grant stall_contacts");
    OutlookContactsWidget window(importSettings);
    QElapsedTimer sinceLogout;
    const Outcome out = runImport(window, [&] {
        if (provider().since(providerMark, "/outlook/contacts").empty()) return false;
        sinceLogout.start();
        window.userLogout();
        return true;
    });
    EXPECT_TRUE(out.inTime);
    EXPECT_EQ(out.finishes, std::vector<int>{3});
    ASSERT_TRUE(sinceLogout.isValid());
    EXPECT_LT(sinceLogout.elapsed(), 10000);
}

// A Google contacts entry as the feed writes it.
QJsonObject googleEntry(const QString& title, const QStringList& addresses, const QJsonArray& phones = {},
                        const QJsonArray& orgs = {}) {
    QJsonObject e{{"title", QJsonObject{{"$t", title}, {"type", "text"}}}};
    QJsonArray mails;
    for (const QString& a : addresses)
        mails.append(QJsonObject{{"address", a}, {"rel", "http://schemas.google.com/g/2005#home"}});
    e["gd$email"] = mails;
    if (!phones.isEmpty()) e["gd$phoneNumber"] = phones;
    if (!orgs.isEmpty()) e["gd$organization"] = orgs;
    return e;
}

QJsonObject phone(const QString& rel, const QString& number) {
    return QJsonObject{{"rel", "http://schemas.google.com/g/2005#" + rel}, {"$t", number}};
}

QJsonObject org(const QString& name, const QString& title) {
    QJsonObject o{{"rel", "http://schemas.google.com/g/2005#work"}};
    if (!name.isNull()) o["gd$orgName"] = QJsonObject{{"$t", name}};
    if (!title.isNull()) o["gd$orgTitle"] = QJsonObject{{"$t", title}};
    return o;
}

// The Google road: the token straight from the redirect, one feed request carrying the token's
// header line and then "GData-Version: 3.0", an answer wrapped in quotation marks, and the
// records: phones by their "rel", the first organisation with a name, remark names from the
// addresses when the title is empty, an address met twice taken once, the own one skipped.
TEST_F(GoogleImport, ReadsTheFeedIntoRecords) {
    QJsonArray entries;
    entries.append(googleEntry(
        "Bo Chen", {"bo@example.org"},
        {phone("mobile", "111"), phone("work", "222"), phone("work_fax", "333"), phone("home", "444"),
         phone("mobile", "555")},
        {org(QString(), "Nameless title"), org("Example Ltd", "Engineer"), org("Third Co", "Never read")}));
    entries.append(googleEntry("", {"carol@example.org", "carol.w@work.example"},
                               {phone("work_mobile", "666"), phone("work", "777")}));
    entries.append(googleEntry("Again", {"bo@example.org", "ann.lee@example.org", "dan@example.org"}));
    const QString feed = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"version", "1.0"}, {"feed", QJsonObject{{"entry", entries}}}}).toJson());
    provider().setPages(QJsonObject{{"google", page(200, QLatin1Char('"') + feed + QLatin1Char('"'))}});

    GoogleContactsWidget window(importSettings);
    const Outcome out = runImport(window);
    ASSERT_TRUE(out.inTime);
    EXPECT_EQ(out.finishes, std::vector<int>{0});
    EXPECT_TRUE(out.success);
    const std::vector<std::string> expected = {
        "bo@example.org|Bo Chen|555|333|||Example Ltd|Engineer|",
        "carol@example.org|carol|666|777|||||",
        "carol.w@work.example|carol.w|666|777|||||",
        "dan@example.org|Again|||||||",
    };
    EXPECT_EQ(out.records, expected);

    const auto auth = provider().since(providerMark, "/google/auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].value("target").toString(),
              "/google/auth?client_id=kv-test-google&response_type=token&scope=contacts&redirect_uri=" +
                  QString::fromStdString(provider().base()) + "/google/callback");
    const auto feeds = provider().since(providerMark, "/google/feed");
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].value("target").toString(), "/google/feed?alt=json&max-results=1000");
    const std::vector<std::string> headers = importtest::headerLines(feeds[0]);
    const std::vector<std::string> ours = {
        "Authorization: Bearer " + auth[0].value("token").toString().toStdString(), "GData-Version: 3.0"};
    EXPECT_NE(std::search(headers.begin(), headers.end(), ours.begin(), ours.end()), headers.end());
    EXPECT_TRUE(provider().since(providerMark, "/outlook").empty());
}

// Every way a Google import ends; the error text as in the Outlook table.
TEST_F(GoogleImport, OutcomeTable) {
    const QString feed =
        QStringLiteral("{\"feed\":{\"entry\":[{\"gd$email\":[{\"address\":\"bo@example.org\"}]}]}}");
    struct Row {
        const char* name;
        const char* mode;
        QJsonObject answer;
        std::vector<int> finishes;
        const char* error;
        size_t records;
    } rows[] = {
        {"one entry", "grant", page(200, feed), {0}, nullptr, 1},
        {"no feed", "grant", page(200, "{\"version\": \"1.0\"}"), {0}, nullptr, 0},
        {"quotation mark at one end", "grant", page(200, "\"" + feed), {3}, nullptr, 0},
        {"user refuses", "deny", page(200, feed), {2}, "error=access_denied", 0},
        {"empty token", "empty_token", page(200, feed), {3}, "third contacts token is empty.", 0},
        {"token refused with 401", "grant refuse_contacts", page(200, feed), {3}, nullptr, 0},
    };
    GoogleContactsWidget window(importSettings);
    QString error;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        provider().setMode(row.mode);
        provider().setPages(QJsonObject{{"google", row.answer}});
        const Outcome out = runImport(window);
        EXPECT_TRUE(out.inTime);
        EXPECT_EQ(out.finishes, row.finishes);
        if (row.error) error = QString::fromUtf8(row.error);
        EXPECT_EQ(out.error, error);
        EXPECT_EQ(out.records.size(), row.records);
    }
}

// An address that holds "#access_token=" and the redirect address, but does not begin with
// it, hands in no token: the import waits and no feed is asked for.
TEST_F(GoogleImport, TokenOnlyFromTheRedirectAddress) {
    provider().setMode("lure_token");
    GoogleContactsWidget window(importSettings);
    bool quiet = false;
    const Outcome out = runImport(window, [&] {
        QWebEngineView* v = viewOf(window);
        if (!v || overlayOf(window)->isSpinning() || v->url().path() != QLatin1String("/other")) return false;
        quiet = kvtest::neverWithin(
            [&] {
                QCoreApplication::processEvents();
                return !provider().since(providerMark, "/google/feed").empty();
            },
            milliseconds(600));
        window.close();
        return true;
    });
    EXPECT_TRUE(quiet);
    EXPECT_TRUE(out.finishes.empty());
    EXPECT_TRUE(out.userClose);
}

// The import window over the provider's consent page, kept for review: its frame, title and
// view as built, on the program's one in-memory profile.
TEST_F(OutlookImport, WindowOverTheProvidersPage) {
    namespace fs = std::filesystem;
    provider().setMode("consent");
    const std::string shots = kvtest::sourceDir() + "/build/screenshots/ui/contacts";
    fs::create_directories(shots);
    const std::string shot = shots + "/import_window.png";
    fs::remove(shot);
    const kvtest::English english;  // for the picture kept
    ASSERT_TRUE(english.loaded());
    OutlookContactsWidget window(importSettings);
    QElapsedTimer shown;
    const Outcome out = runImport(window, [&] {
        QWebEngineView* v = viewOf(window);
        if (!v || overlayOf(window)->isSpinning() || v->url().path() != QLatin1String("/outlook/auth"))
            return false;
        if (!shown.isValid()) {
            shown.start();
            EXPECT_EQ(window.objectName(), "addContacts");
            EXPECT_EQ(window.size(), QSize(500, 600));
            EXPECT_EQ(window.windowTitle(), "Korvani");
            EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(v->page()->profile()->isOffTheRecord());
            EXPECT_EQ(v->geometry().width(), 498);
        }
        // Time for the engine to put the loaded page on the screen; the picture is for review.
        if (shown.elapsed() < 700) return false;
        kvtest::PeerProcess grab(
            {"/usr/bin/import", "-display", importtest::display(), "-window", "root", shot});
        grab.waitExit(seconds(20));
        EXPECT_EQ(kvtest::screenshotFaults(&window, "import_window"), "");
        window.close();
        return true;
    });
    EXPECT_TRUE(out.inTime);
    EXPECT_TRUE(out.userClose);
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 0u);
}

}  // namespace
