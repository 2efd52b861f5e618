// The presenter-request and knock dialogs and the invitation panel against
// service/servers/meeting_server.py with the real meeting manager, window and CConfMainAction:
// applications and knocks arrive as room notices, the answers are read from the server's record
// of client messages; the compose addresses are caught by URL handlers. Offscreen Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QUrlQuery>

#include <cstdlib>
#include <string>
#include <vector>

#include "NotifyRig.h"
#include "app/messagebox/MessageboxManage.h"
#include "uikit/EMailInputTextEdit.h"
#include "uikit/KVMeetingee.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/invite/InviteUI.h"
#include "ui/panels/participants/JoinRequestUI.h"
#include "ui/panels/participants/PresentRequestUI.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace notifypeer {
namespace {

// Time given, after the expected answers are in, for a surplus message to show up before an exact
// count is checked.
constexpr milliseconds kSettle{150};

// Gives the tests a ten second default, so that a condition that never comes true ends as a failed
// assertion.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

// Builds a 6604 room notice. In these tests Online 1 puts the user on the knock list and Online 0
// takes the row away again. The name is escaped because one test sends markup and an ampersand in
// it.
std::string knockNotice(uint32_t id, const std::string& name, int online) {
    return "<cmd id=\"6604\">" + field("UserID", id) + "<DisplayName val=\"" + xmlEscaped(name) + "\" />" +
           field("Online", online) + "</cmd>";
}

// Catches the URLs handed to QDesktopServices::openUrl.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // Found by its name through the meta-object when the handler is registered as "open", so it
    // has to stay a slot with this name and signature.
    void open(const QUrl& url) { urls.push_back(url); }
};

// Fixture that lets the real window build just the three widgets under test and keeps hold of
// them. A test calls begin() first, then pushes notices into the client and reads the answers with
// writes() or stateWrites().
class RequestsPeer : public NotifyPeer {
protected:
    // The factory has to be in place before start(), which begin() calls: the three pointers are
    // filled while the window asks for its panels, and begin() asserts on them straight after.
    void SetUp() override {
        hooks.panels = [this](MeetingWindowHooks::Panel panel) -> MadePanel {
            // For any other panel an empty MadePanel is returned, so these tests run without, for
            // instance, a participants panel.
            if (panel != MeetingWindowHooks::PresentRequest && panel != MeetingWindowHooks::JoinRequest &&
                panel != MeetingWindowHooks::Invite)
                return MadePanel();
            const MadePanel made = panelHooks.createPanel(panel);
            // The casts give null for the other two classes, so one created widget sets one
            // pointer and leaves the rest as they were.
            if (auto* p = qobject_cast<PresentRequestUI*>(made.widget)) present = p;
            if (auto* j = qobject_cast<JoinRequestUI*>(made.widget)) join = j;
            if (auto* i = qobject_cast<InviteUI*>(made.widget)) invite = i;
            return made;
        };
    }
    void TearDown() override {
        // URL handlers are registered for the whole process, while the catcher is a local of one
        // test. Unsetting them here also covers a test that an assertion ended early.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        NotifyPeer::TearDown();
    }
    // Kept apart from SetUp() so that a test can prepare things the panels need while being built,
    // as the screenshot test does with style and language.
    void begin() {
        start();
        ASSERT_NE(present.data(), nullptr);
        ASSERT_NE(join.data(), nullptr);
        ASSERT_NE(invite.data(), nullptr);
        // user() is changed as a local value and handed back with ModifyUser. With Right 3 the
        // local user is the one GetHostUserID() reports, which the last assertion confirms before
        // a test relies on being host.
        RoomUserInfo local = user(kLocal);
        local.Right = 3;
        users()->ModifyUser(kLocal, local);
        ASSERT_EQ(users()->GetHostUserID(), kLocal);
    }
    // Filters the server's record down to what its room side received under one message id, in
    // recorded order. The record is not reset between steps, so counts add up over a test: two
    // answers, then two more, are read as 2 and 4.
    std::vector<std::string> writes(int id) {
        std::vector<std::string> out;
        for (const ServerEvent& e : server->events())
            if (e.event == "recv" && e.server == "room" && e.id == id) out.push_back(e.text);
        return out;
    }
    QPoint bottomRight(QWidget* w) {
        // QRect::right() is left + width - 1, so an area 1920 wide starting at 0 has right() 1919,
        // and a dialog 230 wide is expected at x = 1689. The vertical position works the same way.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return QPoint(area.right() - w->width(), area.bottom() - w->height());
    }
    // Sends a user's DataState as the room would: 1 is an application, and another state such as 0
    // withdraws it.
    void apply(uint32_t id, int state) { push(stateNotice(id, field("DataState", state))); }

