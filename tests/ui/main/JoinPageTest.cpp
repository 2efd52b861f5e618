// The join page and the join dialog: the checks of both fields, the name's byte limit, the
// request sent, the fields filled from the login record, and the dialog's connections.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "app/hub/KVSignaler.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "ui/main/JoinMeetingDialog.h"
#include "ui/main/JoinMeetingWidget.h"
#include "ui/main/UiMainShell.h"

using namespace kvtest;

namespace {

// Drives the join page and the join dialog as a user would, with a login record but no server
// behind them. A fresh page and container are made for each test, and the container is installed
// globally before the test body runs. Input goes in through typed keys, `setText` or the login
// record. Results are read from the widgets and from signals on `KVSignaler::instance()`, which
// outlives a test, so handlers that capture locals are disconnected at the end. Server answers and
// the meeting's begin are imitated by emitting the signaler's signals directly.
class JoinPageTest : public ::testing::Test {
protected:
    // The page is a member, so it is already constructed when the container is set here. A missing
    // child widget fails the fatal assertion, and gtest then skips the test body, so no test
    // dereferences a null pointer.
    void SetUp() override {
        // Nothing listens on port 9: the container only serves the login record here.
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        uimain::setContainer(fixture_->container.get());
        roomId = page.findChild<QLineEdit*>(QStringLiteral("roomId"));
        name = page.findChild<QLineEdit*>(QStringLiteral("username"));
        join = page.findChild<QPushButton*>(QStringLiteral("joinBtn"));
        ASSERT_TRUE(roomId && name && join);
    }
    // Runs before the members are destroyed, so the global pointer is cleared while `fixture_`
    // still owns the container.
    void TearDown() override { uimain::setContainer(nullptr); }

    std::unique_ptr<ActionFixture> fixture_;
    JoinMeetingWidget page;
    // Borrowed pointers: the page owns these children.
    QLineEdit* roomId = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* join = nullptr;
};

TEST_F(JoinPageTest, NumberField) {
    EXPECT_FALSE(join->isEnabled());
    page.show();
    name->setText(QStringLiteral("ada"));
    roomId->setFocus();
    // Keys are typed here because `setText` bypasses a validator on a QLineEdit.
    QTest::keyClicks(roomId, QStringLiteral("1234567"));
    EXPECT_FALSE(join->isEnabled()) << "seven digits";
    QTest::keyClicks(roomId, QStringLiteral("a "));
    EXPECT_EQ(QStringLiteral("1234567"), roomId->text()) << "a letter and a space are refused";
    QTest::keyClicks(roomId, QStringLiteral("8"));
    EXPECT_TRUE(join->isEnabled());
    QTest::keyClicks(roomId, QStringLiteral("9"));
    EXPECT_EQ(QStringLiteral("12345678"), roomId->text()) << "a ninth digit is refused";
    name->clear();
    EXPECT_FALSE(join->isEnabled()) << "clearing the name disables at once";
}

TEST_F(JoinPageTest, RequestNumbers) {
    std::vector<MeetingRequest> sent;
    auto c = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_joinRequest,
                              [&](MeetingRequest r) { sent.push_back(r); });
    QSignalSpy loading(&page, &IWelcomeWidget::startLoading);
    name->setText(QStringLiteral("ada_1"));
    // Eight characters are what count, not the value: "00000005" is sent as 5, and all zeros is
    // still sent, as 0.
    for (const auto& row : {std::make_pair("00000005", 5), std::make_pair("00000000", 0), std::make_pair("87654321", 87654321)}) {
        roomId->setText(QString::fromLatin1(row.first));
        page.onEnterKey();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(row.second, sent.back().roomId) << row.first;
        EXPECT_FALSE(sent.back().simple);
        EXPECT_TRUE(sent.back().email.isEmpty());
        EXPECT_EQ(QStringLiteral("ada_1"), sent.back().name);
    }
    EXPECT_EQ(3, loading.count());
    roomId->setText(QStringLiteral("1234567"));
    page.onEnterKey();
    EXPECT_EQ(3u, sent.size()) << "Enter does nothing while the button is disabled";
    QSignalSpy ended(&page, &IWelcomeWidget::endLoading);
    // A default response is enough to end the loading state, exactly once.
    emit KVSignaler::instance()->sig_meeting_joinResponse(MeetingResponse());
    EXPECT_EQ(1, ended.count());
    QObject::disconnect(c);
}

