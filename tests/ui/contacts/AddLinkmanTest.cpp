// The add-contacts dialog with the real contact client against service/servers/im_server.py (which
// decodes every FriendImportReq it receives) and the real import windows against
// tests/peers/contacts_provider.py, on the test's Xvfb display: typed addresses checked and
// sent, imported address books sent in chunks, each after the answer to the one before, and
// the message boxes, re-syncs and page requests that follow the answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportRig.h"
#include "app/hub/KVSignaler.h"
#include "im/ImTblDevice.h"
#include "im/NetworkService.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "ui/contacts/AddLinkman.h"
#include "ui/contacts/GoogleContactsWidget.h"
#include "ui/contacts/OutlookContactsWidget.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVTextEdit.h"
#include "uikit/KvTitleBar.h"

namespace {

using importtest::answerBox;
using importtest::boxText;
using importtest::shownBox;
using imtest::spinFor;
using imtest::spinUntil;
using std::chrono::milliseconds;
using std::chrono::seconds;

// What the contact server read of one FriendImportReq: "email|remarkname" per entry.
struct ImportRequest {
    long long packetId = 0;
    bool force = false;
    std::vector<std::string> entries;
};

ImportRequest decode(const std::string& line) {
    const QJsonObject event = importtest::jsonLine(line);
    ImportRequest r;
    r.packetId = event.value("packet_id").toVariant().toLongLong();
    const QJsonObject body = event.value("body").toObject();
    r.force = body.value("force").toBool();
    for (const QJsonValue& v : body.value("info").toArray()) {
        const QJsonObject info = v.toObject();
        r.entries.push_back(
            (info.value("email").toString() + "|" + info.value("remarkname").toString()).toStdString());
    }
    return r;
}

std::string answerBody(int successed, int failed, int code) {
    return "{\"successed\": " + std::to_string(successed) + ", \"failed\": " + std::to_string(failed) +
           ", \"totalfriends\": " + std::to_string(successed) + ", \"code\": " + std::to_string(code) + "}";
}

QString addresses(int n, const char* domain = "x.org") {
    QStringList list;
    for (int i = 0; i < n; ++i) list << QStringLiteral("u%1@%2").arg(i).arg(QLatin1String(domain));
    return list.join(QLatin1Char(';'));
}

// An Outlook page of `n` contacts c0@book.example, c1@book.example, ...
QString bookOf(int n) {
    QJsonArray value;
    for (int i = 0; i < n; ++i)
        value.append(
            QJsonObject{{"DisplayName", QStringLiteral("Contact %1").arg(i)},
                        {"EmailAddresses",
                         QJsonArray{QJsonObject{{"Address", QStringLiteral("c%1@book.example").arg(i)}}}}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"value", value}}).toJson(QJsonDocument::Compact));
}

