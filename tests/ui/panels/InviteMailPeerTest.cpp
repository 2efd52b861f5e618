// Invitation mails of the invitation panel against service/servers/soap_service.py (python3-spyne,
// validating each envelope against the WSDL) through the real CWebService runner, inside the
// running meeting of service/servers/meeting_server.py; the remembered invitees go to the widget
// kit's fake shell. Also the invitation template's placeholders and the presenter-request
// dialog beside a shown participants panel. Offscreen Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeZone>
#include <QTranslator>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeUiShell.h"
#include "NotifyRig.h"
#include "app/flow/WebUrlMeet.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/invite/InviteUI.h"
#include "ui/panels/participants/PresentListUI.h"
#include "ui/panels/participants/PresentRequestUI.h"
#include "uikit/EMailInputTextEdit.h"
#include "uikit/KVMeetingee.h"
#include "webservice/SpynePeer.h"
#include "webservice/WebService.h"

namespace notifypeer {
namespace {

// One round of quiet(): the journal has to keep its length for this long before the calls count as
// complete.
constexpr milliseconds kSettle{300};

// Gives up after 15 s unless a caller sets another limit. The tests assert the result, so a
// condition that is not met ends the test instead of hanging it.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(15000)) {
    return JoinClient::spinUntil(done, limit);
}

// One journal line of the peer: the operation and its members as JSON values.
struct Call {
    std::string operation;
    // Keyed by the member's name in the envelope. The tests read it with at(), so a member the
    // peer did not journal throws instead of passing as an empty value.
    std::map<std::string, QJsonValue> members;
};

// Splits a line at its tabs: the first part is the operation, each later one is name=json. A line
// "sendMails", tab, "roomId=4711" gives operation sendMails and members["roomId"] equal to the
// number 4711.
Call parse(const std::string& line) {
    Call call;
    const QStringList parts = QString::fromStdString(line).split(QLatin1Char('\t'));
    call.operation = parts.value(0).toStdString();
    for (int i = 1; i < parts.size(); ++i) {
        // The first equals sign ends the name, so a value may hold more of them.
        const int eq = parts[i].indexOf(QLatin1Char('='));
        // QJsonDocument expects an array or object at the top, so the bare value is wrapped in
        // brackets and taken out again as element 0. Text that does not parse leaves an empty
        // array, whose at(0) is an undefined value.
        const QByteArray json = "[" + parts[i].mid(eq + 1).toUtf8() + "]";
        call.members[parts[i].left(eq).toStdString()] = QJsonDocument::fromJson(json).array().at(0);
    }
    return call;
}

// Fixture with one peer for the whole suite, while the meeting and the web service runner are made
// anew for each test. SetUp prepares the panel factory and the shell; the test body then calls
// begin(), which starts the meeting and connects the runner.
class InviteMail : public NotifyPeer {
protected:
    // Shared by the tests, so its journal keeps growing from one to the next; mark_ tells a test
    // where its own lines start.
    static void SetUpTestSuite() { soap_ = new kvtest::SpynePeer; }
    static void TearDownTestSuite() {
        delete soap_;
        soap_ = nullptr;
    }

    void SetUp() override {
        // After a skip here the test body does not run but TearDown does, which is why TearDown
        // checks manager before using it.
        if (!soap_->ready()) GTEST_SKIP() << "the web service peer did not start: " << soap_->log();
        // Has to be in place before start(), since begin() expects the panels right after it. The
        // three panels under test are made by the real hooks; for others an empty MadePanel is
        // returned.
        hooks.panels = [this](MeetingWindowHooks::Panel panel) -> MadePanel {
            if (panel != MeetingWindowHooks::PresentRequest && panel != MeetingWindowHooks::Invite &&
                panel != MeetingWindowHooks::PresentList)
                return MadePanel();
            const MadePanel made = panelHooks.createPanel(panel);
            // qobject_cast gives null for a widget of another class, so each pointer is set just
            // by its own panel.
            if (auto* p = qobject_cast<PresentRequestUI*>(made.widget)) present = p;
            if (auto* i = qobject_cast<InviteUI*>(made.widget)) invite = i;
            if (auto* l = qobject_cast<PresentListUI*>(made.widget)) list = l;
            return made;
        };
        // Written with capitals, while remembered() looks under the lower-case address: the
        // invitees are found there only if the account name is folded to lower case first.
        shell.userName = QStringLiteral("Host@Example.org");
        mark_ = soap_->journal().size();
    }
    void TearDown() override {
        // The runner's worker must be gone before the container it reports to.
        if (manager && manager->container()) manager->container()->SetWebService(nullptr);
        service_.reset();
        NotifyPeer::TearDown();
    }