TEST_F(JoinPageTest, NameLimit) {
    const QString cjk = QString::fromUtf8("\xe4\xbc\x9a");  // three bytes in UTF-8
    struct Row {
        const char* what;
        QString typed;
        // Counted in QString characters, not bytes. 21 CJK characters take 63 bytes and are cut to
        // 20, which is 60. 58 ASCII plus one CJK is 61 bytes and stays, while the second would
        // make 64 and is dropped whole.
        int kept;
    } rows[] = {
        {"60 ASCII", QString(60, QLatin1Char('a')), 60},
        {"21 CJK", cjk.repeated(21), 20},
        {"58 ASCII + 2 CJK", QString(58, QLatin1Char('b')) + cjk + cjk, 59},
    };
    for (const Row& r : rows) {
        name->setText(r.typed);
        EXPECT_EQ(r.kept, name->text().size()) << r.what;
        EXPECT_EQ(r.typed.left(r.kept), name->text()) << r.what;
    }
    page.show();
    name->clear();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("a-b c_"));
    EXPECT_EQ(QStringLiteral("abc_"), name->text()) << "hyphen and space refused, underscore taken";
}

TEST_F(JoinPageTest, ActiveFillsFromTheLoginRecord) {
    roomId->setText(QStringLiteral("11"));
    name->setText(QStringLiteral("kept"));
    page.active();
    EXPECT_EQ(QStringLiteral("11"), roomId->text()) << "no stored number: the field keeps its text";
    EXPECT_EQ(QStringLiteral("kept"), name->text());
    // Edits the record between two `active()` calls, so the same page must read it afresh. The
    // first nickname is used and "other" is ignored.
    fixture_->editLogin([](LoginParam& p) {
        p.LoginRoomID = 12345678;
        p.NickNameList = {L"\u4f1a\u8bae", L"other"};
    });
    page.active();
    EXPECT_EQ(QStringLiteral("12345678"), roomId->text());
    EXPECT_EQ(QString::fromUtf8("\xe4\xbc\x9a\xe8\xae\xae"), name->text());
    EXPECT_TRUE(join->isEnabled());
}

TEST_F(JoinPageTest, DialogClosesOnBeginOncePerRound) {
    JoinMeetingDialog dialog;
    EXPECT_EQ(QStringLiteral("JoinMeetingDialog"), dialog.objectName());
    // `isVisibleTo` works before the dialog is shown, when `isVisible` would be false for every
    // child.
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("back"))->isVisibleTo(&dialog));
    // Closing a dialog reports finished(0) itself; the begin adds finished(1).
    int begun = 0;
    int lastResult = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int result) {
        lastResult = result;
        if (result == 1) ++begun;
    });
    std::vector<StatusChange> changes;
    auto c = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange,
                              [&](const StatusChange& s) { changes.push_back(s); });
    // Each round needs its own `init()`, since closing drops the connection. Connections left over
    // from an earlier round would push `begun` past `round`.
    for (int round = 1; round <= 3; ++round) {
        dialog.init();
        dialog.activeShow();
        EXPECT_TRUE(dialog.isVisible());
        emit KVSignaler::instance()->sig_meeting_begin();
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(round, begun) << "one finished(1) per begin";
        // The last result being 1 shows that finished(1) comes after the close's own finished(0).
        EXPECT_EQ(1, lastResult);
    }
    emit KVSignaler::instance()->sig_meeting_begin();
    EXPECT_EQ(3, begun) << "closed: no connection left";
    // Not signed in (no application object): closing asks for no main window.
    dialog.init();
    dialog.activeShow();
    dialog.uninit();
    // Covers the three rounds as well as this `uninit()`, because the handler has been recording
    // since before the loop.
    EXPECT_TRUE(changes.empty());
    QObject::disconnect(c);
}

}  // namespace