    PanelHooks panelHooks{panelRoom};
    // QPointer turns null when its widget is destroyed. The widgets go with the meeting, and one
    // test checks exactly that after releaseMeeting().
    QPointer<PresentRequestUI> present;
    QPointer<JoinRequestUI> join;
    QPointer<InviteUI> invite;
};

// --- presenter requests -------------------------------------------------------------------------

TEST_F(RequestsPeer, TheHostAnswersTheSelectedApplicantOnly) {
    begin();
    push(enterNotice({Participant{30, "Ann"}, Participant{31, "Bo&x"}}));
    apply(30, 1);
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 1; }));
    apply(31, 1);
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 2; })) << present->applicants().size();
    EXPECT_TRUE(present->isVisible());
    EXPECT_EQ(present->pos(), bottomRight(present));
    // The row keeps the ampersand as it came, while the tool tip holds it escaped, because Qt may
    // read tool tip text as rich text.
    EXPECT_EQ(present->row(31)->text(), QStringLiteral("Bo&x"));
    EXPECT_EQ(present->row(31)->toolTip(), QStringLiteral("Bo&amp;x"));
    EXPECT_EQ(present->row(30)->size(), QSize(200, 20));
    saveShot(present, "present_request");

    // Nothing selected: no answer.
    const size_t before = stateWrites(30).size() + stateWrites(31).size();
    QPushButton* agree = present->findChild<QPushButton*>(QStringLiteral("btnAgree"));
    QPushButton* refuse = present->findChild<QPushButton*>(QStringLiteral("btnRefuse"));
    agree->click();
    refuse->click();
    // A missing message cannot be waited for, so the connection is synchronised first and the
    // count compared afterwards.
    sync();
    EXPECT_EQ(stateWrites(30).size() + stateWrites(31).size(), before);
    EXPECT_EQ(present->applicants().size(), 2);

    // Selecting one deselects the other.
    present->row(31)->click();
    present->row(30)->click();
    EXPECT_TRUE(present->row(30)->isChecked());
    EXPECT_FALSE(present->row(31)->isChecked());
    agree->click();
    // Row 30 was clicked last, so the answer must go to 30 although 31 had been selected before
    // it. DataState 2 is the granting value.
    ASSERT_TRUE(spinUntil([&] { return stateWrites(30).size() == 1; }));
    EXPECT_EQ(valueOf(stateWrites(30).front(), "DataState"), "2");
    EXPECT_TRUE(stateWrites(31).empty());
    // The row goes when the room confirms the new presenter.
    EXPECT_TRUE(spinUntil([&] { return present->applicants() == QList<unsigned int>{31}; }))
        << present->applicants().size();

    // A repeated application keeps one row and shows the dialog.
    present->hide();
    apply(31, 1);
    ASSERT_TRUE(spinUntil([&] { return present->isVisible(); }));
    EXPECT_EQ(present->applicants(), (QList<unsigned int>{31}));

    // The applicant who leaves disappears; the empty dialog hides.
    push("<cmd id=\"6605\">" + field("UserID", 31) + "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return present->applicants().isEmpty(); }));
    EXPECT_FALSE(present->isVisible());
}

// The participants panel's side of this is in InviteMailPeerTest; this rig builds no such panel.
TEST_F(RequestsPeer, WithoutAParticipantsPanelAnApplicationShowsTheDialogAndAnotherStateRemovesIt) {
    begin();
    push(enterNotice({Participant{40, "Cy"}}));
    apply(40, 1);
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 1; }));
    EXPECT_TRUE(present->isVisible());
    // Here the applicant stays in the room and just changes state, unlike the previous test, where
    // the row went with the user leaving.
    apply(40, 0);
    ASSERT_TRUE(spinUntil([&] { return present->applicants().isEmpty(); }));
    EXPECT_FALSE(present->isVisible());
}