    // Starts the meeting and gives it the values the mails and the invitation text are checked
    // against. The service is initialised before the container gets it, so a panel cannot reach
    // one without an endpoint.
    void begin() {
        start();
        ASSERT_NE(present.data(), nullptr);
        ASSERT_NE(invite.data(), nullptr);
        // Changes a copy of the user's record; the new right counts once ModifyUser has put the
        // copy back.
        RoomUserInfo local = user(kLocal);
        local.Right = 3;
        users()->ModifyUser(kLocal, local);
        RoomInfo& room = manager->container()->GetCurrentRoom();
        // The two numbers differ so that a mix-up shows: the mails must carry 4711 as roomId, the
        // invitation text 12345.
        room.RoomID = 4711;
        room.LoginRoomNo = 12345;
        service_ = std::make_unique<CWebService>();
        ASSERT_TRUE(service_->Init(soap_->endpoint()));
        manager->container()->SetWebService(service_.get());
    }

    // The peer's calls of `operation` since the test began, in order.
    std::vector<Call> calls(const std::string& operation) const {
        std::vector<Call> out;
        const std::vector<std::string> all = soap_->journal();
        // Starts at the mark, so mails sent by earlier tests of the suite are left out.
        for (size_t i = mark_; i < all.size(); ++i) {
            Call c = parse(all[i]);
            if (c.operation == operation) out.push_back(std::move(c));
        }
        return out;
    }
    // Waits until the runner has sent everything queued and nothing more arrives.
    void quiet() {
        // Returns after the first 300 ms round that adds no line, or after 20 rounds, about 6 s.
        // Tests call it before they check an exact count or an absence, as a late extra mail would
        // otherwise go unseen.
        size_t seen = soap_->journal().size();
        for (int round = 0; round < 20; ++round) {
            JoinClient::spinFor(kSettle);
            const size_t now = soap_->journal().size();
            if (now == seen) return;
            seen = now;
        }
    }
    // Sends real key events to the inner edit, so the address field handles the text as it does
    // for a user typing it.
    void type(const QString& text) {
        QWidget* edit = invite->meetingee()->getEMailInputTextEdit();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // The addresses kept for the signed-in user, in stored order; the list is empty when there are
    // none.
    QStringList remembered() const {
        QStringList out;
        for (const auto& r : shell.memory.value(QStringLiteral("host@example.org"))) out << r.meetingee;
        return out;
    }

    kvguitest::FakeUiShell shell;
    PanelHooks panelHooks{panelRoom};
    // The test watches these panels without owning them; a QPointer turns null by itself when its
    // panel is deleted.
    QPointer<PresentRequestUI> present;
    QPointer<InviteUI> invite;
    QPointer<PresentListUI> list;

private:
    static kvtest::SpynePeer* soap_;
    std::unique_ptr<CWebService> service_;
    // Journal length at SetUp, the index of this test's first own line.
    size_t mark_ = 0;
};

kvtest::SpynePeer* InviteMail::soap_ = nullptr;

// --- invitation mails -----------------------------------------------------------------------------

TEST_F(InviteMail, EachValidAddressGetsOneMailWithTheRoomAndTheTimeZone) {
    begin();
    invite->show();
    QPushButton* send = invite->sendButton();
    // The button follows the field: off while it is empty, on once addresses are typed, and off
    // again after the panel is reopened below.
    EXPECT_FALSE(send->isEnabled());
    type(QStringLiteral("ann@example.org;bo@example.net;"));
    EXPECT_TRUE(send->isEnabled());
    send->click();
    // Waiting for two or more and then for silence lets the exact count below catch a third mail
    // as well as a missing one.
    ASSERT_TRUE(spinUntil([&] { return calls("sendMails").size() >= 2; }));
    quiet();
    const std::vector<Call> mails = calls("sendMails");
    ASSERT_EQ(mails.size(), 2u);
    int standardMinutes = 0, daylightSeconds = 0;
    // Asked from the same helper rather than written as numbers, so the test holds in whatever
    // time zone the machine runs.
    GuiCommon::getTimeZoneInfo(standardMinutes, daylightSeconds);
    QStringList to;
    for (const Call& m : mails) {
        to << m.members.at("sendTo").toString();
        EXPECT_EQ(m.members.at("roomId").toInt(), 4711);
        // No subject: the service writes its own.
        const QJsonValue subject = m.members.at("subject");
        EXPECT_TRUE(subject.isNull() || subject.toString().isEmpty()) << subject.toString().toStdString();
        EXPECT_EQ(m.members.at("timeZone").toInt(), standardMinutes);
        EXPECT_EQ(m.members.at("daylightSavingTime").toInt(), daylightSeconds);
        EXPECT_EQ(m.members.at("timeZoneInfo").toString(), GuiCommon::emailTimeZoneInfo());
    }
    // One address per mail, in the order they were typed.
    EXPECT_EQ(to, (QStringList{"ann@example.org", "bo@example.net"}));

    // Remembered for the signed-in user; the panel closed and shows empty again.
    EXPECT_EQ(remembered(), (QStringList{"ann@example.org", "bo@example.net"}));
    EXPECT_FALSE(invite->isVisible());
    invite->show();
    EXPECT_TRUE(invite->meetingee()->text().isEmpty());
    EXPECT_TRUE(invite->meetingee()->getSimpleEmails().isEmpty());
    EXPECT_FALSE(send->isEnabled());
}

TEST_F(InviteMail, AnInvalidAddressSendsNothingAndKeepsThePanel) {
    begin();
    struct Case {
        const char* typed;
    };
    // The first case puts a good address before a bad one, and even the good one must get no mail.
    // The last has no closing semicolon, so text still being typed has to be checked on the click
    // too.
    for (const Case& c : {Case{"ann@example.org;not an address"}, Case{"@;"}, Case{"bo@"}}) {
        SCOPED_TRACE(c.typed);
        invite->show();
        // A new spy per case, so the wait below cannot be met by the toast of the case before.
        ToastSpy toasts;
        type(QString::fromUtf8(c.typed));
        invite->sendButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
        EXPECT_EQ(toasts.shown.back(), QStringLiteral("无效邮箱格式，请重新输入"));
        EXPECT_TRUE(invite->isVisible());
        invite->hide();
    }
    // The absence of mails means something only after the runner has had time to send them.
    quiet();
    EXPECT_TRUE(calls("sendMails").empty());
    EXPECT_TRUE(remembered().isEmpty());
}

TEST_F(InviteMail, AWebLinksInviteesAreMailedOnce) {
    begin();
    WebUrlMeet link;
    // The meeting flow takes the link's join as the program's would.
    QObject taker;
    // The signaler outlives this test; with taker as context the connection ends when taker is
    // destroyed.
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_joinRequest, &taker,
                     [](MeetingRequest) { emit KVSignaler::instance()->sig_meeting_begin(); });
    // The link carries its fields as Base64 text of key=value pairs; inviteEmail holds two
    // addresses parted by a comma, so two mails are due.
    const QString payload = QString::fromLatin1(
        QByteArray("cmd=1;roomNum=12345;nickname=Ann;inviteEmail=cy@example.org,dee@example.net;")
            .toBase64());
    ASSERT_TRUE(
        link.parseUrlPram(QStringLiteral("https://%1/%2").arg(WebUrlMeet::kDefaultWebUrlHost, payload)));
    // Raises the flag that webUrlSendEmail needs and clears again after use.
    link.webMainMeet();
    ASSERT_TRUE(link.isNeedSendEmail());

