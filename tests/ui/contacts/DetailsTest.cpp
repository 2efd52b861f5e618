// The contact-details window over the real store, contact client and mail services: the
// remark name's checks, normalising and saving (service/servers/im_server.py and the store's file
// read by the sqlite3 program), registered and unregistered contacts, and the four invitations
// against service/servers/soap_service.py.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <memory>

#include "ContactsRig.h"
#include "ServicesSupport.h"
#include "app/shell/MailServices.h"
#include "im/ImTblDevice.h"
#include "support/TestSupport.h"
#include "ui/contacts/LinkmanDetails.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanListView.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"

namespace contactstest {
namespace {

// Fixture that keeps one details window open over a one- or two-row list. A test calls open()
// first: part() and the accessors built on it search inside details, which is null until then. The
// accessors look the widgets up afresh on each call, so they stay right when a test calls open()
// again.
class ContactDetails : public ContactsTest {
protected:
    // The list with `contacts`, and the details of the first one open.
    void open(const std::vector<Contact>& contacts, const LinkmanTimes& times = LinkmanTimes()) {
        // The list has to exist before the contacts are set, because setContacts() waits for this
        // list to show them.
        makeList(times);
        ASSERT_TRUE(setContacts(contacts));
        details = list->detailsWindow();
        // The row is looked up by id, since the list puts its rows in its own order: with Bob
        // given before Ann, Bob need not be row 0.
        details->initCtrlData(LinkmanListItem::record(list->model()->index(rowOf(contacts[0].id), 0)));
        details->show();
        ASSERT_TRUE(spinUntil([&] { return details->isVisible(); }));
    }
    void TearDown() override {
        // details is still null when open() stopped at an assertion before assigning it. The
        // window is closed before the base class takes down the rig.
        if (details) details->close();
        ContactsTest::TearDown();
    }