// A name under 160 pixels is shown whole; from 160 on, the longest beginning of at most 146 pixels
// is kept and "..." added. With letters 10 pixels wide, 15 letters (150) stay whole, while 16
// letters (160) become 14 letters (140) plus the dots, since 15 would exceed 146.
TEST_F(RequestsPeer, LongNamesAreCutTo146PixelsPlusAnEllipsis) {
    // The limits are measured with this font, so the expectations hold just as long as rowText()
    // measures with the same one.
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 12));
    // Names of growing width around the 160-pixel limit.
    int checkedWhole = 0, checkedCut = 0;
    for (const QString& unit :
         {QStringLiteral("i"), QStringLiteral("W"), QStringLiteral("名"), QStringLiteral("a")}) {
        QString name;
        for (int n = 0; n < 80; ++n) {
            // Growing the name one unit at a time takes it across the limit in small steps, with
            // narrow, wide and Chinese characters.
            name += unit;
            const int width = metrics.horizontalAdvance(name);
            const QString text = PresentRequestUI::rowText(name);
            SCOPED_TRACE(name.toStdString());
            if (width < 160) {
                EXPECT_EQ(text, name);
                ++checkedWhole;
            } else {
                ASSERT_TRUE(text.endsWith(QStringLiteral("...")));
                const QString kept = text.left(text.size() - 3);
                EXPECT_TRUE(name.startsWith(kept));
                EXPECT_LE(metrics.horizontalAdvance(kept), 146);
                // The name repeats a single unit, so kept + unit is the next longer beginning. It
                // must be too wide, which proves that no more was cut than needed.
                EXPECT_GT(metrics.horizontalAdvance(kept + unit), 146);
                ++checkedCut;
            }
        }
    }
    // Guards against a font in which one of the two branches never ran and the loop proved nothing
    // about it.
    EXPECT_GT(checkedWhole, 0);
    EXPECT_GT(checkedCut, 0);

    // Names exactly 159 and 160 pixels wide, as the rows of the dialog show them.
    auto nameOfWidth = [&](int width) {
        // Tries up to 19 wide and 79 narrow letters and returns the first exact match, or an empty
        // string, which the assertion below reports. With W 15 and i 4 pixels wide, 159 is reached
        // by one W and 36 i (15 + 144), and 160 by 40 i alone.
        for (int wide = 0; wide < 20; ++wide)
            for (int narrow = 0; narrow < 80; ++narrow) {
                const QString name = QString(wide, QLatin1Char('W')) + QString(narrow, QLatin1Char('i'));
                if (metrics.horizontalAdvance(name) == width) return name;
            }
        return QString();
    };
    const QString whole = nameOfWidth(159), cut = nameOfWidth(160);
    ASSERT_FALSE(whole.isEmpty() || cut.isEmpty()) << "no name of 159 or 160 pixels in this font";
    begin();
    push(enterNotice({Participant{40, whole.toStdString()}, Participant{41, cut.toStdString()}}));
    apply(40, 1);
    apply(41, 1);
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 2; }));
    EXPECT_EQ(present->row(40)->text(), whole);
    const QString shown = present->row(41)->text();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_TRUE(cut.startsWith(shown.chopped(3)));
    // The 146 pixels limit the kept part without the dots, so the three dots are removed before
    // measuring.
    EXPECT_LE(metrics.horizontalAdvance(shown.chopped(3)), 146);
    EXPECT_EQ(present->row(41)->toolTip(), cut);
}

// --- knocks -----------------------------------------------------------------------------------