    invite->webUrlSendEmail(&link);
    ASSERT_TRUE(spinUntil([&] { return calls("sendMails").size() >= 2; }));
    EXPECT_FALSE(link.isNeedSendEmail());
    // Again, and a link whose flag is cleared: nobody is mailed twice.
    invite->webUrlSendEmail(&link);
    // Parsed from the same payload but never passed through webMainMeet, so its invitees alone
    // must not cause mails. The null link after it must be ignored too.
    WebUrlMeet cleared;
    ASSERT_TRUE(
        cleared.parseUrlPram(QStringLiteral("https://%1/%2").arg(WebUrlMeet::kDefaultWebUrlHost, payload)));
    invite->webUrlSendEmail(&cleared);
    invite->webUrlSendEmail(nullptr);
    quiet();
    const std::vector<Call> mails = calls("sendMails");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].members.at("sendTo").toString(), QStringLiteral("cy@example.org"));
    EXPECT_EQ(mails[1].members.at("sendTo").toString(), QStringLiteral("dee@example.net"));
    for (const Call& m : mails) EXPECT_EQ(m.members.at("roomId").toInt(), 4711);
    // The link's invitees are not the user's typed ones: nothing is remembered.
    EXPECT_TRUE(remembered().isEmpty());
}

// --- the invitation text -------------------------------------------------------------------------

// A translation whose invitation template names placeholders twice and in another order.
class TemplateTranslator : public QTranslator {
public:
    explicit TemplateTranslator(QString text) : text_(std::move(text)) {}
    // No file is loaded, so the base class would report itself empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // Matches the invitation template by the start of its source text. For other texts the
        // null string lets Qt go on to the next translator or the source text.
        if (QByteArray(context) == "InviteUI" &&
            QString::fromUtf8(source).startsWith(QStringLiteral("你好。")))
            return text_;
        return QString();
    }

private:
    QString text_;
};

