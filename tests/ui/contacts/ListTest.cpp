// The contact list over the real contact store, filled through service/servers/im_server.py's
// friend pages: order, the literal search, the empty state, presence pushes, the menus, the
// delete with its question, the name's tool tip and the screenshots.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include "ContactsRig.h"
#include "im/ImTblDevice.h"
#include "support/TestSupport.h"
#include "ui/contacts/LinkmanDetails.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/contacts/LinkmanProxyModel.h"
#include "uikit/KVLabel.h"

namespace contactstest {
namespace {

// Extends the shared contacts rig with two readers of what the list shows on screen. The tests
// below call makeList() first and setContacts() next, then drive the list by mouse, filter() or a
// server push and wait with spinUntil() where the effect arrives later.
class ContactList : public ContactsTest {
protected:
    // A hidden label reads as an empty string, so one comparison with QString() checks that no
    // empty-state text is on screen. isVisible() is also false while a parent widget is hidden, so
    // the window has to be shown first.
    QString emptyText() const {
        return list->emptyText()->isVisible() ? list->emptyText()->text() : QString();
    }
    // `row` counts rows of the filtered, sorted model, not of the source. The rectangle is in
    // viewport coordinates, which is what the mouse calls on list->viewport() need. Ask for it
    // anew after a filter or reload, since rows may have moved.
    QRect rowRect(int row) const { return list->visualRect(list->model()->index(row, 0)); }
};

TEST_F(ContactList, ContactsShowInNameOrderAndEqualNamesInTheStoresOrder) {
    makeList();
    // The ids are deliberately out of step with the order given: Sam 30 stands before Sam 20, so
    // the expected order can't come from the input order alone.
    ASSERT_TRUE(setContacts({{11, "apple", 1},
                             {12, "Bob", 1},
                             {30, "Sam", 0},
                             {13, "alice", 2},
                             {14, "Alice", -1},
                             {15, "9lives", 1},
                             {20, "Sam", 1},
                             {16, "_x", 0},
                             {17, "", 1}}));
    // Names group by their initial without regard to case, then compare by code unit: "Alice",
    // "alice", "apple". The underscore lies between Z and a and sorts with the letters, while the
    // empty name and the digit come last.
    EXPECT_EQ(shownNames(),
              QStringList({"Alice", "alice", "apple", "Bob", "Sam", "Sam", "_x", "", "9lives"}));
    // The store hands its rows out by user id: of two equal names the smaller id comes first.
    EXPECT_LT(rowOf(20), rowOf(30));
    EXPECT_FALSE(list->emptyText()->isVisible());
    EXPECT_FALSE(list->emptyPicture()->isVisible());
}

TEST_F(ContactList, TheSearchIsLiteralIgnoresCaseAndLeavesTheAddressAlone) {
    makeList();
    // The names hold characters that are special in a regular expression. Read as a pattern, "a+b"
    // would find "aab" and miss "a+b@x", and "." would find every name.
    ASSERT_TRUE(setContacts({{1, "a+b@x", 1},
                             {2, "(x)", 1},
                             {3, "Dr. No", 0},
                             {4, "v1.2", -1},
                             {5, "Joanna", 1},
                             {6, "Zoe", 1, "zed@example.org"},
                             {7, "aab", 1}}));
    // "ANN" finds "Joanna" inside the word and in another case. "zed" occurs only in Zoe's
    // address, so it must find nothing. The empty text brings all seven back, among them v1.2 with
    // state -1.
    const struct {
        const char* text;
        QStringList shown;
    } cases[] = {
        {"a+b", {"a+b@x"}},  {"(", {"(x)"}}, {".", {"Dr. No", "v1.2"}},
        {"ANN", {"Joanna"}}, {"zed", {}},    {"", {"a+b@x", "aab", "Dr. No", "Joanna", "v1.2", "Zoe", "(x)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The filter takes effect later, hence the wait on the next check. The cases share one
        // list, so each starts from the rows the previous one left.
        list->filter(false, QString::fromUtf8(c.text));
        EXPECT_TRUE(spinUntil([&] { return shownNames() == c.shown; }))
            << shownNames().join('|').toStdString();
        EXPECT_EQ(emptyText(), c.shown.isEmpty() ? QStringLiteral("没有找到相应的联系人") : QString());
    }
}

TEST_F(ContactList, FiveFilterCallsInARowFilterOnceWithTheLastText) {
    makeList();
    ASSERT_TRUE(setContacts({{1, "Ann", 1}, {2, "Bob", 1}, {3, "Carl", 1}, {4, "Dan", 1}}));
    int removed = 0;
    // Counted on the proxy, because filtering removes rows there and leaves the source model
    // alone. The range is inclusive: first 1 and last 2 are two rows.
    QObject::connect(list->proxyModel(), &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
    // No event is handled between the calls, so all five come within the 50 ms.
    for (const char* text : {"x1", "x2", "x3", "x4", "an"}) list->filter(false, QString::fromLatin1(text));
    // Still all four rows: filter() only schedules the work, and no event has been handled yet.
    EXPECT_EQ(shownNames().size(), 4);
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList({"Ann", "Dan"}); }));
    // Waits well past the 50 ms, so that a second, late filtering would show up in the count. "an"
    // takes out Bob and Carl, which makes 2; "x1" matches nobody and would have added 4.
    settle(150);
    // Had any earlier text been filtered with, every row would have gone once.
    EXPECT_EQ(removed, 2);
}

TEST_F(ContactList, EachEmptyStateHasItsTextTwentyPixelsUnderThePicture) {
    makeList();
    ASSERT_TRUE(setContacts({}));
    EXPECT_EQ(emptyText(), QStringLiteral("暂无联系人，请添加"));
    QLabel* picture = list->emptyPicture();
    QLabel* text = list->emptyText();
    ASSERT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->size(), QPixmap(":/im/image/skin/im/noContact.png").size());
    EXPECT_EQ(text->size(), QSize(300, 40));
    EXPECT_EQ(picture->x() + picture->width() / 2, list->width() / 2);
    EXPECT_EQ(picture->y() + picture->height() / 2, list->height() / 2);
    EXPECT_EQ(text->x() + text->width() / 2, list->width() / 2);
    // The label is 40 high, so with its centre 20 below the picture its top edge meets the
    // picture's lower edge.
    EXPECT_EQ(text->y() + text->height() / 2, picture->y() + picture->height() + 20);
    keep(window.get(), "list_empty");