class AddLinkmanTest : public importtest::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The server lists one contact for the account; presence asks are answered empty.
        ASSERT_TRUE(order(std::string(R"({"op": "rule", "command": 522, "body": {"index": 0, "info": [)") +
                          R"({"userid": 501, "email": ")" + importtest::kKnownContact +
                          R"(", "fstate": 1, "timestamp": 10}]}})"));
        LoginParam login = serverLogin();
        login.LastUserName = QString::fromLatin1(importtest::kOwnAddress).toStdWString();
        ASSERT_TRUE(signIn(login));
        ASSERT_TRUE(spinUntil([] {
            for (const Im::ImContactDetailMsg& c : ImTblDevice::instance()->getALLContantsDetailMsg())
                if (c.email == QLatin1String(importtest::kKnownContact)) return true;
            return false;
        })) << peer().transcript();
        dialog = std::make_unique<AddLinkman>(importSettings);
        statusChanges = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange,
                                         [this](const StatusChange& s) {
                                             states.push_back({s.type, s.sub});
                                         });
        dialog->initUi();
        dialog->show();
    }
    void TearDown() override {
        QObject::disconnect(statusChanges);
        dialog.reset();
        ImportTest::TearDown();
    }

    KVTextEdit* edit() { return dialog->findChild<KVTextEdit*>("textEdit"); }
    QPushButton* addButton() { return dialog->findChild<QPushButton*>("addBtn"); }
    QString label() { return dialog->findChild<QLabel*>("tipsLabel")->text(); }
    KVLoadingWidget* overlay() {
        for (KVLoadingWidget* w : dialog->findChildren<KVLoadingWidget*>())
            if (w->parentWidget() == dialog.get()) return w;
        return nullptr;
    }
    template <class Window>
    static Window* importWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<Window*>(w)) return found;
        return nullptr;
    }

    void typeAndAdd(const QString& text) {
        edit()->setPlainText(text);
        addButton()->click();
    }
    std::vector<ImportRequest> imports() {
        std::vector<ImportRequest> out;
        for (const std::string& line : requests(512)) out.push_back(decode(line));
        return out;
    }
    QString waitBox() {
        MeessageBoxCell* box = nullptr;
        spinUntil([&] { return (box = shownBox()) != nullptr; }, seconds(20));
        return box ? boxText(box) : QString();
    }
    bool noBox() {
        return kvtest::neverWithin(
            [] {
                QCoreApplication::processEvents();
                return shownBox() != nullptr;
            },
            milliseconds(300));
    }
    void answer(long long packetId, int successed, int failed, int code) {
        ASSERT_TRUE(order(R"({"op": "send", "packets": [{"command": 513, "packet_id": )" +
                          std::to_string(packetId) + R"(, "body": )" + answerBody(successed, failed, code) +
                          "}]}"));
    }
    // Clicks an import button; returns once its window closed and the page it showed finished.
    bool import(const char* button, const importtest::Step& step = {}) {
        QPushButton* b = dialog->findChild<QPushButton*>(button);
        auto* outlook = importWindow<OutlookContactsWidget>();
        auto* google = importWindow<GoogleContactsWidget>();
        importtest::PageLoads outlookLoads(outlook ? outlook->findChild<QWebEngineView*>() : nullptr);
        importtest::PageLoads googleLoads(google ? google->findChild<QWebEngineView*>() : nullptr);
        const bool inTime = importtest::runModal([&] { b->click(); }, step,
                                                 [&] {
                                                     if (outlook) outlook->close();
                                                     if (google) google->close();
                                                 });
        EXPECT_TRUE(outlookLoads.settle()) << "the Outlook page the window closed over never finished";
        EXPECT_TRUE(googleLoads.settle()) << "the Google page the window closed over never finished";
        return inTime;
    }

    std::unique_ptr<AddLinkman> dialog;
    std::vector<std::pair<int, int>> states;
    QMetaObject::Connection statusChanges;
};

// Typed addresses that are refused locally: every reason shown at once in the label, the box
// rewritten so that the user can mend it, nothing sent. The combined row is kept as a
// screenshot.
TEST_F(AddLinkmanTest, RefusedInputStaysInTheBox) {
    const QString longPart = QString(57, 'l') + QStringLiteral("@x.org.uk");  // 66 characters
    const QString part65 = QString(56, 'l') + QStringLiteral("@x.org.uk");
    ASSERT_EQ(part65.size(), 65);
    struct Row {
        const char* name;
        QString input;
        QString label;
        QString box;
    } rows[] = {
        {"101 addresses", addresses(101), "单次最多能添加100个联系人", addresses(101) + ";"},
        {"the same twice", "c@x.org; C@X.ORG", "不能重复输入相同邮箱", "c@x.org;c@x.org;"},
        {"existing and malformed", QString::fromLatin1(importtest::kKnownContact) + ";bad@",
         "无效邮箱格式，请重新输入;联系人已存在，不能重复添加",
         "bad@;" + QLatin1String(importtest::kKnownContact) + ";"},
        {"65 characters", part65, "无效邮箱格式，请重新输入", part65 + ";"},
        {"only separators", "; ;  ;\n;", "无效邮箱格式，请重新输入", ""},
        {"own address in capitals", "ANN.LEE@example.org", "不能添加自己的邮箱到联系人",
         "ann.lee@example.org;"},
        {"every reason", "d@x.org;bad@;" + longPart + ";ann.lee@example.org;known@example.org;d@x.org",
         "无效邮箱格式，请重新输入;不能添加自己的邮箱到联系人;联系人已存在，不能重复添加;"
         "不能重复输入相同邮箱",
         "d@x.org;bad@;" + longPart + ";ann.lee@example.org;known@example.org;d@x.org;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        edit()->setPlainText(row.input);
        EXPECT_TRUE(addButton()->isEnabled());
        addButton()->click();
        EXPECT_EQ(label(), row.label);
        EXPECT_EQ(edit()->toPlainText(), row.box);
        EXPECT_FALSE(overlay()->isSpinning());
    }
    // The picture in English: the dialog follows the change of language, and the last row
    // again gives its reasons in English.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    const Row& last = std::end(rows)[-1];
    edit()->setPlainText(last.input);
    addButton()->click();
    EXPECT_NE(label(), last.label);
    EXPECT_EQ(edit()->toPlainText(), last.box);
    namespace fs = std::filesystem;
    const std::string shots = kvtest::sourceDir() + "/build/screenshots/ui/contacts";
    fs::create_directories(shots);
    const kvtest::ProgramStyle style;  // the program's sheet draws the picture
    ASSERT_TRUE(style.loaded());
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(shots + "/add_linkman_errors.png")));
    EXPECT_EQ(kvtest::screenshotFaults(dialog.get(), "add_linkman_errors"), "");
    ASSERT_TRUE(barrier());
    EXPECT_TRUE(requests(512).empty()) << peer().transcript();
    EXPECT_TRUE(noBox());
}