TEST_F(InviteMail, EveryPlaceholderOfTheTemplateIsReplacedAndValuesStayAsWritten) {
    begin();
    RoomInfo& room = manager->container()->GetCurrentRoom();
    room.AttendUrl = L"https://h/j?n=[MeetingNum]";
    RoomUserInfo local = user(kLocal);
    local.DisplayName = L"Li [MeetingURL]";
    users()->ModifyUser(kLocal, local);
    struct Case {
        QString templateText;
        QString expected;
    };
    const QString url = QStringLiteral("https://h/j?n=[MeetingNum]");
    const QString name = QStringLiteral("Li [MeetingURL]");
    // Covers repeated names, names side by side, none at all, and one without its closing bracket,
    // which stays as it is. The %0A passes through untouched.
    for (const Case& c : {
             Case{"[MeetingNum] [InviteName] [MeetingNum]%0A[MeetingURL]",
                  "12345 " + name + " 12345%0A" + url},
             Case{"[MeetingURL][MeetingURL] by [InviteName][InviteName]", url + url + " by " + name + name},
             Case{"no placeholder", "no placeholder"},
             Case{"[MeetingNum", "[MeetingNum"},
         }) {
        SCOPED_TRACE(c.templateText.toStdString());
        TemplateTranslator translator(c.templateText);
        // Installed just around the call, which shows that the template is looked up each time the
        // content is asked for.
        QCoreApplication::installTranslator(&translator);
        const QString content = invite->GetInviteContent();
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(content, c.expected);
    }
    // The built-in template: each value once, where it belongs.
    const QString content = invite->GetInviteContent();
    // Also shows that the [MeetingNum] inside the url was left alone, as replacing it would give a
    // second 12345.
    EXPECT_EQ(content.count(QStringLiteral("12345")), 1);
    EXPECT_EQ(content.count(url), 1);
    EXPECT_TRUE(content.startsWith(QStringLiteral("你好。%0A") + name + QStringLiteral("邀请你")));
}

// --- presenter requests beside the participants panel -----------------------------------------------

TEST_F(InviteMail, ApplicationsWhileTheParticipantsPanelIsShownAreListedHidden) {
    begin();
    // Checked here because begin() asserts just the other two panels.
    ASSERT_NE(list.data(), nullptr);
    push(enterNotice({Participant{40, "Cy"}, Participant{41, "Dee"}, Participant{42, "Eve"}}));
    // DataState 1 enters a participant among the applicants, 0 takes it out again.
    push(stateNotice(40, field("DataState", 1)));
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 1; }));
    EXPECT_TRUE(present->isVisible());
    present->hide();

    list->show();
    ASSERT_TRUE(list->isVisible());
    // A new applicant while the panel is shown: listed, not shown.
    push(stateNotice(41, field("DataState", 1)));
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 2; }));
    sync();
    EXPECT_FALSE(present->isVisible());
    // A repeated application shows the dialog even so.
    push(stateNotice(40, field("DataState", 1)));
    ASSERT_TRUE(spinUntil([&] { return present->isVisible(); }));
    // The repeated 40 brings the dialog up but adds no second row.
    EXPECT_EQ(present->applicants(), (QList<unsigned int>{40, 41}));

    // Once the panel is closed a new applicant shows the dialog again.
    present->hide();
    list->hide();
    push(stateNotice(42, field("DataState", 1)));
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 3; }));
    EXPECT_TRUE(present->isVisible());

    // The last row removed hides the dialog.
    for (uint32_t id : {40u, 41u, 42u}) push(stateNotice(id, field("DataState", 0)));
    ASSERT_TRUE(spinUntil([&] { return present->applicants().isEmpty(); }));
    EXPECT_FALSE(present->isVisible());
}

TEST_F(InviteMail, BackToBackApplicationsAreAllListed) {
    begin();
    push(enterNotice({Participant{50, "A"}, Participant{51, "B"}, Participant{52, "C"}}));
    // Pushed without waiting in between, so they may reach the client in one read.
    for (uint32_t id : {52u, 50u, 51u}) push(stateNotice(id, field("DataState", 1)));
    ASSERT_TRUE(spinUntil([&] { return present->applicants().size() == 3; })) << present->applicants().size();
    // Pushed as 52, 50, 51 and expected as 50, 51, 52: the order is that of the ids, not of
    // arrival.
    EXPECT_EQ(present->applicants(), (QList<unsigned int>{50, 51, 52}));
    // The rows are laid out in id order, the spacer last.
    sync();
    // findChildren follows the order of the child objects, not their place on screen, so the rows
    // are sorted by their y before the names are compared.
    QList<QRadioButton*> rows = present->findChildren<QRadioButton*>();
    ASSERT_EQ(rows.size(), 3);
    std::sort(rows.begin(), rows.end(), [](QRadioButton* a, QRadioButton* b) { return a->y() < b->y(); });
    EXPECT_EQ(rows[0]->text(), QStringLiteral("A"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("B"));
    EXPECT_EQ(rows[2]->text(), QStringLiteral("C"));
}

}  // namespace
}  // namespace notifypeer