    template <class T>
    T* part(const char* name) {
        // findChild matches both the object name and the type, so a widget renamed or changed to
        // another class in the form is reported here under its name.
        T* found = details->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    EditableLabel* nameLbl() { return part<EditableLabel>("nameLbl"); }
    KVPushButton* editButton() { return part<KVPushButton>("editManNameBtn"); }
    KVLabel* tips() { return part<KVLabel>("remarkNameTips"); }

    // Opens the editor with the button and types `text` into it.
    void typeName(const QString& text) {
        // The same button opens the editor and saves from it, so it is clicked only while the
        // editor is closed. With the editor already open, the new text just replaces the old.
        if (!nameLbl()->isEditing()) editButton()->click();
        ASSERT_TRUE(nameLbl()->isEditing());
        nameLbl()->getLineEdit()->setText(text);
    }

    // The invitation-text requests since the test began, as journal calls.
    std::vector<apptest::JournalCall> textRequests() const {
        // The calls are counted from the start of the test, so the counts tests compare against
        // grow from one case to the next.
        return apptest::callsOf(soapCalls("getUserInviteContentV2"), "getUserInviteContentV2");
    }
    std::vector<apptest::JournalCall> generalMails() const {
        return apptest::callsOf(soapCalls("sendGeneralMail"), "sendGeneralMail");
    }

    LinkmanDetails* details = nullptr;
};

TEST_F(ContactDetails, ForbiddenCharactersAreRefusedWhileTypingAndByTheEnterKey) {
    open({{5, "Bob", 1}});
    // ASCII signs and their full-width Chinese counterparts. Each one is a single UTF-16 unit,
    // which is what lets the loop below go through them by QChar.
    const QString refused = QStringLiteral("`~!@#$%^&*()\"+=|,{}:;/<>?[]'！￥…（）—【】‘’“”；：。，、？");
    for (const QChar c : refused) {
        SCOPED_TRACE(QString(c).toStdString());
        // The character sits between letters that are accepted, so it alone can be the cause of
        // the refusal. The editor stays open from one round to the next.
        typeName(QStringLiteral("ab") + c + QStringLiteral("cd"));
        EXPECT_FALSE(editButton()->isEnabled());
        EXPECT_TRUE(tips()->isVisible());
        EXPECT_EQ(tips()->text(), QStringLiteral("昵称不能包含特殊字符，请检查后重试"));
    }
    // The near neighbours of the refused set: the backslash passes although the slash does not,
    // and so do hyphen, underscore, dot, an inner space and Chinese letters.
    for (const char* allowed : {"a-b", "a_b", "a\\b", "a.b", "a b", "张 三"}) {
        SCOPED_TRACE(allowed);
        typeName(QString::fromUtf8(allowed));
        EXPECT_TRUE(editButton()->isEnabled());
        EXPECT_FALSE(tips()->isVisible());
    }
    typeName(QString());
    EXPECT_FALSE(editButton()->isEnabled());
    EXPECT_EQ(nameLbl()->getLineEdit()->placeholderText(), QStringLiteral("昵称(必填)"));

    // The Enter key with a refused character keeps the editor open and sends nothing.
    typeName(QStringLiteral("Bob?"));
    // The key does not go through the button, so the disabled button alone would not stop it; the
    // name has to be checked on this path too.
    QTest::keyClick(nameLbl()->getLineEdit(), Qt::Key_Return);
    EXPECT_TRUE(nameLbl()->isEditing());
    // Time for a wrongly sent request to reach the server; without it the empty list would prove
    // nothing.
    settle(100);
    EXPECT_TRUE(requests(520).empty());
}

TEST_F(ContactDetails, ANewNameIsNormalisedSavedAndShownInTheList) {
    open({{5, "Bob", 1}, {6, "Ann", 1}});
    ASSERT_TRUE(order(R"({"op": "rule", "command": 520, "body": {"timestamp": 900}})"));
    // Spaces at the ends are dropped, an inner run shrinks to one space, and a line break counts
    // as a space. The third name has nothing to normalise and must come through unchanged,
    // backslash included.
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"  a   b ", "a b"},
        {"Robert\nSmith", "Robert Smith"},
        {"陈 Bob_2.0-x\\y", "陈 Bob_2.0-x\\y"},
    };
    // Saves expected so far: 1, 2, 3 over the cases. The comparison is for equality, so a save
    // that sent two requests would upset the count of the next case.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeName(QString::fromUtf8(c.typed));
        editButton()->click();
        ++sent;
        ASSERT_TRUE(spinUntil([&] { return requests(520).size() == sent; }));
        const std::string request = requests(520).back();
        EXPECT_EQ(kvtest::jsonField(request, "check"), "ok") << request;
        EXPECT_EQ(kvtest::jsonNumber(request, "to_user", 0), 5);
        const QString saved = QString::fromUtf8(c.saved);
        // The label is waited for before the file is read, because the query below runs once and
        // does not retry.
        ASSERT_TRUE(spinUntil([&] { return nameLbl()->text() == saved; }));
        EXPECT_EQ(sql("SELECT REMAKNAME FROM CONTACTS WHERE USERID = 5"), QStringList{saved});
        EXPECT_TRUE(spinUntil([&] {
            return list->model()->index(rowOf(5), 0).data(LinkmanListItem::RemarkNameRole) == saved;
        }));
        EXPECT_FALSE(nameLbl()->isEditing());
        EXPECT_EQ(editButton()->getState(), 0);
    }
    // The body holds the normalised name (FriendModInfoReq {remarkname}).
    ASSERT_TRUE(order(R"({"op": "expect", "command": 520, "fields": {"remarkname": "x y"}})"));
    typeName(QStringLiteral(" x  y"));
    QTest::keyClick(nameLbl()->getLineEdit(), Qt::Key_Enter);
    ASSERT_TRUE(spinUntil([&] { return requests(520).size() == sent + 1; }));
    EXPECT_EQ(kvtest::jsonField(requests(520).back(), "check"), "ok") << requests(520).back();
    // The rows take the new order at the next filter.
    ASSERT_TRUE(spinUntil([&] { return nameLbl()->text() == QStringLiteral("x y"); }));
    // Renaming Bob to "x y" does not move his row by itself; filtering with an empty text keeps
    // both contacts and sorts them again, Ann first.
    list->filter(false, QString());
    EXPECT_TRUE(spinUntil([&] { return shownNames() == QStringList({"Ann", "x y"}); }));
}