TEST_F(RequestsPeer, CheckedKnocksAreAnsweredInIdOrder) {
    begin();
    // The ids arrive out of order and 52 is checked before 50 further down, so answers in the
    // order 50, 52 can come neither from arrival nor from the order of checking.
    for (uint32_t id : {52u, 50u, 51u}) push(knockNotice(id, "K" + std::to_string(id), 1));
    ASSERT_TRUE(spinUntil([&] { return join->knocking().size() == 3; }));
    EXPECT_TRUE(join->isVisible());
    EXPECT_EQ(join->pos(), bottomRight(join));
    saveShot(join, "join_request");
    join->row(52)->setChecked(true);
    join->row(50)->setChecked(true);
    join->findChild<QPushButton*>(QStringLiteral("btnAgree"))->click();
    ASSERT_TRUE(spinUntil([&] { return writes(6504).size() == 2; }));
    const std::vector<std::string> sent = writes(6504);
    EXPECT_EQ(valueOf(sent[0], "UserID"), "50");
    EXPECT_EQ(valueOf(sent[1], "UserID"), "52");
    for (const std::string& s : sent) EXPECT_EQ(valueOf(s, "Allow"), "1");
    // The unchecked user gets no answer and stays listed, which also keeps the dialog open.
    EXPECT_EQ(join->knocking(), (QList<unsigned int>{51}));
    EXPECT_TRUE(join->isVisible());

    // Select all, then agree: all admitted, the dialog closes itself.
    push(knockNotice(53, "K53", 1));
    push(knockNotice(53, "K53", 1));
    // Both notices handled: the second one, coming after the answers, would list 53 again.
    sync();
    // The two are 51, left from the first round, and 53, which was announced twice but has one
    // row.
    ASSERT_EQ(join->knocking().size(), 2);
    // Three clicks in all: the first checks both rows, the second clears them, and the third
    // checks them again for the agreement below.
    join->selectAllBox()->click();
    EXPECT_TRUE(join->row(51)->isChecked() && join->row(53)->isChecked());
    join->selectAllBox()->click();
    EXPECT_FALSE(join->row(51)->isChecked() || join->row(53)->isChecked());
    join->selectAllBox()->click();
    join->findChild<QPushButton*>(QStringLiteral("btnAgree"))->click();
    // The count includes the two answers of the first round; 51 and 53 add the other two.
    ASSERT_TRUE(spinUntil([&] { return writes(6504).size() == 4; }));
    // The dialog empties and closes on its own turn of the loop after the answers go out.
    EXPECT_TRUE(spinUntil([&] { return join->knocking().isEmpty(); })) << join->knocking().size();
    EXPECT_FALSE(join->isVisible());
    // The box must be reset as well, or the next knocks would appear under a "select all" that is
    // already checked.
    EXPECT_FALSE(join->selectAllBox()->isChecked());
}

TEST_F(RequestsPeer, ClosingAsksAndOkRefusesEveryListedUser) {
    begin();
    push(knockNotice(60, "Ann", 1));
    push(knockNotice(61, "Bo", 1));
    ASSERT_TRUE(spinUntil([&] { return join->knocking().size() == 2; }));
    struct Reply {
        const char* button;
        // Number of 6504 messages expected in the server's record once this reply has been given.
        size_t refusals;
    };
    // "No" has to come first: it leaves both users listed for the second pass, whereas "Yes"
    // refuses them and empties the list.
    for (const Reply& r : {Reply{"MessageBox_noBtn", 0}, Reply{"MessageBox_yesBtn", 2}}) {
        SCOPED_TRACE(r.button);
        join->CloseWidget();
        ASSERT_TRUE(spinUntil([&] { return visibleBox() != nullptr; }));
        QPushButton* b = visibleBox()->findChild<QPushButton*>(QLatin1String(r.button));
        ASSERT_NE(b, nullptr);
        b->click();
        ASSERT_TRUE(spinUntil([&] { return visibleBox() == nullptr; }));
        sync();
        // The refusals reach the server in their own time; then none more may follow.
        EXPECT_TRUE(spinUntil([&] { return writes(6504).size() >= r.refusals; }));
        // For "No" the wait above is satisfied at once, because any count is at least 0. This
        // pause and the exact comparison are what would reveal an unwanted refusal.
        JoinClient::spinFor(kSettle);
        EXPECT_EQ(writes(6504).size(), r.refusals);
    }
    for (const std::string& s : writes(6504)) EXPECT_EQ(valueOf(s, "Allow"), "0");
    EXPECT_TRUE(join->knocking().isEmpty());
    EXPECT_FALSE(join->isVisible());
}