// Accepted addresses go out as one request: lower case, without spaces, remark names from
// their local parts, force set. The overlay spins until the answer, whose summary leads on:
// without refusals OK closes the dialog and asks for the Contacts page, with refusals the
// dialog stays; either way the contact store syncs again.
TEST_F(AddLinkmanTest, AcceptedAddressesAreSentInOneRequest) {
    const QString part64 = QString(55, 'l') + QStringLiteral("@x.org.uk");
    ASSERT_EQ(part64.size(), 64);
    QStringList hundred = addresses(99).split(';');
    hundred << part64;
    struct Row {
        const char* name;
        QString input;
        std::vector<std::string> entries;  // empty: 100 of them, checked by count
        int successed, failed;
        const char* box;
        bool closes;
    } rows[] = {
        {"two",
         "A@x.org; b@y.org",
         {"a@x.org|a", "b@y.org|b"},
         2,
         0,
         "已成功添加2个含邮箱的联系人，0个联系人未添加.",
         true},
        {"a hundred, 64 characters the longest",
         hundred.join(";"),
         {},
         98,
         2,
         "已成功添加98个含邮箱的联系人，2个联系人未添加.",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialog->show();
        states.clear();
        ASSERT_TRUE(order(R"({"op": "rule", "command": 512, "delay_ms": 300, "body": )" +
                          answerBody(row.successed, row.failed, 0) + "}"));
        const size_t before = requests(512).size();
        const size_t syncs = requests(522).size();
        typeAndAdd(row.input);
        EXPECT_TRUE(overlay()->isSpinning());
        EXPECT_FALSE(dialog->isEnabled()) << "the overlay holds the dialog while it waits";
        ASSERT_TRUE(waitRequests(512, before + 1));
        const ImportRequest sent = imports().back();
        EXPECT_TRUE(sent.force);
        if (row.entries.empty()) {
            EXPECT_EQ(sent.entries.size(), 100u);
            EXPECT_EQ(sent.entries.back(), part64.toStdString() + "|" + QString(55, 'l').toStdString());
        } else {
            EXPECT_EQ(sent.entries, row.entries);
        }
        EXPECT_EQ(waitBox(), QString::fromUtf8(row.box));
        EXPECT_FALSE(overlay()->isSpinning());
        ASSERT_TRUE(waitRequests(522, syncs + 1)) << "the store syncs the contacts again";
        EXPECT_TRUE(states.empty()) << "nothing before OK";
        answerBox(shownBox());
        EXPECT_EQ(dialog->isVisible(), !row.closes);
        EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{2, 7}}));
        EXPECT_EQ(requests(512).size(), before + 1);
    }
}