    // Both contacts are unregistered (-1), so the list has rows until the switch in the next
    // filter() call hides them. That leads to a different text than a store without contacts.
    ASSERT_TRUE(setContacts({{1, "Ann", -1}, {2, "Bob", -1}}));
    EXPECT_EQ(emptyText(), QString());
    list->filter(true, QString());
    ASSERT_TRUE(spinUntil([&] { return shownNames().isEmpty(); }));
    EXPECT_EQ(emptyText(), QStringLiteral("暂无Korvani联系人，请邀请朋友"));
    // A new size moves the empty state with it.
    window->resize(400, 600);
    // The list gets its new height only when the layout has run, so the positions are compared
    // after that.
    ASSERT_TRUE(spinUntil([&] { return list->height() > 500; }));
    EXPECT_EQ(text->y() + text->height() / 2, picture->y() + picture->height() + 20);
    EXPECT_EQ(picture->y() + picture->height() / 2, list->height() / 2);

    list->filter(false, QString());
    ASSERT_TRUE(spinUntil([&] { return shownNames().size() == 2; }));
    EXPECT_EQ(emptyText(), QString());
    // Clears the source model at once, with no wait needed. The switch was turned off above, so
    // the text is the one for no contacts at all.
    list->clearData();
    EXPECT_EQ(list->sourceModel()->rowCount(), 0);
    EXPECT_EQ(emptyText(), QStringLiteral("暂无联系人，请添加"));
}

TEST_F(ContactList, APresencePushChangesTheRowAndTheOpenDetailsAndAnUnknownIdNothing) {
    makeList();
    ASSERT_TRUE(setContacts({{5, "Bob", 1}, {6, "Ann", 0}}));
    // The row is looked up by id, since sorting puts Ann (6) above Bob (5).
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(rowOf(5)).center());
    LinkmanDetails* details = list->detailsWindow();
    ASSERT_TRUE(spinUntil([&] { return details->isVisible(); }));
    auto* stateText = details->findChild<KVLabel*>(QStringLiteral("regUserState"));
    ASSERT_NE(stateText, nullptr);
    EXPECT_EQ(stateText->text(), QStringLiteral("在线"));

    ASSERT_TRUE(push(
        R"([{"command": 272, "body": {"info": [{"userid": 5, "ustate": 2}, {"userid": 999, "ustate": 0}]}}])"));
    // A plain model index isn't kept up to date when rows move. It can be reused here because a
    // presence push changes a row's data and not its place in the name order.
    const QModelIndex bob = list->model()->index(rowOf(5), 0);
    // The row's new state shows that the push has arrived. The details are then checked without
    // another wait, so they must have been updated by the same time.
    ASSERT_TRUE(spinUntil([&] { return bob.data(LinkmanListItem::UserStateRole).toInt() == 2; }));
    EXPECT_EQ(stateText->text(), QStringLiteral("会议中"));
    EXPECT_EQ(stateText->getState(), 2);
    EXPECT_EQ(details->getCurContactMsg().uState, 2);
    EXPECT_EQ(list->model()->index(rowOf(6), 0).data(LinkmanListItem::UserStateRole).toInt(), 0);
    // User 999 was in the same push, and an unknown id must not add a row.
    EXPECT_EQ(list->model()->rowCount(), 2);