TEST_F(RequestsPeer, AReplyAfterTheMeetingEndedDoesNothing) {
    begin();
    push(knockNotice(70, "Ann", 1));
    ASSERT_TRUE(spinUntil([&] { return join->knocking().size() == 1; }));
    join->CloseWidget();
    ASSERT_TRUE(spinUntil([&] { return visibleBox() != nullptr; }));
    // Ends the meeting while the question is still open. The dialog that asked is destroyed but
    // the box stays, so the reply arrives with nobody left to act on it.
    manager->releaseMeeting();
    ASSERT_TRUE(join.isNull());
    QTest::keyClick(visibleBox(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return visibleBox() == nullptr; }));
    // Gives a wrongly sent refusal the chance to reach the record before it is checked to be
    // empty.
    sync();
    EXPECT_TRUE(writes(6504).empty());
}

TEST_F(RequestsPeer, KnockNamesAreElidedPlainTextWithTheWholeNameInTheToolTip) {
    begin();
    const std::string longName = "A very long knocking name <i>indeed</i> & more";
    push(knockNotice(80, longName, 1));
    // An empty name still gets a row, which is found by its id and can be withdrawn like any
    // other.
    push(knockNotice(81, "", 1));
    ASSERT_TRUE(spinUntil([&] { return join->knocking().size() == 2; }));
    QCheckBox* row = join->row(80);
    // Knock rows end in the single ellipsis character, not in the three dots of the presenter
    // rows, and their 100 pixels include it.
    EXPECT_TRUE(row->text().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(row->font()).horizontalAdvance(row->text()), 100);
    // The name contains markup, so the tool tip must hold the escaped form to show it literally.
    EXPECT_EQ(row->toolTip(), QString::fromStdString(longName).toHtmlEscaped());
    EXPECT_TRUE(join->row(81)->text().isEmpty());
    push(knockNotice(80, longName, 0));
    push(knockNotice(81, "", 0));
    ASSERT_TRUE(spinUntil([&] { return join->knocking().isEmpty(); }));
    EXPECT_FALSE(join->isVisible());
}

// --- invitation -----------------------------------------------------------------------------------

TEST_F(RequestsPeer, ComposeUrlsCarryTheInvitationWholeInTheirBody) {
    begin();
    // This is a reference into the live meeting, so the panel sees the changes directly; the user
    // record below has to be written back with ModifyUser.
    RoomInfo& room = manager->container()->GetCurrentRoom();
    room.LoginRoomNo = 12345;
    // The address holds the characters that would break a compose URL if left unencoded: & would
    // start a new "bcc" item, # would end the query, and %20 would be decoded to a space.
    room.AttendUrl = L"https://h/j?a=1&bcc=x@y#f%20";
    RoomUserInfo local = user(kLocal);
    local.DisplayName = L"Li & Co?";
    users()->ModifyUser(kLocal, local);

    const QString content = invite->GetInviteContent();
    EXPECT_TRUE(content.contains(QStringLiteral("12345")));
    EXPECT_TRUE(content.contains(QStringLiteral("https://h/j?a=1&bcc=x@y#f%20")));
    EXPECT_TRUE(content.startsWith(QStringLiteral("你好。%0ALi & Co?邀请你")));
    // The invitation text writes its line breaks as %0A, and the mail body must have real ones.
    // Nothing else is replaced: the %20 in the address must arrive as those three characters. A
    // copy is used because replace() changes its string in place.
    const QString body = QString(content).replace(QStringLiteral("%0A"), QStringLiteral("\n"));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // One mail button with the scheme, the query keys in their order and the name of the subject
    // key that its URL must have.
    struct Case {
        const char* button;
        QString scheme;
        QStringList keys;
        QString subjectKey;
    };
    for (const Case& c :
         {Case{"InviteUI_defautEmailBtn", "mailto", {"subject", "body"}, "subject"},
          Case{"InviteUI_GmailBtn", "https", {"view", "fs", "tf", "to", "su", "body"}, "su"}}) {
        SCOPED_TRACE(c.button);
        // Shown again in each round, because a click on a mail button hides the panel.
        invite->show();
        // Emptied so that the size check counts just the URL of this click.
        catcher.urls.clear();
        invite->findChild<QPushButton*>(QLatin1String(c.button))->click();
        ASSERT_EQ(catcher.urls.size(), 1u);
        const QUrl url = catcher.urls.front();
        EXPECT_EQ(url.scheme(), c.scheme);
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto& item : query.queryItems()) keys << item.first;
        // Compares the whole list in order, so an item split off from the invitation text would
        // show up as an extra key.
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(query.hasQueryItem(QStringLiteral("bcc")));
        EXPECT_EQ(query.queryItemValue(c.subjectKey, QUrl::FullyDecoded), invite->GetInviteSubject());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
        EXPECT_FALSE(invite->isVisible());
    }
    EXPECT_EQ(invite->webMailUrl().host(), QStringLiteral("mail.google.com"));
    EXPECT_EQ(invite->webMailUrl().path(), QStringLiteral("/mail/u/0/"));
}