// Typing: the add button follows the box; a paste that overflows 5000 characters keeps its
// beginning, wherever the cursor was; the title bar's close button only hides the dialog, and
// the next opening (initUi) starts empty. The tray menu is off while the dialog shows.
TEST_F(AddLinkmanTest, TypingLimitsAndReopening) {
    EXPECT_FALSE(addButton()->isEnabled());
    edit()->insertPlainText(QString(6000, 'p'));
    EXPECT_EQ(edit()->toPlainText(), QString(5000, 'p'));
    EXPECT_EQ(edit()->textCursor().position(), 5000);
    EXPECT_TRUE(addButton()->isEnabled());

    edit()->setPlainText(QStringLiteral("abc"));
    QTextCursor cursor = edit()->textCursor();
    cursor.setPosition(1);
    edit()->setTextCursor(cursor);
    edit()->insertPlainText(QString(5000, 'x'));
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("a") + QString(4997, 'x') + QStringLiteral("bc"));
    EXPECT_EQ(edit()->textCursor().position(), 4998);

    edit()->setPlainText(QStringLiteral("bad@"));
    addButton()->click();
    EXPECT_FALSE(label().isEmpty());
    edit()->insertPlainText(QStringLiteral("x"));
    EXPECT_EQ(label(), "") << "typing empties the label";
    addButton()->click();
    ASSERT_FALSE(label().isEmpty());

    QSignalSpy tray(KVSignaler::instance(), &KVSignaler::sig_systemTrayMenuShow);
    dialog->findChild<KvTitleBar*>("titileWidget")->closeButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(edit()->toPlainText().isEmpty()) << "hidden, not reset";
    dialog->initUi();
    dialog->show();
    EXPECT_EQ(edit()->toPlainText(), "");
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(addButton()->isEnabled());
    ASSERT_EQ(tray.size(), 2);
    EXPECT_EQ(tray[0][0].toBool(), true);
    EXPECT_EQ(tray[1][0].toBool(), false);
}

// Without a connection to the contact server the request cannot be sent: the network message,
// and no overlay.
TEST_F(AddLinkmanTest, ServerDown) {
    ASSERT_TRUE(order(R"({"op": "close"})"));
    ASSERT_TRUE(spinUntil([] {
        return ImBizService::instance()->microservice()->getTcpSock()->state() ==
               QAbstractSocket::UnconnectedState;
    }));
    typeAndAdd(QStringLiteral("a@x.org"));
    EXPECT_FALSE(overlay()->isSpinning());
    EXPECT_EQ(waitBox(), "添加联系人失败，请检查网络后重试");
}