TEST_F(ContactDetails, ARefusedOrEmptyNameLeavesTheOldOne) {
    open({{5, "Bob", 1}});
    // Must be in place before the click: it answers the blocking box at once, so the test can go
    // on.
    BoxWatcher boxes;
    ASSERT_TRUE(order(R"({"op": "rule", "command": 520, "status": 1, "body": {"timestamp": 900}})"));
    typeName(QStringLiteral("Bobby"));
    editButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !boxes.texts().isEmpty(); }));
    EXPECT_EQ(boxes.texts(), QStringList{"保存失败，请重试。"});
    // A refusal must leave both copies of the name alone, the label here and the stored row below.
    EXPECT_EQ(nameLbl()->text(), QStringLiteral("Bob"));
    EXPECT_EQ(sql("SELECT REMAKNAME FROM CONTACTS WHERE USERID = 5"), QStringList{"Bob"});

    // Spaces alone would be an empty name: nothing is sent.
    const size_t before = requests(520).size();
    // Four spaces are not an empty text, so the button stays enabled, unlike for the empty string.
    // The name becomes empty only when normalised at the click, which then closes the editor and
    // keeps "Bob".
    typeName(QStringLiteral("    "));
    EXPECT_TRUE(editButton()->isEnabled());
    editButton()->click();
    EXPECT_EQ(nameLbl()->text(), QStringLiteral("Bob"));
    EXPECT_FALSE(nameLbl()->isEditing());
    settle(150);
    EXPECT_EQ(requests(520).size(), before);
    // Still the one box from the refused save: dropping an empty name is silent.
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST_F(ContactDetails, ClosingWhileEditingLeavesTheEditor) {
    open({{5, "Bob", 1}});
    // Opens the editor without the button, yet the button's state must follow: 1 while editing, 0
    // otherwise.
    details->editLinkMan();
    EXPECT_TRUE(nameLbl()->isEditing());
    EXPECT_EQ(editButton()->getState(), 1);
    // The editor and the button's state must be reset together, or the button would no longer
    // match what its next click does.
    details->close();
    EXPECT_FALSE(nameLbl()->isEditing());
    EXPECT_EQ(editButton()->getState(), 0);
    details->show();
    // The next click starts an edit again.
    editButton()->click();
    EXPECT_TRUE(nameLbl()->isEditing());
    EXPECT_EQ(editButton()->getState(), 1);
}

