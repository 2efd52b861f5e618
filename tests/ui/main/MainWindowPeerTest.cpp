// The main window inside a real application object, signed in with the real sign-in, web-service
// client and meeting flow against service/servers/soap_service.py serving a room set: the paged
// meeting list, the row actions, the offer to re-enter a meeting in progress, the About dialog
// and the dialogs hidden with the main window.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "UiMainTestSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/windows/MeetingWindows.h"
#include "app/windows/WindowFactory.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/MainUi.h"
#include "ui/main/MeetingCell.h"
#include "ui/main/MeetingListWidget.h"
#include "ui/main/UiMainWindows.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"
#include "webservice/SpynePeer.h"

using apptest::spinUntil;
using uimaintest::child;

namespace {

// Pasted unescaped into the peer's JSON in SetUpTestSuite, so quotes and backslashes are ruled out
// here too.
const char kAccount[] = "u@example.org";
const char kPassword[] = "pw-1";

// Rooms 1000, 1001, ... numbered 880001, 880002, ..., named "Room 01", "Room 02", ...
QJsonArray roomSet(int n) {
    QJsonArray rooms;
    for (int i = 0; i < n; ++i) {
        QJsonObject room;
        room["roomId"] = 1000 + i;
        room["loginRoomNo"] = 880001 + i;
        // Two digits filled with a zero: i = 8 gives "Room 09" and i = 9 gives "Room 10".
        room["roomName"] = QStringLiteral("Room %1").arg(i + 1, 2, 10, QLatin1Char('0'));
        // "0" is a room with no meeting in progress; withRunning() turns it into "1".
        room["status"] = QStringLiteral("0");
        room["hopeStartTime"] = QStringLiteral("2016-04-27 09:00:00");
        room["hopeEndTime"] = QStringLiteral("2016-04-27 10:00:00");
        room["attendURL"] = QStringLiteral("https://meet.example.org/j/%1").arg(880001 + i);
        rooms.append(room);
    }
    return rooms;
}

// The text a box shows: its label takes no markup, so this is the label's text as it stands.
QString shownText(const QWidget* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    // The pointer is tested first, so a box without the label fails the check here instead of
    // crashing.
    EXPECT_TRUE(label && label->textFormat() == Qt::PlainText);
    return apptest::boxText(box);
}

// Records the links handed to the desktop.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> links;

public slots:
    // setUrlHandler() is given this slot by its name as a string, so renaming it or changing its
    // parameter breaks the tests at run time, not when compiling.
    void open(const QUrl& url) { links.push_back(url); }
};