// An imported address book goes out in chunks of 100 (force and the tag set), each only after
// the answer to the one before, while the import window stays open; the answers decide the
// message, the re-sync and what OK does.
TEST_F(AddLinkmanTest, ImportSentInChunks) {
    struct Answer {
        int successed, failed, code;
        bool silent;  // no answer: the contact client's time-out
    };
    struct Row {
        const char* name;
        std::vector<Answer> answers;
        std::vector<size_t> chunks;
        const char* box;
        bool resync;
        std::vector<std::pair<int, int>> statesAfterOk;
        bool dialogAfterOk;
    } rows[] = {
        {"250 in three chunks",
         {{100, 0, 0, false}, {100, 0, 0, false}, {50, 0, 0, false}},
         {100, 100, 50},
         "已成功添加250个含邮箱的联系人，0个联系人未添加.",
         true,
         {{2, 7}},
         false},
        {"some refused",
         {{90, 10, 0, false}, {100, 0, 0, false}, {50, 0, 0, false}},
         {100, 100, 50},
         "已成功添加240个含邮箱的联系人，10个联系人未添加.",
         true,
         {{2, 7}},
         true},
        {"limit on the first chunk",
         {{0, 0, 512, false}},
         {100},
         "联系人已到达上限，请删除一些现在联系人后重试.",
         false,
         {},
         true},
        {"limit on the second chunk",
         {{100, 0, 0, false}, {0, 0, 512, false}},
         {100, 100},
         "已成功添加100个含邮箱的联系人，0个联系人未添加.",
         true,
         {{2, 7}},
         false},
        {"an answer that counts nothing",
         {{0, 0, 0, false}},
         {100},
         "已成功添加0个含邮箱的联系人，0个联系人未添加.",
         false,
         {},
         true},
        {"another failure code", {{0, 0, 7, false}}, {100}, "未知错误", false, {}, true},
        {"no answer in time", {{0, 0, 0, true}}, {100}, "添加联系人失败，请检查网络后重试", false, {}, true},
    };
    provider().setPages(
        QJsonObject{{"outlook", QJsonArray{QJsonObject{{"status", 200}, {"body", bookOf(250)}}}}});
    ASSERT_TRUE(order(R"({"op": "rule", "command": 512, "action": "none"})"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the unanswered chunk waits for the time-out: a short one on every request would
        // also time out a slow answer of a busy machine, the re-sync's among them, and ask again.
        biz()->microservice()->setTimeoutTime(row.answers.back().silent ? 1500
                                                                        : NetworkService::kDefaultTimeoutMs);
        QSignalSpy synced(ImTblDevice::instance(), &ImTblDevice::updateContantEnd);
        dialog->show();
        states.clear();
        const size_t before = requests(512).size();
        const size_t syncs = requests(522).size();
        size_t answered = 0;
        bool overlapping = false;
        bool windowOpen = true;
        const bool inTime = import("importByOutlookBtn", [&] {
            const std::vector<std::string> seen = requests(512);
            const size_t mine = seen.size() - before;
            if (mine > answered + 1) overlapping = true;
            if (mine == answered || answered >= row.answers.size()) return answered >= row.answers.size();
            auto* window = importWindow<OutlookContactsWidget>();
            windowOpen = windowOpen && window && window->isVisible();
            const Answer& a = row.answers[answered];
            if (!a.silent) answer(decode(seen[before + answered]).packetId, a.successed, a.failed, a.code);
            ++answered;
            return answered >= row.answers.size();
        });
        EXPECT_TRUE(inTime);
        EXPECT_FALSE(overlapping) << "a chunk went out before the answer to the one before";
        EXPECT_TRUE(windowOpen);
        std::vector<size_t> sizes;
        const std::vector<ImportRequest> sent = imports();
        for (size_t i = before; i < sent.size(); ++i) {
            sizes.push_back(sent[i].entries.size());
            EXPECT_TRUE(sent[i].force);
        }
        EXPECT_EQ(sizes, row.chunks);
        if (sent.size() >= before + 2) {
            EXPECT_EQ(sent[before].entries.front(), "c0@book.example|Contact 0");
            EXPECT_EQ(sent[before + 1].entries.front(), "c100@book.example|Contact 100");
        }
        EXPECT_FALSE(importWindow<OutlookContactsWidget>()->isVisible());
        EXPECT_EQ(waitBox(), QString::fromUtf8(row.box));
        if (row.resync) {
            EXPECT_TRUE(waitRequests(522, syncs + 1));
            // The re-sync ends (its contacts stored) before the next row counts its own.
            EXPECT_TRUE(spinUntil([&] { return !synced.isEmpty(); }));
        } else
            EXPECT_EQ(requests(522).size(), syncs);
        answerBox(shownBox());
        EXPECT_EQ(states, row.statesAfterOk);
        EXPECT_EQ(dialog->isVisible(), row.dialogAfterOk);
        EXPECT_TRUE(noBox());
    }
}

// The Google import window feeds the dialog the same way: its records in one chunk.
TEST_F(AddLinkmanTest, GoogleImportIsSent) {
    const QString feed = QStringLiteral(
        "{\"feed\":{\"entry\":[{\"title\":{\"$t\":\"Bo\"},\"gd$email\":[{\"address\":\"bo@example.org\"}],"
        "\"gd$phoneNumber\":[{\"rel\":\"http://schemas.google.com/g/2005#mobile\",\"$t\":\"555\"}]},"
        "{\"gd$email\":[{\"address\":\"carol@example.org\"}]}]}}");
    provider().setPages(QJsonObject{{"google", QJsonObject{{"status", 200}, {"body", feed}}}});
    ASSERT_TRUE(order(R"({"op": "rule", "command": 512, "body": )" + answerBody(2, 0, 0) + "}"));
    EXPECT_TRUE(import("importByGoogleBtn"));
    ASSERT_EQ(imports().size(), 1u);
    EXPECT_EQ(imports()[0].entries,
              (std::vector<std::string>{"bo@example.org|Bo", "carol@example.org|carol"}));
    const QJsonObject info = importtest::jsonLine(requests(512)[0])
                                 .value("body")
                                 .toObject()
                                 .value("info")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    EXPECT_EQ(info.value("mobilephone").toString(), "555");
    EXPECT_EQ(waitBox(), "已成功添加2个含邮箱的联系人，0个联系人未添加.");
}

// What the dialog shows when an import window ends without records.
TEST_F(AddLinkmanTest, ImportWindowEndings) {
    struct Row {
        const char* name;
        const char* mode;
        QString body;
        int timeoutMs;
        const char* box;  // nullptr: none
    } rows[] = {
        {"an empty address book", "grant", "{\"value\": []}", 60000, "联系人为空，请检查后重试。"},
        {"the user refuses", "deny", "", 60000, nullptr},
        {"the sign-in times out", "stall", "", 300, "导入联系人失败"},
        {"the token is refused", "grant refuse_contacts", "", 60000, "导入联系人失败"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        provider().setMode(row.mode);
        provider().setPages(
            QJsonObject{{"outlook", QJsonArray{QJsonObject{{"status", 200}, {"body", row.body}}}}});
        importSettings.signInTimeoutMs = row.timeoutMs;
        EXPECT_TRUE(import("importByOutlookBtn"));
        if (row.box) {
            EXPECT_EQ(waitBox(), QString::fromUtf8(row.box));
            answerBox(shownBox());
        } else {
            EXPECT_TRUE(noBox());
        }
        EXPECT_TRUE(requests(512).empty());
    }
}

// A log-out ends the operation silently: during the download the import windows close and no
// message comes; while chunks are under way the answer to the one sent closes them, and no
// further chunk goes out. The contact client drops the next import request.
TEST_F(AddLinkmanTest, LogoutEndsTheOperationSilently) {
    provider().setMode("grant stall_contacts");
    EXPECT_TRUE(import("importByOutlookBtn", [&] {
        if (provider().since(providerMark, "/outlook/contacts").empty()) return false;
        emit KVSignaler::instance()->sig_logoutResponse(true, false);
        return true;
    }));
    EXPECT_FALSE(importWindow<OutlookContactsWidget>()->isVisible());
    EXPECT_TRUE(noBox());
    EXPECT_FALSE(
        biz()->friendImport({Im::FriendImportInfo{"z@x.org", "z", {}, {}, {}, {}, {}, {}, {}}}, true, false))
        << "the cancel the dialog asked for";

    // Signed in again, the cancel is gone; a kick while the first chunk is answered.
    LoginParam login = serverLogin();
    login.LastUserName = QString::fromLatin1(importtest::kOwnAddress).toStdWString();
    const size_t syncsBefore = requests(522).size();
    ASSERT_TRUE(signIn(login));
    ASSERT_TRUE(waitRequests(522, syncsBefore + 1)) << "the sync of the new sign-in";
    provider().setMode("grant");
    provider().setPages(
        QJsonObject{{"outlook", QJsonArray{QJsonObject{{"status", 200}, {"body", bookOf(250)}}}}});
    ASSERT_TRUE(order(R"({"op": "rule", "command": 512, "action": "none"})"));
    const size_t syncs = requests(522).size();
    EXPECT_TRUE(import("importByOutlookBtn", [&] {
        if (requests(512).empty()) return false;
        Im::User::UserKickReq kick;
        emit ImBizService::instance()->sgl_userKicked(true, kick);
        answer(decode(requests(512)[0]).packetId, 100, 0, 0);
        return true;
    }));
    EXPECT_TRUE(noBox());
    ASSERT_TRUE(barrier());
    EXPECT_EQ(requests(512).size(), 1u) << "no second chunk";
    EXPECT_EQ(requests(522).size(), syncs) << "and no summary with its re-sync";
}

}  // namespace