    // Another contact's presence leaves the details alone.
    ASSERT_TRUE(push(R"([{"command": 272, "body": {"info": [{"userid": 6, "ustate": 1}]}}])"));
    // Waiting for Ann's row proves that the push was handled; only then does Bob's unchanged text
    // mean anything.
    ASSERT_TRUE(spinUntil(
        [&] { return list->model()->index(rowOf(6), 0).data(LinkmanListItem::UserStateRole).toInt() == 1; }));
    EXPECT_EQ(stateText->text(), QStringLiteral("会议中"));
    details->close();
}

TEST_F(ContactList, ADoubleClickOpensTheContactAndTellsTheMainWindow) {
    makeList();
    ASSERT_TRUE(setContacts({{5, "Bob", 1, "bob@example.org"}, {6, "Ann", -1, "ann@example.org"}}));
    // The string form of the signal is resolved at run time. With a name that doesn't exist the
    // count would stay 0 and the wait below would fail.
    QSignalSpy doubled(list, SIGNAL(itemDoubleClicked()));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(rowOf(6)).center());
    ASSERT_TRUE(spinUntil([&] { return doubled.count() == 1; }));
    EXPECT_TRUE(list->detailsWindow()->isVisible());
    EXPECT_EQ(list->detailsWindow()->getCurContactMsg().email, "ann@example.org");
    list->detailsWindow()->close();
}

TEST_F(ContactList, MenusHoldFiveEntriesForUnregisteredAndFourForRegisteredContacts) {
    makeList();
    ASSERT_TRUE(setContacts({{5, "Bob", 1}, {6, "Ann", -1}}));
    // The contact's state chooses the menu and its entries: only the unregistered one offers the
    // invitation. A meeting changes neither and only disables the first entry.
    const struct {
        const char* what;
        qint64 id;
        bool inMeeting;
        const char* menu;
        QStringList entries;
    } cases[] = {
        {"unregistered",
         6,
         false,
         "linkmanCellMenu",
         {"开始会议", "邀请加入Korvani", "查看详情", "编辑", "删除"}},
        {"registered", 5, false, "linkmanCellMenuKorvani", {"开始会议", "查看详情", "编辑", "删除"}},
        {"unregistered during a meeting",
         6,
         true,
         "linkmanCellMenu",
         {"开始会议", "邀请加入Korvani", "查看详情", "编辑", "删除"}},
        {"registered during a meeting",
         5,
         true,
         "linkmanCellMenuKorvani",
         {"开始会议", "查看详情", "编辑", "删除"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setMeeting(c.inMeeting, 4242);
        QString name;
        QStringList entries;
        // Starts with the wrong answer, so the check fails if no menu opens.
        bool startEnabled = !c.inMeeting;
        // The handler has to be set before the click, because the values it collects are read as
        // soon as rightClicked() returns.
        whenMenuOpens([&](QMenu* menu) {
            name = menu->objectName();
            for (QAction* a : menu->actions()) entries << a->text();
            startEnabled = menu->actions().value(0)->isEnabled();
        });
        list->rightClicked(rowRect(rowOf(c.id)).center());
        EXPECT_EQ(name, QString::fromLatin1(c.menu));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(startEnabled, !c.inMeeting);
        // The row clicked became the current one.
        EXPECT_EQ(list->currentIndex().data(LinkmanListItem::UserIdRole).toLongLong(), c.id);
    }
    // The last case leaves a meeting running, so it is ended here.
    setMeeting(false);
}

// Opens the row's menu and triggers its entry `text`.
void trigger(LinkmanListView* list, const QPoint& at, const QString& text) {
    whenMenuOpens([text](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                // The menu is closed before the action runs, as the entry may bring up a question
                // or a window of its own.
                menu->close();
                a->trigger();
                return;
            }
        // Reached only when no entry has this text; it marks the test as failed without stopping
        // it.
        ADD_FAILURE() << "no entry " << text.toStdString();
    });
    list->rightClicked(at);
}

TEST_F(ContactList, DeleteAsksWithTheNameThenFollowsTheServer) {
    makeList();
    ASSERT_TRUE(setContacts({{5, "Bob", 1}, {6, "Ann", 0}}));
    // The details of Bob are open.
    trigger(list, rowRect(rowOf(5)).center(), "查看详情");
    LinkmanDetails* details = list->detailsWindow();
    ASSERT_TRUE(details->isVisible());

    // Cancel: nothing goes to the server.
    trigger(list, rowRect(rowOf(5)).center(), "删除");
    ASSERT_TRUE(spinUntil([] { return !queuedBoxText().isEmpty(); }));
    EXPECT_EQ(queuedBoxText(), QStringLiteral("确定将该Bob从联系人中删除？"));
    answerQueuedBox(false);
    // Gives a request sent by mistake time to reach the server before the check that there is
    // none.
    settle(100);
    EXPECT_TRUE(requests(516).empty());
    ASSERT_GE(rowOf(5), 0);

    // OK: the server sees the delete, the row goes at once and the details close; the store's
    // reload after the server's answer keeps it gone.
    ASSERT_TRUE(order(R"({"op": "expect", "command": 516, "fields": {"userid": [5], "fstate": 2}})"));
    // Result 0 accepts the delete. Both orders must reach the server before the delete is
    // triggered: the one above makes it compare the request's fields, which is the "ok" read from
    // "check" below.
    ASSERT_TRUE(order(R"({"op": "rule", "command": 516, "body": {"userid": [5], "result": [0]}})"));
    // Created before the delete, so that a quick reload can't be missed.
    QSignalSpy reloads(ImTblDevice::instance(), &ImTblDevice::updateContantEnd);
    trigger(list, rowRect(rowOf(5)).center(), "删除");
    ASSERT_TRUE(spinUntil([] { return !queuedBoxText().isEmpty(); }));
    answerQueuedBox(true);
    EXPECT_EQ(rowOf(5), -1);
    EXPECT_FALSE(details->isVisible());
    // Exactly one request also confirms that the cancelled attempt sent nothing.
    ASSERT_TRUE(spinUntil([&] { return requests(516).size() == 1; }));
    EXPECT_EQ(kvtest::jsonField(requests(516)[0], "check"), "ok") << requests(516)[0];
    ASSERT_TRUE(spinUntil([&] { return reloads.count() > 0; }));
    EXPECT_EQ(shownNames(), QStringList{"Ann"});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CONTACTS WHERE USERID = 5"), QStringList{"0"});

    // The server refuses: the box says so; the row comes back with the store's reload.
    ASSERT_TRUE(order(R"({"op": "rule", "command": 516, "body": {"userid": [6], "result": [1]}})"));
    // Result 1 is the refusal. The row still goes at once, before the answer is known, and returns
    // only with the reload.
    trigger(list, rowRect(rowOf(6)).center(), "删除");
    ASSERT_TRUE(spinUntil([] { return !queuedBoxText().isEmpty(); }));
    answerQueuedBox(true);
    EXPECT_EQ(rowOf(6), -1);
    ASSERT_TRUE(spinUntil([] { return queuedBoxText() == QStringLiteral("删除失败，请重试"); }));
    answerQueuedBox(true);
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{"Ann"}; }));
}