TEST_F(RequestsPeer, CopiedInformationKeepsPercentSignsAsWritten) {
    begin();
    RoomInfo& room = manager->container()->GetCurrentRoom();
    room.LoginRoomNo = 12345;
    // The values contain %1, %3 and %5, which QString::arg() takes for place markers, and %3B,
    // which URL decoding would turn into a semicolon. The copied text must show them unchanged.
    room.RoomName = L"A%3B";
    room.AttendUrl = L"https://h/j?a=%1";
    RoomUserInfo local = user(kLocal);
    local.DisplayName = L"Host%5";
    users()->ModifyUser(kLocal, local);
    ToastSpy toasts;
    invite->show();
    invite->findChild<QPushButton*>(QStringLiteral("InviteUI_copyInfoBtn"))->click();
    EXPECT_EQ(
        QApplication::clipboard()->text(),
        QStringLiteral("会议主题:A%3B\r\n会议号:12345\r\n主席:Host%5\r\n会议链接:https://h/j?a=%1\r\n"));
    invite->findChild<QPushButton*>(QStringLiteral("InviteUI_copyUrlBtn"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://h/j?a=%1"));
    // Copying leaves the panel open, in contrast to the mail buttons, so both copy buttons can be
    // used one after the other.
    EXPECT_TRUE(invite->isVisible());
    ASSERT_TRUE(spinUntil([&] { return toasts.shown.size() >= 2; }));
    EXPECT_EQ(toasts.shown[0], QStringLiteral("会议信息已拷贝"));
    EXPECT_EQ(toasts.shown[1], QStringLiteral("链接已拷贝"));
    saveShot(invite, "invite");
}

TEST_F(RequestsPeer, TheSendButtonFollowsTypingAndABadAddressIsRefused) {
    begin();
    invite->show();
    ToastSpy toasts;
    QPushButton* send = invite->sendButton();
    EXPECT_FALSE(send->isEnabled());
    QWidget* edit = invite->meetingee()->getEMailInputTextEdit();
    edit->setFocus();
    // Any text enables the button; whether it is an address is checked on the click, as the
    // refusal below shows.
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_TRUE(send->isEnabled());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("not an address"));
    send->click();
    ASSERT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
    EXPECT_EQ(toasts.shown.back(), QStringLiteral("无效邮箱格式，请重新输入"));
    EXPECT_TRUE(invite->isVisible());
    invite->hide();
    // Hiding the panel discards what was typed, and the send button goes back to disabled with it.
    EXPECT_TRUE(invite->meetingee()->text().isEmpty());
    EXPECT_FALSE(send->isEnabled());
}

// --- screenshots -----------------------------------------------------------------------------------

// Grabs each dialog as a user sees it: two applicants, two knocks with the close question over them,
// and the invitation panel of a numbered room.
TEST_F(RequestsPeer, ScreenshotsOfTheDialogsWithTwoRowsAndTheInvitationPanel) {
    // The application's style sheet draws the windows in English, as in the program; the panels
    // take their language when they are built.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    begin();
    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/panels";
    ASSERT_TRUE(QDir().mkpath(dir));

    push(enterNotice({Participant{30, "Ann Lee"}, Participant{31, "Bo Chen"}}));
    apply(30, 1);
    apply(31, 1);
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 2; })) << present->applicants().size();
    present->row(31)->click();
    push(knockNotice(50, "Cy Park", 1));
    push(knockNotice(51, "Dee Ward", 1));
    ASSERT_TRUE(spinUntil([&] { return join->knocking().size() == 2; })) << join->knocking().size();
    join->row(51)->setChecked(true);
    // A row added to a shown dialog appears on a later turn of the loop.
    ASSERT_TRUE(spinUntil([&] {
        return present->row(30)->isVisible() && present->row(31)->isVisible() && join->row(50)->isVisible() &&
               join->row(51)->isVisible();
    }));

    RoomInfo& room = manager->container()->GetCurrentRoom();
    room.LoginRoomNo = 12345;
    room.RoomName = L"Weekly review";
    room.AttendUrl = L"https://h/j?a=1";
    invite->show();
    ASSERT_TRUE(spinUntil([&] { return invite->isVisible(); }));

    struct Shot {
        const char* file;
        // A function and not a pointer, because the question box does not exist until before() has
        // run for its entry.
        std::function<QWidget*()> widget;
        QSize size;  // empty: whatever the widget's own size is
        std::function<void()> before;
    };
    const std::vector<Shot> shots = {
        {"present_request", [&]() -> QWidget* { return present; }, QSize(230, 300), nullptr},
        {"join_request", [&]() -> QWidget* { return join; }, QSize(250, 333), nullptr},
        {"join_request_close_question", [&] { return visibleBox(); }, QSize(), [&] { join->CloseWidget(); }},
        {"invite", [&]() -> QWidget* { return invite; }, QSize(600, 505), nullptr},
    };
    // The order matters: the third entry opens the close question, which stays open during the
    // invitation shot and the button checks and is cancelled at the end.
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        if (shot.before) shot.before();
        ASSERT_TRUE(spinUntil([&] { return shot.widget() != nullptr; }));
        QWidget* w = shot.widget();
        ASSERT_TRUE(spinUntil([&] { return w->isVisible(); }));
        const QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), shot.size.isEmpty() ? w->size() : shot.size);
        EXPECT_TRUE(image.save(dir + "/" + shot.file + ".png"));
        // An empty result means that the screenshot check found nothing to report.
        EXPECT_EQ(kvtest::screenshotFaults(w, shot.file), "");
    }

    // The invitation panel's buttons as drawn: the two mail buttons carry no text and show their
    // pictures (the plate's colour fills most of them); the copy buttons show their texts (dark
    // strokes on a light plate). A blank button passes neither.
    struct Look {
        const char* button;
        bool text;
        QColor ink;
        // Smallest number of pixels near the ink colour that counts as the button being drawn.
        int least;
    };
    const Look looks[] = {
        {"InviteUI_defautEmailBtn", false, QColor(0x00, 0xAE, 0xFF), 1200},
        {"InviteUI_GmailBtn", false, QColor(0xF0, 0x7A, 0x22), 1200},
        {"InviteUI_copyUrlBtn", true, QColor(0x33, 0x33, 0x33), 20},
        {"InviteUI_copyInfoBtn", true, QColor(0x33, 0x33, 0x33), 20},
    };
    const QImage panel = invite->grab().toImage();
    for (const Look& look : looks) {
        SCOPED_TRACE(look.button);
        auto* button = invite->findChild<QPushButton*>(look.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().isEmpty(), !look.text);
        // mapTo() and size() give logical units while the image has device pixels. At a ratio of
        // 2, a button at (100, 50) of 80 by 30 covers 160 by 60 image pixels from (200, 100).
        const QRect area(button->mapTo(invite, QPoint(0, 0)) * panel.devicePixelRatio(),
                         button->size() * panel.devicePixelRatio());
        int inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = panel.pixelColor(x, y);
                // Each channel may differ by 40, which allows for smoothed edges: the dark text
                // colour 0x33 (51) matches from 11 to 91.
                if (std::abs(c.red() - look.ink.red()) <= 40 &&
                    std::abs(c.green() - look.ink.green()) <= 40 &&
                    std::abs(c.blue() - look.ink.blue()) <= 40)
                    ++inked;
            }
        EXPECT_GE(inked, look.least);
    }

    // Cancel the question: the knocks stay and nothing is sent.
    QPushButton* cancel = visibleBox()->findChild<QPushButton*>(QStringLiteral("MessageBox_noBtn"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(spinUntil([&] { return visibleBox() == nullptr; }));
    sync();
    EXPECT_TRUE(writes(6504).empty());
    // Both users are still listed, so cancelling neither refused them nor dropped their rows.
    EXPECT_EQ(join->knocking(), (QList<unsigned int>{50, 51}));
}

}  // namespace
}  // namespace notifypeer

#include "RequestsAndInvitePeerTest.moc"