TEST_F(ContactDetails, AnUnregisteredContactGetsTheFourInvitationsAndARegisteredOneItsPresence) {
    // State -1 alone decides between invitations and presence. The meeting flag affects only the
    // start button, which is disabled in the third case and enabled in the first two.
    const struct {
        const char* what;
        int state;
        bool inMeeting;
        bool invitations;
        const char* stateText;
    } cases[] = {
        {"not registered", -1, false, true, nullptr},
        {"online", 1, false, false, "在线"},
        {"offline during a meeting", 0, true, false, "离线"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before open(), so that the window is filled with the meeting flag already in place.
        setMeeting(c.inMeeting, 4242);
        open({{5, "bob", c.state, "bob@example.org", "Robert"}});
        EXPECT_EQ(part<QWidget>("inviteWdt")->isVisible(), c.invitations);
        for (const char* button : {"localEmailBtn", "GmailBtn", "copyInviteData", "KorvaniBtn"})
            EXPECT_EQ(part<QPushButton>(button)->isVisible(), c.invitations) << button;
        for (const char* row : {"regUserStatelabel", "regUserState", "regMarkLabel", "registerUserNickname"})
            EXPECT_EQ(part<QWidget>(row)->isVisible(), !c.invitations) << row;
        // The unregistered case has no presence text, as its presence rows are hidden.
        if (c.stateText) {
            EXPECT_EQ(part<KVLabel>("regUserState")->text(), QString::fromUtf8(c.stateText));
            EXPECT_EQ(part<KVLabel>("regUserStatelabel")->getState(), c.state);
        }
        EXPECT_EQ(part<QLabel>("registerUserNickname")->text(), QStringLiteral("Robert"));
        // The letter is upper-cased and is the B of "bob", not the R of the first name "Robert".
        EXPECT_EQ(part<QLabel>("firstNameCharLbl")->text(), QStringLiteral("B"));
        EXPECT_EQ(part<QLabel>("emailLbl")->text(), QStringLiteral("bob@example.org"));
        EXPECT_EQ(part<QPushButton>("startMeetingBtn")->isEnabled(), !c.inMeeting);
        // The third case is left out because its picture would take the name details_registered as
        // well and replace that of the second.
        if (!c.inMeeting) keep(details, c.invitations ? "details_unregistered" : "details_registered");
        // Another contact's presence changes nothing.
        details->updateUserState(6, Im::IM_USER_IN_MEETING);
        EXPECT_EQ(details->getCurContactMsg().uState, c.state);
        details->close();
    }
}

TEST_F(ContactDetails, TheInvitationTextFollowsTheLanguageAndReachesTheMailProgramGmailOrTheClipboard) {
    open({{5, "Dora", -1, "dora@example.org"}});
    // Lives through all the cases, so the mail and Gmail addresses are caught here instead of
    // starting programs on the desktop.
    UrlRecorder urls({"mailto", "https"});
    QApplication::clipboard()->clear();
    // Language 2 asks for the text type ending in _zh, language 1 for the plain one. A null
    // subject marks the cases that copy to the clipboard and open no address.
    const struct {
        const char* what;
        int language;
        const char* button;
        const char* type;
        const char* subject;
    } cases[] = {
        {"mail program, Chinese", 2, "localEmailBtn", "email_invite_zh", "Ann Lee邀请你加入Korvani"},
        {"Gmail, English", 1, "GmailBtn", "email_invite",
         "You have received an invitation to join Korvani from your friend Ann Lee"},
        {"copy, Chinese", 2, "copyInviteData", "copy_invite_zh", nullptr},
        {"copy, English", 1, "copyInviteData", "copy_invite", nullptr},
    };
    // Each case asks for a text, but only those with a subject open an address, so the counters
    // end at 4 and 2.
    size_t asked = 0;
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is already open, so the language has to be taken at the click, not when the
        // window was filled.
        setLanguage(c.language);
        part<QPushButton>(c.button)->click();
        ++asked;
        ASSERT_TRUE(spinUntil([&] { return textRequests().size() == asked; }));
        const apptest::JournalCall call = textRequests().back();
        EXPECT_EQ(call.values["venderSign"].toString(), QString::fromLatin1(kAppKey));
        EXPECT_EQ(call.values["email"].toString(), "dora@example.org");
        EXPECT_EQ(call.values["type"].toString(), QString::fromLatin1(c.type));
        EXPECT_EQ(call.values["userId"].toString(), "1001");
        if (c.subject) {
            ++opened;
            ASSERT_TRUE(spinUntil([&] { return urls.urls().size() == opened; }));
            const QUrl url = urls.urls().back();
            const QUrlQuery query(url);
            // The scheme goes with the language only because of the rows above: the mail program
            // is tried in Chinese, Gmail in English. The two also name the subject parameter
            // differently.
            EXPECT_EQ(url.scheme(), c.language == 2 ? "mailto" : "https");
            const QString subjectKey = url.scheme() == "mailto" ? "subject" : "su";
            EXPECT_EQ(query.queryItemValue(subjectKey, QUrl::FullyDecoded), QString::fromUtf8(c.subject));
            EXPECT_TRUE(query.queryItemValue("body", QUrl::FullyDecoded).contains("dora@example.org"));
        } else {
            ASSERT_TRUE(spinUntil([] { return toasts().contains(QStringLiteral("已复制。")); }));
            const QString copied = QApplication::clipboard()->text();
            EXPECT_TRUE(copied.contains("dora@example.org")) << copied.toStdString();
            EXPECT_TRUE(copied.contains("1001"));
            // The clipboard gets plain text, so the line-break tags must be gone.
            EXPECT_FALSE(copied.contains("<br/>"));
            // The toast has to go first; otherwise the next copy case would be satisfied by this
            // one and read the clipboard too early.
            ASSERT_TRUE(spinUntil([] { return toasts().isEmpty(); }));
        }
    }
    EXPECT_EQ(urls.urls().size(), 2);
}