// The peer and its rooms file are shared by the suite, the application object belongs to one test.
// serve() changes what the next answers hold, signIn() brings the first list, and pagesAsked() and
// roomsDeleted() tell what the service was asked since start().
class MainWindowPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        roomsDir_ = new kvtest::TempDir;
        roomsFile_ = roomsDir_->file("rooms.json");
        // Writes an empty set first, so that the file exists when the peer is started with its
        // path.
        serveFile(QJsonArray(), "0", 0);
        peer_ = new kvtest::SpynePeer(std::string("{\"accounts\": {\"") + kAccount + "\": \"" + kPassword +
                                      "\"}, \"roomsFile\": \"" + roomsFile_ + "\"}");
    }
    static void TearDownTestSuite() {
        // Deleted before the directory, which holds the file the peer reads.
        delete peer_;
        peer_ = nullptr;
        delete roomsDir_;
        roomsDir_ = nullptr;
    }

    // Static, since SetUpTestSuite() calls it before a fixture object exists. In these tests code
    // "0" is a good answer and "1" a failed one; delayMs holds the answer back, which lets a test
    // act while a request is pending.
    static void serveFile(const QJsonArray& rooms, const char* code, int delayMs) {
        static int version = 0;
        QJsonObject set;
        set["rooms"] = rooms;
        set["code"] = QLatin1String(code);
        set["delayMs"] = delayMs;
        // A new text each time: the peer reads the set again, rooms deleted before come back.
        set["version"] = ++version;
        // Opened with trunc, so nothing of a longer former set stays behind. The temporary stream
        // closes at the end of the statement, and the file is complete when the function returns.
        std::ofstream(roomsFile_, std::ios::binary | std::ios::trunc)
            << QJsonDocument(set).toJson().toStdString();
    }

    void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->log(); }
    void TearDown() override {
        // The toast service outlives the application object: its toasts end first.
        for (int quiet = 0; quiet < 2; ++quiet) {
            // The second round catches a toast that comes up in the pause after the first.
            EXPECT_TRUE(spinUntil([] { return uimaintest::toasts().isEmpty(); }));
            settle(50);
        }
        // Null when SetUp() failed and the test body never ran.
        if (rig_) rig_->destroy();
        rig_.reset();
    }

    // The application object with the real windows of the main library, started.
    void start(const std::string& config = "") {
        // An empty config stands for the default one, which points at this suite's peer.
        rig_ = std::make_unique<apptest::AppRig>(config.empty() ? apptest::configXml(peer_->endpoint())
                                                                : config);
        // Everything is put into the table before rig_->start(), which makes the main window out
        // of it.
        WindowFactory& table = rig_->windows;
        uimain::fillWindowFactory(table);
        // The table's own main window, with the services the table made.
        table.mainUi = [this, make = table.mainUi] {
            // The captured copy of the former entry. Going through table.mainUi would end in this
            // lambda again.
            IMainUi* made = make();
            main_ = static_cast<MainUi*>(made);
            return made;
        };
        ASSERT_TRUE(rig_->start());
        ASSERT_NE(main_, nullptr);
        // Marks where this test's requests begin, as the peer's journal runs on through the whole
        // suite.
        journalFrom_ = peer_->journal().size();
    }

    // Signs in with the real sign-in; the contacts server's answer is given by hand.
    void signIn() {
        // The answer is emitted on the web service's worker thread; `receiver` brings it to
        // this one (a QSignalSpy would record it on the worker while this thread reads it).
        QObject receiver;
        std::vector<std::pair<bool, QString>> logins;
        // With `receiver` as the context, an emission from another thread is queued. The lambda
        // then runs only when this thread handles its events, and `logins` is never touched from
        // two threads.
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_loginResponse, &receiver,
                         [&logins](bool ok, const QString& text, bool) { logins.emplace_back(ok, text); });
        auto* login = dynamic_cast<LoginImpl*>(rig_->app().getLoginimpl());
        ASSERT_NE(login, nullptr);
        // The application takes the answer in a queued call, which marks the next list as the
        // first of the sign-in; the contacts server answers only after it.
        rig_->app().setFirstLoadingMeetingList(false);
        login->normalLogin(QString::fromLatin1(kAccount), QString::fromLatin1(kPassword));
        ASSERT_TRUE(spinUntil([&] { return logins.size() == 1; })) << peer_->log();
        ASSERT_TRUE(logins[0].first) << logins[0].second.toStdString();
        // Proves that the queued call has run; only then may the contacts server's answer follow.
        ASSERT_TRUE(spinUntil([&] { return rig_->app().isFirstLoadingMeetingList(); }));
        rig_->app().slot_loginImSucess(true);
    }

    // Rows already loaded stay as they are; the new set shows only with the next request.
    void serve(const QJsonArray& rooms, const char* code = "0", int delayMs = 0) {
        serveFile(rooms, code, delayMs);
    }

    // The pages asked for with getRoominfo since start(), each with its page size.
    std::vector<std::pair<int, int>> pagesAsked() const {
        // Lines older than start() are cut off. With a mark of 12 and 15 lines, 3 are left to
        // search; the minimum covers a journal shorter than the mark.
        std::vector<std::string> lines = peer_->journal();
        lines.erase(lines.begin(), lines.begin() + long(std::min(journalFrom_, lines.size())));
        std::vector<std::pair<int, int>> pages;
        for (const apptest::JournalCall& call : apptest::callsOf(lines, QStringLiteral("getRoominfo")))
            pages.emplace_back(call.values.value("pageNo").toInt(), call.values.value("pageSize").toInt());
        return pages;
    }
    // Gives login room numbers and not room ids: room 1002 shows up here as 880003.
    std::vector<int> roomsDeleted() const {
        std::vector<std::string> lines = peer_->journal();
        lines.erase(lines.begin(), lines.begin() + long(std::min(journalFrom_, lines.size())));
        std::vector<int> numbers;
        for (const apptest::JournalCall& call : apptest::callsOf(lines, QStringLiteral("delRoom")))
            numbers.push_back(call.values.value("loginRoomNo").toInt());
        return numbers;
    }

    MeetingListWidget* list() { return child<MeetingListWidget>(*main_, "MainUi_meetingListWidget"); }
    // Null when the row carries no MeetingCell. rowRooms() reports such a row as 0, an id that
    // roomSet() never gives.
    MeetingCell* cell(int row) { return qobject_cast<MeetingCell*>(list()->itemWidget(list()->item(row))); }
    std::vector<uint32_t> rowRooms() {
        std::vector<uint32_t> ids;
        for (int row = 0; row < list()->count(); ++row) ids.push_back(cell(row) ? cell(row)->roomId() : 0);
        return ids;
    }
    QString tip() {
        auto* label = list()->findChild<QLabel*>(QStringLiteral("list_label_tips"));
        // isHidden() and not isVisible(): a label on a page that is not on screen is not visible,
        // though it has not been hidden itself. Tests read the tip before they open the meetings
        // page.
        return label && !label->isHidden() ? label->text() : QString();
    }
    ::testing::AssertionResult waitRows(int n) {
        // Waits for exactly n rows. On a timeout the result names the rows found, the pages asked
        // for and the client's log, so the caller's ASSERT_TRUE prints all of it.
        if (spinUntil([&] { return list()->count() == n; })) return ::testing::AssertionSuccess();
        std::string asked;
        for (const auto& page : pagesAsked()) asked += " " + std::to_string(page.first);
        return ::testing::AssertionFailure() << list()->count() << " rows, pages asked:" << asked << "\n"
                                             << rig_->clientLog();
    }
    // Lets answers that should not come have their chance.
    void settle(int ms = 400) {
        // The condition never holds, so the whole time is spent handling events. A plain sleep
        // would leave queued answers undelivered and prove nothing.
        spinUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
    void showMeetings() {
        // The scroll range exists only once the list is on screen and laid out. The wait needs
        // more rows than fit, so a test with a few rows clicks the button itself.
        QTest::mouseClick(child<KVPushButton>(*main_, "meetingBtn"), Qt::LeftButton);
        ASSERT_TRUE(
            spinUntil([&] { return list()->isVisible() && list()->verticalScrollBar()->maximum() > 0; }));
    }
    void scrollToEnd() {
        QScrollBar* bar = list()->verticalScrollBar();
        // A scroll bar that already stands at its end sends no change signal when set there again.
        // Going to 0 first makes each call a real move to the end.
        bar->setValue(0);
        bar->setValue(bar->maximum());
    }
    void trigger(int row, const QString& text) {
        MeetingCell* c = cell(row);
        ASSERT_NE(c, nullptr);
        // The actions are children of the cell, so they can be triggered by their text without
        // opening a menu.
        for (QAction* action : c->findChildren<QAction*>()) {
            if (action->text() == text) {
                // Returns right after the trigger: the action may remove the row with its cell,
                // and neither may be touched after that.
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no action " << text.toStdString();
    }
    // The core's own data. Tests change it directly to put the core and the rows on screen out of
    // step.
    IConfDataContainer* container() { return rig_->app().getContainer(); }
    // The box on screen: its text, then answered.
    QString answerBox(bool ok = true) {
        MeessageBoxCell* box = apptest::shownBox();
        if (!box) return QStringLiteral("(no box)");
        // Read before the box is answered, since it may be gone afterwards. Without a box, the
        // marker text above makes the caller's comparison fail with a clear message.
        const QString text = shownText(box);
        apptest::answer(box, ok);
        return text;
    }

    static kvtest::TempDir* roomsDir_;
    static std::string roomsFile_;
    static kvtest::SpynePeer* peer_;
    std::unique_ptr<apptest::AppRig> rig_;
    MainUi* main_ = nullptr;
    size_t journalFrom_ = 0;
};

kvtest::TempDir* MainWindowPeer::roomsDir_ = nullptr;
std::string MainWindowPeer::roomsFile_;
kvtest::SpynePeer* MainWindowPeer::peer_ = nullptr;

// The expected rows as a run of ids: ids(1000, 3) gives 1000, 1001, 1002.
std::vector<uint32_t> ids(uint32_t first, uint32_t count) {
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < count; ++i) all.push_back(first + i);
    return all;
}

TEST_F(MainWindowPeer, TheFirstShowAsksForPageOneAndScrollingToTheEndAppendsTheNext) {
    // Twenty rooms at 15 a page: the first page is full and the second brings the last 5.
    serve(roomSet(20));
    start();
    signIn();
    ASSERT_TRUE(waitRows(15)) << list()->count();
    EXPECT_EQ(pagesAsked(), (std::vector<std::pair<int, int>>{{1, 15}}));
    EXPECT_EQ(rowRooms(), ids(1000, 15));
    EXPECT_EQ(list()->currentRow(), 0);

    showMeetings();
    // Another row than the first, so that a list built anew would show: it would lose the
    // selection or start at row 0 again.
    list()->setCurrentRow(3);
    scrollToEnd();
    ASSERT_TRUE(waitRows(20)) << list()->count();
    EXPECT_EQ(pagesAsked(), (std::vector<std::pair<int, int>>{{1, 15}, {2, 15}}));
    EXPECT_EQ(rowRooms(), ids(1000, 20));
    EXPECT_EQ(list()->currentRow(), 3);

    // The last page is loaded: nothing more is asked.
    scrollToEnd();
    // Gives a third request, if one were sent, the time to reach the journal before the count is
    // read.
    settle();
    EXPECT_EQ(pagesAsked().size(), 2u);

    // A refresh asks for page 1 again and its rows replace the list.
    QJsonArray fewer = roomSet(3);
    // Without room 1000, the ids expected are 1001 and 1002. A list that was only cut short would
    // still begin with 1000.
    fewer.removeAt(0);
    serve(fewer);
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    ASSERT_TRUE(waitRows(2)) << list()->count();
    EXPECT_EQ(rowRooms(), (std::vector<uint32_t>{1001, 1002}));
    // After two pages the refresh starts from page 1 again and does not go on with page 3.
    EXPECT_EQ(pagesAsked().back(), std::make_pair(1, 15));
    EXPECT_EQ(tip(), QString());
}

TEST_F(MainWindowPeer, TwoScrollsToTheEndBeforeTheAnswerAskOnce) {
    serve(roomSet(40));
    start();
    signIn();
    ASSERT_TRUE(waitRows(15));
    showMeetings();
    // Answers now take 600 ms, so the second scroll falls into the time when page 2 is already
    // asked for.
    serve(roomSet(40), "0", 600);
    scrollToEnd();
    scrollToEnd();
    settle(100);
    // Guards the test itself: with the answer already in, the second scroll would rightly ask for
    // page 3.
    EXPECT_EQ(list()->count(), 15) << "the answer came before the second scroll";
    ASSERT_TRUE(waitRows(30));
    // Longer than the delay of 600 ms, so the answer to a wrong second request would have come by
    // now and added rows.
    settle(800);
    EXPECT_EQ(list()->count(), 30);
    EXPECT_EQ(pagesAsked(), (std::vector<std::pair<int, int>>{{1, 15}, {2, 15}}));
    EXPECT_EQ(rowRooms(), ids(1000, 30));
}

TEST_F(MainWindowPeer, NoNextPageIsAskedWithAFilterOrWhileARefreshIsPending) {
    serve(roomSet(40));
    start();
    signIn();
    ASSERT_TRUE(waitRows(15));
    showMeetings();

    // Every row matches, so the list still scrolls.
    auto* search = child<QLineEdit>(*main_, "meetingSearch");
    // Lower case on purpose: the names begin with "Room", so the rows stay only if the search
    // ignores case.
    QTest::keyClicks(search, QStringLiteral("room"));
    // Without a scroll range scrollToEnd() would move nothing, and the count below would pass
    // without having tested the filter.
    ASSERT_GT(list()->verticalScrollBar()->maximum(), 0);
    scrollToEnd();
    settle();
    EXPECT_EQ(pagesAsked().size(), 1u);
    EXPECT_EQ(list()->count(), 15);
    // The filter has to go, or it could be what holds the next page back in the second half.
    search->clear();

    serve(roomSet(40), "0", 600);
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    scrollToEnd();
    settle(1000);
    // Two requests for page 1 and none for page 2: the scroll during the pending refresh was
    // dropped, not put off until after it.
    EXPECT_EQ(pagesAsked(), (std::vector<std::pair<int, int>>{{1, 15}, {1, 15}}));
    EXPECT_EQ(rowRooms(), ids(1000, 15));
}

TEST_F(MainWindowPeer, AFailedAnswerKeepsTheRows) {
    serve(roomSet(20));
    start();
    signIn();
    ASSERT_TRUE(waitRows(15));
    serve(roomSet(20), "1");
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    // The rows are not expected to change, so the request in the journal is the only thing to wait
    // for; settle() then lets the failed answer arrive.
    ASSERT_TRUE(spinUntil([&] { return pagesAsked().size() == 2; }));
    settle();
    EXPECT_EQ(rowRooms(), ids(1000, 15));
    EXPECT_EQ(tip(), QString());

    // A next page is asked again once the failure is in.
    serve(roomSet(20));
    showMeetings();
    scrollToEnd();
    ASSERT_TRUE(waitRows(20));
    // Page 2, as the failed refresh has not moved the page count: the rows of page 1 are still the
    // ones loaded.
    EXPECT_EQ(pagesAsked().back(), std::make_pair(2, 15));
}

TEST_F(MainWindowPeer, AnEmptySetAndAFilterMatchingNothingShowTheirTips) {
    serve(QJsonArray());
    start();
    signIn();
    ASSERT_TRUE(spinUntil([&] { return pagesAsked().size() == 1; }));
    // The request is in the journal before its answer is shown, hence the second wait.
    ASSERT_TRUE(spinUntil([&] { return !tip().isEmpty(); }));
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(tip(), QStringLiteral("你还没有任何会议记录"));

    serve(roomSet(3));
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    ASSERT_TRUE(waitRows(3));
    EXPECT_EQ(tip(), QString());
    // Clicked directly because showMeetings() waits for a scroll range, which three rows may never
    // give.
    QTest::mouseClick(child<KVPushButton>(*main_, "meetingBtn"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(*main_, "meetingSearch"), QStringLiteral("zzz"));
    // The rows are still loaded here, so this tip has to differ from the one for a set without
    // rooms.
    EXPECT_EQ(tip(), QStringLiteral("会议记录中搜索不到记录"));
}

TEST_F(MainWindowPeer, TheRowActionsCheckTheCoreFirst) {
    QJsonArray rooms = roomSet(4);
    // toObject() gives a copy, so the changed room has to be written back into the array.
    QJsonObject noLink = rooms[3].toObject();
    noLink.remove("attendURL");
    rooms[3] = noLink;
    serve(rooms);
    start();
    signIn();
    ASSERT_TRUE(waitRows(4));
    // Set up before the first action, so that the count also shows that refused starts ask for
    // nothing.
    QSignalSpy starts(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest);

    container()->SetInMeeting(1);
    trigger(0, QStringLiteral("开始会议"));
    EXPECT_EQ(answerBox(), QStringLiteral("会议进行中，暂不能进行此操作。"));
    // Lowered again, or the next start would be refused for the meeting and never reach the room
    // lookup.
    container()->SetInMeeting(0);

    // Room 1001 leaves the core while its row stays on screen, so the action has to look the room
    // up in the core and not trust the row.
    container()->GetRoomList().remove_if([](const RoomInfo& r) { return r.RoomID == 1001; });
    trigger(1, QStringLiteral("开始会议"));
    EXPECT_EQ(answerBox(), QStringLiteral("未找到指定的会议室!"));
    EXPECT_EQ(starts.count(), 0);

    trigger(0, QStringLiteral("复制会议信息"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Meeting number : 880001\nMeeting URL : https://meet.example.org/j/880001"));
    // A room without a link still gives both lines, the second one ending after the colon.
    trigger(3, QStringLiteral("复制会议信息"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Meeting number : 880004\nMeeting URL : "));

    // Deleting: Cancel keeps the row, OK takes it out and the service is asked.
    trigger(2, QStringLiteral("删除会议"));
    EXPECT_EQ(answerBox(false), QStringLiteral("你确定删除该会议吗？"));
    EXPECT_EQ(list()->count(), 4);
    trigger(2, QStringLiteral("删除会议"));
    EXPECT_EQ(answerBox(true), QStringLiteral("你确定删除该会议吗？"));
    // Read without waiting: the row goes as soon as OK is given, before the service has been seen
    // to get the request.
    EXPECT_EQ(rowRooms(), (std::vector<uint32_t>{1000, 1001, 1003}));
    EXPECT_EQ(container()->GetProcessingRoomInfo().RoomID, 1002u);
    ASSERT_TRUE(spinUntil([&] { return !roomsDeleted().empty(); }));
    // The service is asked with the login room number, 880003 for room 1002.
    EXPECT_EQ(roomsDeleted(), (std::vector<int>{880003}));

    // The current room is not deleted.
    ASSERT_TRUE(container()->SetCurrentRoomByRoomID(1003));
    // Row 2 is room 1003 now, because the row of 1002 is gone; it is the room just made current.
    trigger(2, QStringLiteral("删除会议"));
    EXPECT_EQ(answerBox(), QStringLiteral("会议进行中，暂不能进行此操作。"));
    EXPECT_EQ(list()->count(), 3);

    // Starting selects the room in the core and asks for the selected room.
    trigger(0, QStringLiteral("开始会议"));
    ASSERT_EQ(starts.count(), 1);
    const auto request = starts.at(0).at(0).value<MeetingRequest>();
    EXPECT_TRUE(request.simple);
    // The request names no room. Whoever takes it goes by the core's current room, so the check
    // that 1000 is now current is what ties the request to the clicked row.
    EXPECT_EQ(request.roomId, -1);
    EXPECT_EQ(request.name, QString());
    EXPECT_EQ(request.email, QString());
    EXPECT_EQ(container()->GetCurrentRoom().RoomID, 1000u);
}

TEST_F(MainWindowPeer, AStartedMeetingRefreshesTheList) {
    serve(roomSet(2));
    start();
    signIn();
    ASSERT_TRUE(waitRows(2));
    serve(roomSet(5));
    MeetingResponse ok;
    ok.ok = true;
    // The slot is called directly with a hand-made answer, so no meeting has to be started.
    list()->slot_meetingStartResponse(ok);
    ASSERT_TRUE(waitRows(5));
    EXPECT_EQ(pagesAsked(), (std::vector<std::pair<int, int>>{{1, 15}, {1, 15}}));
    MeetingResponse failed;
    // A default answer counts as a failed start and must not ask for the list again.
    list()->slot_meetingStartResponse(failed);
    settle();
    EXPECT_EQ(pagesAsked().size(), 2u);
}

// Takes the array by value and returns the changed copy. The index is the place in the array: 2 in
// a roomSet() means room 1002.
QJsonArray withRunning(QJsonArray rooms, int index, const QString& name) {
    QJsonObject room = rooms[index].toObject();
    room["status"] = QStringLiteral("1");
    room["roomName"] = name;
    rooms[index] = room;
    return rooms;
}

TEST_F(MainWindowPeer, TheFirstListOfASignInOffersToReEnterAMeetingInProgress) {
    // Holds both a tag and an ampersand, so any handling as markup would change the text that is
    // compared.
    const QString subject = QStringLiteral("<b>Board</b> & co");
    serve(withRunning(roomSet(5), 2, subject));
    start();
    signIn();
    ASSERT_TRUE(waitRows(5));
    ASSERT_TRUE(spinUntil([] { return apptest::shownBox() != nullptr; }));
    EXPECT_EQ(MessageboxManage::instance()->entries().size(), 1u);
    EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 4);
    EXPECT_EQ(answerBox(false), QStringLiteral("'%1'会议正在进行中,是否再次进入？").arg(subject));
    RoomInfo room;
    ASSERT_TRUE(container()->GetRoomInfoByRoomID(1002, room));
    // The service still says "1", but once the offer is declined the core holds the room as not in
    // progress.
    EXPECT_EQ(room.Status, 0u);

    // A refresh offers nothing.
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    ASSERT_TRUE(spinUntil([&] { return pagesAsked().size() == 2; }));
    settle();
    EXPECT_EQ(apptest::shownBox(), nullptr);

    // The next sign-in offers again; OK starts the room.
    QSignalSpy starts(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest);
    // A second sign-in in the same application object; signIn() clears the first-list flag, and
    // the answer raises it again.
    signIn();
    ASSERT_TRUE(spinUntil([] { return apptest::shownBox() != nullptr; }));
    EXPECT_EQ(answerBox(true), QStringLiteral("'%1'会议正在进行中,是否再次进入？").arg(subject));
    ASSERT_EQ(starts.count(), 1);
    EXPECT_TRUE(starts.at(0).at(0).value<MeetingRequest>().simple);
    // As with the row action, the room is not in the request but selected in the core, which the
    // next line checks.
    EXPECT_EQ(starts.at(0).at(0).value<MeetingRequest>().roomId, -1);
    EXPECT_EQ(container()->GetCurrentRoom().RoomID, 1002u);
}

// In English, the offer reads as one plain sentence around the subject: no markup wraps it, and
// the box shows it as plain text.
TEST_F(MainWindowPeer, TheReEnterOfferInEnglishIsPlainText) {
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(KV_LANGUAGES_DIR "/korvani_en.qm")));
    serve(withRunning(roomSet(2), 1, QStringLiteral("room 0")));
    start();
    // After the application's own language set-up, which keeps its translators.
    QCoreApplication::installTranslator(&english);
    // Comes after the translator is installed, since the offer's text is translated when the box
    // is made.
    signIn();
    ASSERT_TRUE(waitRows(2));
    ASSERT_TRUE(spinUntil([] { return apptest::shownBox() != nullptr; }));
    MeessageBoxCell* box = apptest::shownBox();
    const auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("The meeting 'room 0' is in progress. Enter it again?"));
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"))->text(),
              QStringLiteral("Yes"));
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(box->grab().save(dir + QStringLiteral("/reenter_offer_en.png")));
    // The faults come back as text, so a failure prints what is wrong with the picture.
    EXPECT_EQ(kvtest::screenshotFaults(box, "reenter_offer_en"), "");
    // Takes the box off the screen, and does so before the translator is removed.
    answerBox(false);
    QCoreApplication::removeTranslator(&english);
}

TEST_F(MainWindowPeer, TheOfferOfARoomThatCanNoLongerBeSelectedSaysSo) {
    serve(withRunning(roomSet(3), 1, QStringLiteral("Weekly")));
    start();
    signIn();
    ASSERT_TRUE(waitRows(3));
    ASSERT_TRUE(spinUntil([] { return apptest::shownBox() != nullptr; }));
    // Taken out of the core while the offer is on screen, so that OK meets a room it can no longer
    // select.
    container()->GetRoomList().remove_if([](const RoomInfo& r) { return r.RoomID == 1001; });
    QSignalSpy starts(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest);
    EXPECT_EQ(answerBox(true), QStringLiteral("'Weekly'会议正在进行中,是否再次进入？"));
    // No wait is needed: the second box is up by the time the first one has been answered.
    EXPECT_EQ(answerBox(), QStringLiteral("无效的会议室号!"));
    EXPECT_EQ(starts.count(), 0);
}

TEST_F(MainWindowPeer, AnAnswerWithoutRowsKeepsTheOfferPending) {
    serve(QJsonArray());
    start();
    signIn();
    ASSERT_TRUE(spinUntil([&] { return !tip().isEmpty(); }));
    // The tip shows that the empty answer is in; the pause leaves time for an offer that should
    // not come.
    settle();
    EXPECT_EQ(apptest::shownBox(), nullptr);
    // The flag survives an answer without rows, and therefore the refresh below can still make the
    // offer, which a refresh otherwise does not.
    EXPECT_TRUE(rig_->app().isFirstLoadingMeetingList());

    serve(withRunning(roomSet(2), 0, QStringLiteral("Daily")));
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    ASSERT_TRUE(waitRows(2));
    ASSERT_TRUE(spinUntil([] { return apptest::shownBox() != nullptr; }));
    EXPECT_EQ(answerBox(false), QStringLiteral("'Daily'会议正在进行中,是否再次进入？"));
}

TEST_F(MainWindowPeer, NoOfferWhileAMeetingWindowExistsOrForTheCurrentRoom) {
    serve(withRunning(roomSet(2), 0, QStringLiteral("Daily")));
    start();
    // Made before the sign-in, so the window already exists when the first list arrives.
    rig_->app().getMeetingManager()->createMeetingUi();
    signIn();
    ASSERT_TRUE(waitRows(2));
    settle();
    EXPECT_EQ(apptest::shownBox(), nullptr);
    // Released so that in the second half only the current room can be the reason for no offer.
    rig_->app().getMeetingManager()->releaseMeetingUi();

    // The room in progress is the current one.
    ASSERT_TRUE(container()->SetCurrentRoomByRoomID(1000));
    signIn();
    // The two rows of the first sign-in are still there, so counting rows alone would not wait for
    // the new list; the second request has to be seen first.
    ASSERT_TRUE(spinUntil([&] { return pagesAsked().size() == 2; }));
    ASSERT_TRUE(waitRows(2));
    settle();
    EXPECT_EQ(apptest::shownBox(), nullptr);
}

TEST_F(MainWindowPeer, HidingTheChildWindowsLeavesAMinimisedJoinDialogHiddenAndNormal) {
    start();
    QWidget* join = rig_->app().getJoinMeetingDialog();
    ASSERT_NE(join, nullptr);
    join->show();
    join->showMinimized();
    ASSERT_TRUE(join->isMinimized());
    main_->hideChildWidget();
    EXPECT_FALSE(join->isVisible());
    // Both states matter: a window that is only hidden keeps its minimised state and would come up
    // minimised when shown next.
    EXPECT_FALSE(join->isMinimized());
}

TEST_F(MainWindowPeer, AboutShowsTheVersionAndOpensItsLink) {
    start();
    const kvtest::English english;  // for the picture kept
    ASSERT_TRUE(english.loaded());
    auto* about = dynamic_cast<IAboutUI*>(rig_->app().getAboutUI());
    ASSERT_NE(about, nullptr);
    QWidget* window = about->widget();
    // Fills in the version and must come before each show, as the end of the test proves by
    // blanking the label.
    about->initUI();
    window->show();
    auto* name = child<QLabel>(*window, "Logolabel_3");
    EXPECT_EQ(name->text(), QStringLiteral("Korvani ") + QStringLiteral(KV_PROJECT_VERSION));
    EXPECT_EQ(window->size(), QSize(411, 210));

    LinkRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    auto* link = child<KVLabel>(*window, "linkLabel");
    QTest::mouseClick(link, Qt::LeftButton);
    // Unset before the recorder goes out of scope, since Qt would otherwise keep a handler that no
    // longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.links.size(), 1u);
    EXPECT_EQ(recorder.links[0], QUrl(QStringLiteral("https://www.korvani.com")));
    EXPECT_EQ(link->text(), QStringLiteral("https://www.korvani.com"));

    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // Made only now, after the checks above, and kept until the end of the test so that the
    // picture is taken with the sheet in force.
    const kvtest::ProgramStyle style;  // the program's sheet draws the picture
    ASSERT_TRUE(style.loaded());
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/about.png")));
    EXPECT_EQ(kvtest::screenshotFaults(window, "about"), "");

    // The title bar's close hides it; shown again, the version is filled again.
    QTest::mouseClick(child<KvTitleBar>(*window, "titleWidget")->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // Blanked by hand, so the version read below can only come from the second initUI().
    name->setText(QString());
    about->initUI();
    window->show();
    EXPECT_EQ(name->text(), QStringLiteral("Korvani ") + QStringLiteral(KV_PROJECT_VERSION));
}

// The version shown is the build's, the one its package carries: the configuration's "Version"
// is only what the room servers are told.
TEST_F(MainWindowPeer, AboutShowsTheBuildsVersionWhateverTheConfigurationSays) {
    start();
    IConfConfig* config = container()->GetConfConfig();
    ClientConfig client;
    ASSERT_TRUE(config->ReadClientConfig(client));
    // Only this field is changed in the settings just read, so writing them back keeps the others.
    // A dialog that took its version from here would show the name with nothing after it.
    client.Version.clear();
    ASSERT_TRUE(config->WriteClientConfig(client));
    auto* about = dynamic_cast<IAboutUI*>(rig_->app().getAboutUI());
    ASSERT_NE(about, nullptr);
    about->initUI();
    EXPECT_EQ(child<QLabel>(*about->widget(), "Logolabel_3")->text(),
              QStringLiteral("Korvani ") + QStringLiteral(KV_PROJECT_VERSION));
}

}  // namespace

#include "MainWindowPeerTest.moc"