TEST_F(ContactList, RestingOverALongNameShowsItWholeAfterHalfASecond) {
    makeList();
    const QString longName =
        QStringLiteral("Maximilian Alexander Konstantin Wolfgang von Habsburg-Lothringen");
    ASSERT_TRUE(setContacts({{5, longName, 1}, {6, "Ann", 1}}));
    // The tool tip is shared by the whole application; one left over would end the wait below too
    // early.
    QToolTip::hideText();
    const QPoint at = rowRect(rowOf(5)).center();
    QTest::mouseMove(list->viewport(), at);
    ASSERT_TRUE(spinUntil([&] { return QToolTip::isVisible(); }, std::chrono::seconds(5)));
    EXPECT_EQ(QToolTip::text(), longName);
    QToolTip::hideText();
    // hideText() may return before the tip is gone, so the next check waits for it to disappear.
    ASSERT_TRUE(spinUntil([] { return !QToolTip::isVisible(); }));
    // Over empty space no tip comes.
    QTest::mouseMove(list->viewport(), QPoint(10, list->viewport()->height() - 5));
    EXPECT_TRUE(kvtest::neverWithin(
        [] {
            // Events must be handled inside the poll. Otherwise the timer that shows a tip could
            // not fire and the check would pass whatever the list does. The 900 ms leave room for
            // the half second of delay.
            QCoreApplication::processEvents();
            return QToolTip::isVisible();
        },
        std::chrono::milliseconds(900)));
}

TEST_F(ContactList, Screenshot) {
    makeList();
    // One contact for each state from -1 to 2, with a Chinese name and an address used as a name
    // among them.
    ASSERT_TRUE(setContacts({{1, "Alice Wong", 1},
                             {2, "Bob Stone", 0},
                             {3, "陈静", 2},
                             {4, "dora@example.org", -1},
                             {5, "Evan", 1}}));
    // Row 1 in name order is Bob Stone, so the picture also shows a current row.
    list->setCurrentIndex(list->model()->index(1, 0));
    settle(50);
    keep(window.get(), "list_states");
}

}  // namespace
}  // namespace contactstest