TEST_F(ContactDetails, AFailedTextRequestSaysSoAndOpensNothing) {
    // Nothing else in this test sets up a failure, so it hangs on this address.
    open({{5, "Eve", -1, "eve@refused.invalid"}});
    UrlRecorder urls({"mailto", "https"});
    // One button that would open an address and one that would fill the clipboard; the text
    // "before" shows that the clipboard was left alone.
    for (const char* button : {"localEmailBtn", "copyInviteData"}) {
        SCOPED_TRACE(button);
        QApplication::clipboard()->setText("before");
        part<QPushButton>(button)->click();
        ASSERT_TRUE(spinUntil([] { return toasts().contains(QStringLiteral("未知连接错误。")); }));
        EXPECT_TRUE(urls.urls().isEmpty());
        EXPECT_EQ(QApplication::clipboard()->text(), "before");
        ASSERT_TRUE(spinUntil([] { return toasts().isEmpty(); }));
    }
}

TEST_F(ContactDetails, TheServiceSendsTheRegisterInvitationOnceAMinute) {
    // The clock the test moves by hand, in milliseconds. The callback holds its own share, so the
    // clock lives as long as the callback does.
    auto now = std::make_shared<std::atomic<qint64>>(1700000000000);
    LinkmanTimes times;
    // The purge runs every 40 ms of real time, while the age it judges comes from the hand-moved
    // clock.
    times.purgeEveryMs = 40;
    times.nowMs = [now] { return now->load(); };
    open({{5, "Fay", -1, "fay@example.org"}}, times);
    QPushButton* service = part<QPushButton>("KorvaniBtn");
    const QString sent = QStringLiteral("邀请邮件已发送。");

    service->click();
    ASSERT_TRUE(spinUntil([&] { return generalMails().size() == 1; }));
    apptest::JournalCall mail = generalMails().back();
    EXPECT_EQ(mail.values["sendTo"].toString(), "fay@example.org");
    EXPECT_EQ(mail.values["type"].toString(), "user_invite_zh");
    EXPECT_EQ(mail.values["subject"].toString(), QStringLiteral("Ann Lee邀请你加入Korvani"));
    // nick_name carries the contact's address, not the remark "Fay", and email the account that
    // invites. The keys are unquoted, so the text is compared literally, not parsed as JSON.
    EXPECT_EQ(mail.values["paramJson"].toString(),
              R"({ nick_name:"fay@example.org",email:"ann.lee@example.org"})");
    ASSERT_TRUE(spinUntil([&] { return toasts().contains(sent); }));
    ASSERT_TRUE(spinUntil([] { return toasts().isEmpty(); }));

    // Within the minute: only the notice.
    now->fetch_add(59000);
    service->click();
    ASSERT_TRUE(spinUntil([&] { return toasts().contains(sent); }));
    // The notice is the same as after a real sending, so only the count of mails shows that none
    // went out 59 s after the first.
    EXPECT_EQ(generalMails().size(), 1u);
    ASSERT_TRUE(spinUntil([] { return toasts().isEmpty(); }));

    // Purged after more than 70 s: sent again, now in English.
    now->fetch_add(12000);
    // The clock now stands 59 + 12 = 71 s after the first mail. The wait leaves room for several
    // purges at 40 ms; a click before one of them could still find the old entry.
    settle(200);
    setLanguage(1);
    service->click();
    ASSERT_TRUE(spinUntil([&] { return generalMails().size() == 2; }));
    EXPECT_EQ(generalMails().back().values["type"].toString(), "user_invite");
}

TEST_F(ContactDetails, AQuoteOrABackslashInTheAddressStaysInsideItsValue) {
    open({{5, "Gil", -1, "o\"brien\\x@example.org"}});
    part<QPushButton>("KorvaniBtn")->click();
    ASSERT_TRUE(spinUntil([&] { return generalMails().size() == 1; }));
    // In this raw string the backslashes are real characters: the quote arrives as backslash and
    // quote, the backslash doubled, so neither ends the value early.
    EXPECT_EQ(generalMails().back().values["paramJson"].toString(),
              R"({ nick_name:"o\"brien\\x@example.org",email:"ann.lee@example.org"})");
}

}  // namespace
}  // namespace contactstest
