// The participants panel against service/servers/meeting_server.py with the real meeting manager,
// window and CConfMainAction: participants are announced by room notices built from the
// conference layouts, the list's order, the rows, the host's row menu and the panel's buttons
// are compared with what the peer sent and received. Offscreen Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QTranslator>

#include <string>
#include <vector>

#include "NotifyRig.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/participants/PresentCell.h"
#include "ui/panels/participants/PresentCellMenu.h"
#include "ui/panels/participants/PresentListUI.h"
#include "ui/panels/participants/PresentListView.h"
#include "ui/panels/participants/PresenterItem.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace notifypeer {
namespace {

// How long a test keeps the event loop running when it expects nothing more to happen. An unwanted
// change gives no condition to wait for, so it gets this time to turn up before the check.
constexpr milliseconds kSettle{150};

// Runs the event loop until the condition holds or the limit passes, and returns whether it held.
// Callers therefore wrap it in ASSERT_TRUE or EXPECT_TRUE; ignoring the result would hide a
// timeout.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

// The leave notice names the participant by id alone, so it can also be built for somebody who
// never entered, as the order test does with 999.
std::string leaveNotice(uint32_t id) {
    return "<cmd id=\"6605\">" + field("UserID", id) + "</cmd>";
}

// A test calls begin() first, then pushes notices as the server would and polls the list until the
// rows reflect them. Rows, menu and commands are reached through the helpers here, which look the
// panel up afresh on each call.
class ParticipantsPeer : public NotifyPeer {
protected:
    void SetUp() override {
        // Only the participant list gets a real panel; a request for another panel is answered
        // with an empty MadePanel. The hook is in place before begin() starts the meeting, because
        // begin() needs the panel straight afterwards.
        hooks.panels = [this](MeetingWindowHooks::Panel panel) -> MadePanel {
            return panel == MeetingWindowHooks::PresentList ? panelHooks.createPanel(panel) : MadePanel();
        };
    }
    void TearDown() override {
        // The menu is one shared object that outlives the row it was opened on, so an open one
        // would be carried into the next test. Asking exists() first means instance() is not
        // called where no menu was ever used.
        if (presentCellMenu::exists()) presentCellMenu::instance()->hide();
        NotifyPeer::TearDown();
    }
    // Starts the meeting and returns once the own row is there, so that tests may use list() and
    // cellOf(kLocal) without a check. It returns void because gtest's fatal assertions need that.
    void begin() {
        start();
        ASSERT_NE(panel(), nullptr);
        // Connected before the wait for the own row, so a sort caused by the join itself may
        // already be counted. Tests that count sorts compare with an earlier value and don't
        // assume zero.
        QObject::connect(list(), &PresentListView::sorted, [this] { ++sorts; });
        ASSERT_TRUE(spinUntil([&] { return list()->cellOf(kLocal) != nullptr; }));
    }

    // Returns null when the manager has no participant panel among its pop-ups. begin() asserts
    // that there is one; list() and button() rely on it and dereference the result directly.
    PresentListUI* panel() {
        for (QWidget* w : manager->popUps())
            if (auto* p = qobject_cast<PresentListUI*>(w)) return p;
        return nullptr;
    }
    PresentListView* list() { return panel()->listView(); }
    // The user ids from top to bottom. A position without a cell is reported as 0, so it breaks
    // the comparison with the expected order and doesn't go unnoticed.
    std::vector<uint32_t> order() {
        std::vector<uint32_t> out;
        for (PresentCell* c : list()->cells()) out.push_back(c ? c->getUserID() : 0);
        return out;
    }
    KVPushButton* button(const char* name) { return panel()->findChild<KVPushButton*>(QLatin1String(name)); }
    // Null when the participant has no row, or when the row has no label of that object name.
    KVLabel* label(uint32_t id, const char* name) {
        PresentCell* c = list()->cellOf(id);
        return c ? c->findChild<KVLabel*>(QLatin1String(name)) : nullptr;
    }
    // A missing row gives an empty string, not a crash, which lets polling conditions call this
    // before the row exists.
    QString nameText(uint32_t id) {
        KVLabel* l = label(id, "PresentCell_nameLabel");
        return l ? l->text() : QString();
    }
    // The room server's record of client messages with that id, in order.
    std::vector<std::string> writes(int id) {
        // Tests take the size of this list before an action and wait until it has grown; back() is
        // then the command the action caused. The list is built anew from the events on each call.
        std::vector<std::string> out;
        for (const ServerEvent& e : server->events())
            if (e.event == "recv" && e.server == "room" && e.id == id) out.push_back(e.text);
        return out;
    }
    // Sends all the users in one enter notice and waits for their rows. Only the presence of the
    // rows is awaited, not their order: the sort runs later, so a test of the order has to poll
    // for it.
    void enterAndWait(const std::vector<Participant>& users) {
        push(enterNotice(users));
        ASSERT_TRUE(spinUntil([&] {
            for (const Participant& p : users)
                if (!list()->cellOf(p.id)) return false;
            return true;
        }));
    }
    // Sends one notice per id and returns when the last of these rows is gone, so the next case of
    // a table starts without leftovers.
    void leaveAll(const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids) push(leaveNotice(id));
        ASSERT_TRUE(spinUntil([&] {
            for (uint32_t id : ids)
                if (list()->cellOf(id)) return false;
            return true;
        }));
    }
    void setLocal(int right, int dataState) {
        RoomUserInfo local = user(kLocal);
        local.Right = uint8_t(right);
        local.DataState = uint8_t(dataState);
        users()->ModifyUser(kLocal, local);
    }
    // Opens the host's menu on the row of `id`.
    presentCellMenu* openMenu(uint32_t id) {
        // The press is delivered synchronously, so the menu's visibility can be read right after
        // it. Null means either that there is no such row or that the press opened no menu. The
        // pointer is the same shared menu for each row, so opening a second row also changes what
        // an earlier pointer shows.
        PresentCell* c = list()->cellOf(id);
        if (!c) return nullptr;
        QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        presentCellMenu* menu = presentCellMenu::instance();
        return menu->isVisible() ? menu : nullptr;
    }

    PanelHooks panelHooks{panelRoom};
    // Sorts the list has reported since begin() connected to it.
    int sorts = 0;
};

// --- order --------------------------------------------------------------------------------------

TEST_F(ParticipantsPeer, RowsStandInTheOrderOfRoleThenName) {
    begin();
    panel()->show();
    // One case: who enters, which audio states follow, and the ids expected from top to bottom.
    // The users leave again before the next case.
    struct Row {
        const char* what;
        std::vector<Participant> users;
        // Audio states pushed after the enter (id, state).
        std::vector<std::pair<uint32_t, int>> audio;
        std::vector<uint32_t> order;
    };
    // A Participant is given as id, name, right, audio state, a list, and data state. In the
    // second case the presenter is first in the notice and ends with audio state 2 against the
    // host's 0, yet 5 is expected above 6: role outweighs both the order of entry and the
    // microphone. Several cases enter in the wrong order on purpose, so a list that never sorted
    // would fail.
    const std::vector<Row> rows = {
        {"own entry first while another is host", {Participant{5, "Host", 3}}, {}, {kLocal, 5}},
        {"host before a presenter with open microphone",
         {Participant{6, "Pres", 2, 2, {}, 2}, Participant{5, "Host", 3}},
         {{5, 0}, {6, 2}},
         {kLocal, 5, 6}},
        {"upper-case B before lower-case a",
         {Participant{7, "alice"}, Participant{8, "Bob"}},
         {},
         {kLocal, 8, 7}},
        {"Latin before CJK", {Participant{9, "王五"}, Participant{10, "zed"}}, {}, {kLocal, 10, 9}},
        {"two CJK names by pinyin", {Participant{11, "张三"}, Participant{12, "李四"}}, {}, {kLocal, 12, 11}},
        {"an empty name after the named ones",
         {Participant{13, ""}, Participant{14, "Yan"}, Participant{15, ""}, Participant{16, "Al"}},
         {},
         {kLocal, 16, 14, 13, 15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        enterAndWait(row.users);
        // The audio states come as separate notices after the rows exist, so the expected order
        // must also hold after a later change of state.
        for (const auto& a : row.audio) push(stateNotice(a.first, audioState(0, a.second)));
        // Polled because the sort lags behind the enter. The order printed on failure is the one
        // reached when the wait gave up.
        EXPECT_TRUE(spinUntil([&] { return order() == row.order; })) << testing::PrintToString(order());
        std::vector<uint32_t> ids;
        for (const Participant& p : row.users) ids.push_back(p.id);
        leaveAll(ids);
    }
    // Duplicate enter and the leave of an unknown id change nothing.
    enterAndWait({Participant{20, "Cy"}});
    push(enterNotice({Participant{20, "Cy"}}));
    push(leaveNotice(999));
    // Neither notice should have a visible effect, so there is nothing to poll for: sync first,
    // then a pause in which a wrong change could still appear.
    sync();
    JoinClient::spinFor(kSettle);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kLocal, 20}));
    // The own row and Cy. A duplicate enter that added a row would make it three.
    EXPECT_EQ(list()->listModel()->rowCount(), 2);
}

// Calls the comparison directly and needs no meeting. Sorting requires that an element is never
// less than itself, so two empty names must give false; an empty name against "a" gives false and
// the reverse gives true, which puts empty names last.
TEST_F(ParticipantsPeer, AnEmptyNameIsAStrictWeakOrderingWithEqualFlags) {
    struct Case {
        QString a, b;
        bool less;
    };
    for (const Case& c :
         {Case{"", "a", false}, Case{"a", "", true}, Case{"", "", false}, Case{"Bob", "alice", true},
          Case{"alice", "Bob", false}, Case{"zed", "王", true}, Case{"李四", "张三", true}}) {
        SCOPED_TRACE(c.a.toStdString() + " < " + c.b.toStdString());
        EXPECT_EQ(PresenterItem::compareNames(c.a, c.b), c.less);
    }
}

TEST_F(ParticipantsPeer, FiftyEntersCoalesceIntoOneSortAndTheTitleFollowsEachEnter) {
    // The sort is delayed by 500 ms, so 700 ms after the join a pending one has run and can't be
    // mistaken for a sort of the burst.
    begin();
    // Let the join's own sort pass first.
    JoinClient::spinFor(milliseconds(700));
    const int before = sorts;
    // Taken after the join has settled; the titles and the final count are expected relative to
    // it.
    const int base = list()->presenterCount();
    std::vector<QString> titles;
    std::vector<qint64> enters, sortTimes;
    QElapsedTimer clock;
    // The title is read inside the signal, once per enter. Slots run in the order they were
    // connected, so the panel's own slot has already updated the title when this one reads it.
    QObject::connect(manager.get(), &CMeetingManager::userEnter, [&](RoomUserInfo&) {
        enters.push_back(clock.elapsed());
        QLabel* title = panel()->titleBar()->findChild<QLabel*>(QStringLiteral("title"));
        titles.push_back(title ? title->text() : QString());
    });
    QObject::connect(list(), &PresentListView::sorted, [&] { sortTimes.push_back(clock.elapsed()); });
    std::vector<Participant> burst;
    for (uint32_t i = 0; i < 50; ++i) burst.emplace_back(300 + i, "P" + std::to_string(i));
    // Started before the push, because both slots read the clock as soon as the first enter is
    // announced.
    clock.start();
    push(enterNotice(burst));
    // Fifty rows with their widgets take 3 s in the asan build alone and over 10 s beside a
    // loaded suite; the bound only ends a run that hangs.
    ASSERT_TRUE(spinUntil(
        [&] { return enters.size() == 50 && !sortTimes.empty() && sortTimes.back() > enters.back(); },
        milliseconds(40000)));
    // A further sort that the burst wrongly left pending would fall into this pause and be judged
    // by the loop below.
    JoinClient::spinFor(milliseconds(700));
    // Every sort comes 500 ms after the first enter it covers, and covers every enter before it:
    // within 500 ms of the first enter that is one sort for the whole burst (a loaded machine
    // may spread the enters further). The enter is timed in a later slot of the same signal than
    // the one that starts the sort's timer, in whole milliseconds: a little slack for that.
    size_t next = 0;
    // next is the first enter that no sort has covered yet. With enters at 0, 300 and 600 ms, a
    // sort at 500 covers the first two and moves next to 2; the sort for the third is then due at
    // about 1100, measured from 600.
    for (qint64 sortedAt : sortTimes) {
        // A sort that finds no uncovered enter had no reason to run, and fails here.
        ASSERT_LT(next, enters.size());
        EXPECT_GE(sortedAt - enters[next], 490);
        while (next < enters.size() && enters[next] <= sortedAt) ++next;
    }
    // No enter may be left without a sort after it.
    EXPECT_EQ(next, enters.size());
    if (enters.back() - enters.front() < 500) {
        EXPECT_EQ(sortTimes.size(), 1u);
    }
    EXPECT_EQ(sorts - before, int(sortTimes.size()));
    // One title per enter. With a base of 1, the first title must show 2 and the fiftieth 51, so
    // the title may not wait for the sort.
    ASSERT_EQ(titles.size(), 50u);
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(titles[i], QStringLiteral("参会人(%1)").arg(base + int(i) + 1));
    EXPECT_EQ(list()->presenterCount(), base + 50);
}

// --- rows ---------------------------------------------------------------------------------------

TEST_F(ParticipantsPeer, RowsShowTagsColoursInitialsAndPlainNames) {
    begin();
    // Pia and ruth both have data state 2 but differ in right, 2 against 1. Dee has data state 1,
    // which is an application to present.
    enterAndWait({Participant{6, "Pia", 2, 0, {}, 2}, Participant{7, "ruth", 1, 0, {}, 2},
                  Participant{8, "  bob"}, Participant{9, "élan"}, Participant{10, "王五"},
                  Participant{11, "<b>Eve<b>"}, Participant{12, "Dee", 1, 0, {}, 1}});
    struct Tag {
        uint32_t id;
        QString text;
        int state;
    };
    // The presenter tag needs right 2 as well as data state 2. ruth has only the data state, so
    // her name stays without a tag and her label takes state 1 instead.
    for (const Tag& t : {Tag{kLocal, "Ann(我,主席)", 0}, Tag{6, "Pia(主讲)", 0}, Tag{7, "ruth", 1}}) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(nameText(t.id), t.text);
        EXPECT_EQ(label(t.id, "PresentCell_nameLabel")->getState(), t.state);
    }
    struct Initial {
        uint32_t id;
        QString initial;
    };
    // The initial skips leading blanks and turns r and b into capitals, while é keeps its case and
    // a Chinese name gives its first character.
    for (const Initial& i : {Initial{7, "R"}, Initial{8, "B"}, Initial{9, "é"}, Initial{10, "王"}}) {
        SCOPED_TRACE(i.id);
        EXPECT_EQ(list()->cellOf(i.id)->findChild<QLabel*>(QStringLiteral("pictureLabel"))->text(),
                  i.initial);
    }
    // A name that looks like markup stays text, in the label and in the pixels.
    QLabel* eve = label(11, "PresentCell_nameLabel");
    EXPECT_EQ(eve->text(), QStringLiteral("<b>Eve<b>"));
    EXPECT_EQ(eve->textFormat(), Qt::PlainText);
    // The tool tip is escaped while the label isn't: Qt detects rich text in tool tips by itself,
    // and without the escaping the tags would be interpreted there.
    EXPECT_EQ(eve->toolTip(), QStringLiteral("&lt;b&gt;Eve&lt;b&gt;"));
    panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    // Finds the rightmost dark column of the painted label. Read as markup, only "Eve" would be
    // drawn; the literal tags make the text much wider than that word plus 10 pixels. A label with
    // no dark pixel leaves -1 and fails too.
    const QImage pixels = eve->grab().toImage();
    int rightmost = -1;
    for (int x = 0; x < pixels.width(); ++x)
        for (int y = 0; y < pixels.height(); ++y)
            if (qGray(pixels.pixel(x, y)) < 128) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, eve->fontMetrics().horizontalAdvance(QStringLiteral("Eve")) + 10);
    // The apply icon: the host sees the application.
    EXPECT_EQ(label(12, "PresentCell_applyLabel")->getState(), 1);
    // Pia already presents with data state 2, so no application is shown for her.
    EXPECT_EQ(label(6, "PresentCell_applyLabel")->getState(), 0);
}

// A name that fits its row with its tags shows whole; a longer one is cut so that its beginning,
// "..." and the tags fill the room the row gives the name, measured in the label's own font; a
// wider panel shows more of it.
TEST_F(ParticipantsPeer, LongNamesAreCutToTheirRowAndKeepTheirTags) {
    begin();
    panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    QLabel* own = label(kLocal, "PresentCell_nameLabel");
    const QFontMetrics metrics(own->font());
    // The widths below depend on the font. Asserting the family that was really resolved makes a
    // missing font fail here, not in the comparisons of pixels.
    ASSERT_EQ(QFontInfo(own->font()).family(), QStringLiteral("Liberation Sans"));
    const int room = own->contentsRect().width();
    ASSERT_GE(room, 145);
    // Grown until one more x would exceed the room, so this is the longest name of its kind that
    // still fits. Four more letters make one that cannot.
    std::string fits = "Al";
    while (metrics.horizontalAdvance(QString::fromStdString(fits + "x")) <= room) fits += "x";
    const std::string longer = fits + "yyyy";
    enterAndWait({Participant{6, fits}, Participant{7, longer}, Participant{8, longer, 2, 0, {}, 2}});
    EXPECT_EQ(nameText(6), QString::fromStdString(fits));
    for (uint32_t id : {7u, 8u}) {
        SCOPED_TRACE(id);
        // The tag belongs to the expected text because the cut has to shorten the name, not the
        // tag: for id 8 the label must end in "...(主讲)".
        const QString tags = id == 8 ? QStringLiteral("(主讲)") : QString();
        const QString text = nameText(id);
        EXPECT_TRUE(text.endsWith(QStringLiteral("...") + tags)) << text.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(text), room - 1);
        // Removes the three dots and the tag to get the kept beginning of the name; for id 8 that
        // is 3 + 4 = 7 characters.
        const QString head = text.left(text.size() - 3 - tags.size());
        EXPECT_TRUE(QString::fromStdString(longer).startsWith(head));
        // One more character would not fit.
        EXPECT_GT(
            metrics.horizontalAdvance(QString::fromStdString(longer).left(head.size() + 1) + "..." + tags),
            room - 1);
        // The tool tip carries the uncut name with its tags, so nothing is lost by the cut.
        EXPECT_EQ(label(id, "PresentCell_nameLabel")->toolTip(), QString::fromStdString(longer) + tags);
    }
    // A row a hundred pixels wider: the whole name shows.
    PresentCell* wide = list()->cellOf(7);
    // The extra 100 pixels are meant to hold the four added letters. The label is expected to work
    // out its text again from the full name after the resize, which is why the result is polled.
    wide->resize(wide->width() + 100, wide->height());
    EXPECT_TRUE(spinUntil([&] { return nameText(7) == QString::fromStdString(longer); }))
        << nameText(7).toStdString();
}

// A participant's own view: his tags follow his role, and another's application is the host's
// business only; the phone logo marks a participant dialled in by phone (TerminalType 3).
TEST_F(ParticipantsPeer, RowsSeenByAParticipantTagHimselfAndHideOthersApplications) {
    begin();
    // The phone entries carry the terminal type the enter layout may hold after the channels.
    struct Phone {
        uint32_t id;
        const char* terminal;  // the field appended, or nothing
        bool shown;
    };
    const std::vector<Phone> phones = {Phone{13, "3", true}, Phone{14, "1", false},
                                       Phone{15, nullptr, false}};
    std::string enter =
        "<cmd id=\"6602\">" + Participant{5, "Host", 3}.xml() + Participant{12, "Dee", 1, 0, {}, 1}.xml();
    for (const Phone& p : phones) {
        std::string xml = Participant{p.id, "p" + std::to_string(p.id)}.xml();
        // Inserts the field just before the closing tag, at the length of the element minus that
        // of "</User>".
        if (p.terminal)
            xml.insert(xml.size() - std::string("</User>").size(),
                       field("TerminalType", std::stoi(p.terminal)));
        enter += xml;
    }
    // The own right is lowered, and the change awaited, before anybody enters, so the rows are
    // built for a viewer who is not the host.
    push(stateNotice(kLocal, field("Right", 1)));
    ASSERT_TRUE(spinUntil([&] { return user(kLocal).Right == 1; }));
    push(enter + "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return list()->cellOf(15) && list()->cellOf(12) && list()->cellOf(5); }));
    for (const Phone& p : phones) {
        SCOPED_TRACE(p.id);
        QLabel* phone = list()->cellOf(p.id)->findChild<QLabel*>(QStringLiteral("phoneLabel"));
        ASSERT_NE(phone, nullptr);
        // isHidden() reads the label's own flag. isVisible() would also be false whenever the
        // panel itself is not on screen.
        EXPECT_EQ(!phone->isHidden(), p.shown);
    }
    EXPECT_EQ(nameText(5), QStringLiteral("Host(主席)"));

    // Another's application, at entry and announced later, shows nothing to a non-host.
    bool announced = false;
    // The expected outcome is that nothing changes, so the test waits for the announcement itself.
    // This slot is connected after the panel's existing ones and runs after them, so the row has
    // had its chance to react by then.
    const QMetaObject::Connection spy =
        QObject::connect(manager.get(), &CMeetingManager::userDataState, panel(),
                         [&](DWORD id, BYTE state) { announced = announced || (id == 14 && state == 1); });
    push(stateNotice(14, field("DataState", 1)));
    // The result is kept and the spy disconnected before the assertion, since a failing ASSERT
    // leaves the function while the slot still refers to the local flag.
    const bool wasAnnounced = spinUntil([&] { return announced; });
    QObject::disconnect(spy);
    ASSERT_TRUE(wasAnnounced);
    for (uint32_t id : {12u, 14u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(label(id, "PresentCell_applyLabel")->getState(), 0);
    }

    // One step of the own row: the right and data state pushed, then the name text, the name
    // label's state and the apply icon expected. The steps build on each other.
    struct Own {
        int right;
        int dataState;
        QString text;
        int nameState;
        int apply;
    };
    // Applying shows him his own application; as a Right-2 presenter he is 我,主讲; withdrawn, 我.
    for (const Own& o :
         {Own{1, 1, "Ann(我)", 0, 1}, Own{2, 2, "Ann(我,主讲)", 0, 0}, Own{2, 0, "Ann(我)", 0, 0}}) {
        SCOPED_TRACE(o.text.toStdString() + " data " + std::to_string(o.dataState));
        // The right is sent only where it changes. The last step keeps right 2 and drops the data
        // state to 0, which must be enough to remove the presenter tag.
        if (user(kLocal).Right != o.right) {
            push(stateNotice(kLocal, field("Right", o.right)));
            ASSERT_TRUE(spinUntil([&] { return user(kLocal).Right == o.right; }));
        }
        push(stateNotice(kLocal, field("DataState", o.dataState)));
        // Text and icon are awaited together, because one may be updated before the other.
        ASSERT_TRUE(spinUntil([&] {
            return nameText(kLocal) == o.text &&
                   label(kLocal, "PresentCell_applyLabel")->getState() == o.apply;
        }));
        EXPECT_EQ(label(kLocal, "PresentCell_nameLabel")->getState(), o.nameState);
    }
}

// --- the host's menu ----------------------------------------------------------------------------

TEST_F(ParticipantsPeer, MenuEntriesSendTheirCommandsByHitZone) {
    begin();
    panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    // Cy's microphone is open. Dee asks to speak and applies to present, and the application gives
    // her menu a fourth entry, the refusal.
    enterAndWait({Participant{6, "Cy", 1, 2}, Participant{7, "Dee", 1, 1, {}, 1}});
    // No menu on the own row.
    EXPECT_EQ(openMenu(kLocal), nullptr);
    // One click: the row, the height inside the menu, the number of entries expected, and the
    // command it must cause.
    struct Hit {
        uint32_t target;
        int y;
        int entries;
        int command;
        std::string check;  // element=value expected in the command
    };
    // The menu stays 125 pixels high and its entries share that equally. Three entries take about
    // 41.7 each, so y 41 is still the first, 42 and 83 the second, 124 the third. Four take 31.25,
    // so 31, 62, 93 and 124 are the last whole pixels of each. Rows are expected to keep their
    // state between hits, even after a remove command.
    const std::vector<Hit> hits = {
        {6, 41, 3, 6509, "DataState=2"},  // make presenter at once: the host presents or nobody
        {6, 83, 3, 6509, "Audio"},        // close the open microphone
        {6, 42, 3, 6509, "Audio"},        // just below the first entry
        {6, 124, 3, 6506, "UserID=6"},    // remove
        {7, 31, 4, 6509, "DataState=2"},
        {7, 62, 4, 6509, "Audio"},  // the request to speak is answered by opening
        {7, 93, 4, 6506, "UserID=7"},
        {7, 124, 4, 6509, "DataState=0"},  // refuse
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(std::to_string(h.target) + " at " + std::to_string(h.y));
        presentCellMenu* menu = openMenu(h.target);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->entryCount(), h.entries);
        EXPECT_EQ(menu->height(), 125);
        const size_t before = writes(h.command).size();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(20, h.y));
        EXPECT_FALSE(menu->isVisible());
        ASSERT_TRUE(spinUntil([&] { return writes(h.command).size() > before; }));
        const std::string text = writes(h.command).back();
        // "Audio" stands for a nested group and not for an element with a value, so its ID and
        // State are checked separately.
        if (h.check == "Audio") {
            const std::string audio = groupOf(text, "Audio");
            EXPECT_EQ(valueOf(audio, "ID"), "0");
            // An open microphone, state 2, is answered with 0, and a request to speak, state 1,
            // with 2.
            EXPECT_EQ(valueOf(audio, "State"), h.target == 6 ? "0" : "2");  // the menu reads the room again
            EXPECT_EQ(valueOf(text, "UserID"), std::to_string(h.target));
        } else {
            const size_t eq = h.check.find('=');
            EXPECT_EQ(valueOf(text, h.check.substr(0, eq)), h.check.substr(eq + 1)) << text;
            EXPECT_EQ(valueOf(text, "UserID"), std::to_string(h.target));
        }
    }
}

TEST_F(ParticipantsPeer, TheQuestionActsOnTheParticipantItWasAskedAbout) {
    begin();
    panel()->show();
    // Pres is already presenting, so making Cy the presenter should bring up a question and not
    // send the command at once.
    enterAndWait({Participant{6, "Pres", 2, 0, {}, 2}, Participant{7, "Cy"}, Participant{8, "Dee"}});
    presentCellMenu* menu = openMenu(7);
    ASSERT_NE(menu, nullptr);
    const size_t before = writes(6509).size();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(spinUntil([&] { return visibleBox() != nullptr; }));
    // Anything already sent would have been recorded after this, so an unchanged count shows that
    // the command waits for the answer.
    sync();
    EXPECT_EQ(writes(6509).size(), before);
    // The host opens another row before answering.
    ASSERT_NE(openMenu(8), nullptr);
    // Opening row 8 pointed the shared menu at another participant. The question must have kept id
    // 7 for itself, or the answer below would go to 8.
    presentCellMenu::instance()->hide();
    QWidget* box = visibleBox();
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return writes(6509).size() > before; }));
    EXPECT_EQ(valueOf(writes(6509).back(), "UserID"), "7");
    EXPECT_EQ(valueOf(writes(6509).back(), "DataState"), "2");
}

TEST_F(ParticipantsPeer, TheMenuOpensLeftOfARowNearTheDesktopsRightEdge) {
    begin();
    enterAndWait({Participant{6, "Cy"}});
    const int desktop = QApplication::desktop()->width();
    struct Place {
        int x;
        bool left;
    };
    // At x 0 there is room to the right of the row. A panel 320 pixels short of the desktop's
    // right edge leaves too little, so the menu has to flip to the left.
    for (const Place& p : {Place{0, false}, Place{desktop - 320, true}}) {
        SCOPED_TRACE(p.x);
        panel()->move(p.x, 100);
        panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
        PresentCell* row = list()->cellOf(6);
        presentCellMenu* menu = openMenu(6);
        ASSERT_NE(menu, nullptr);
        // pos() is relative to the parent, so it is the parent that maps it to the screen. The
        // menu's top must line up with the row's, on either side.
        const QPoint corner = row->parentWidget()->mapToGlobal(row->pos());
        EXPECT_EQ(menu->pos().x(), p.left ? corner.x() - menu->width() : corner.x() + row->width());
        EXPECT_EQ(menu->pos().y(), corner.y());
        // Hiding the panel hides the open menu.
        panel()->hide();
        EXPECT_FALSE(menu->isVisible());
    }
}

// --- the panel ----------------------------------------------------------------------------------

TEST_F(ParticipantsPeer, TheHostsButtonsMuteLockAndSweepAnnotation) {
    begin();
    EXPECT_FALSE(button("PresentListUI_muteAllBtn")->isHidden());
    EXPECT_FALSE(button("PresentListUI_lockRoomBtn")->isHidden());
    EXPECT_FALSE(button("PresentListUI_allowMarkBtn")->isHidden());
    EXPECT_TRUE(button("PresentListUI_cancelPresentBtn")->isHidden());
    // Presenter and host speak, one participant applies to speak: one mute.
    enterAndWait(
        {Participant{6, "Pres", 2, 2, {}, 2}, Participant{7, "Cy", 1, 1}, Participant{8, "Dee", 1, 0}});
    // The host's own microphone is opened too, so that muting everybody has a host it must spare.
    push(stateNotice(kLocal, audioState(0, 2)));
    ASSERT_TRUE(spinUntil([&] { return user(kLocal).Audio.State == 2; }));
    const size_t before = writes(6509).size();
    QTest::mouseClick(button("PresentListUI_muteAllBtn"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return writes(6509).size() > before; }));
    // A second mute would come after the first, so the test gives it time before insisting on
    // exactly one. Only Cy is left to mute: the host and the presenter are spared, and Dee's audio
    // state is already 0.
    sync();
    JoinClient::spinFor(kSettle);
    ASSERT_EQ(writes(6509).size(), before + 1);
    EXPECT_EQ(valueOf(writes(6509).back(), "UserID"), "7");

    // Lock twice.
    for (int lock : {1, 0}) {
        SCOPED_TRACE(lock);
        const size_t n = writes(6510).size();
        QTest::mouseClick(button("PresentListUI_lockRoomBtn"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return writes(6510).size() > n; }));
        EXPECT_EQ(valueOf(writes(6510).back(), "Lock"), std::to_string(lock));
        EXPECT_EQ(button("PresentListUI_lockRoomBtn")->getState(), lock);
        EXPECT_EQ(button("PresentListUI_lockRoomBtn")->toolTip(),
                  lock ? QStringLiteral("允许全部进入") : QStringLiteral("锁定会议室"));
    }
    // The lock tool tip keeps its meaning across a change of language.
    QTest::mouseClick(button("PresentListUI_lockRoomBtn"), Qt::LeftButton);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(panel(), &change);
    EXPECT_EQ(button("PresentListUI_lockRoomBtn")->toolTip(), QStringLiteral("允许全部进入"));
    // And in English, from the compiled translation.
    {
        QTranslator english;
        ASSERT_TRUE(english.load(QString::fromLatin1(KV_LANGUAGES_DIR) + "/korvani_en.qm"));
        QCoreApplication::installTranslator(&english);
        // Sent directly, so the panel has renewed its texts before the next line reads them.
        QApplication::sendEvent(panel(), &change);
        const QString locked = button("PresentListUI_lockRoomBtn")->toolTip();
        const QString title = panel()->findChild<KvTitleBar*>()->title()->text();
        // The English texts are already copied, so the translator goes and the panel is told again
        // before anything is compared. The last check of the tool tip relies on that second event.
        QCoreApplication::removeTranslator(&english);
        QApplication::sendEvent(panel(), &change);
        EXPECT_EQ(locked, QStringLiteral("Allow Everyone In"));
        EXPECT_TRUE(title.startsWith(QStringLiteral("Participants"))) << title.toStdString();
        EXPECT_EQ(button("PresentListUI_lockRoomBtn")->toolTip(), QStringLiteral("允许全部进入"));
    }

    // Allow then forbid annotation: the sweep, then the room-wide command.
    const size_t marks = writes(6509).size();
    const size_t rooms = writes(6519).size();
    QTest::mouseClick(button("PresentListUI_allowMarkBtn"), Qt::LeftButton);
    // The room-wide command follows the sweep, so once it has been recorded the commands for the
    // single participants are there to be counted.
    ASSERT_TRUE(spinUntil([&] { return writes(6519).size() > rooms; }));
    EXPECT_EQ(valueOf(groupOf(writes(6519).back(), "RoomData"), "AllowAllWBMark"), "2");
    std::vector<std::string> granted;
    for (size_t i = marks; i < writes(6509).size(); ++i)
        if (valueOf(writes(6509)[i], "WBMarkState") == "2")
            granted.push_back(valueOf(writes(6509)[i], "UserID"));
    // The host and participants 6, 7 and 8.
    EXPECT_EQ(granted.size(), 4u);  // every participant at 0, the host too
    EXPECT_EQ(button("PresentListUI_allowMarkBtn")->toolTip(), QStringLiteral("禁止白板标注"));
    // Revoking acts on those whose state is 2, so the grants are announced first. The host's own
    // grant is not announced here, which is why three revocations are expected further down and
    // not four.
    for (uint32_t id : {6u, 7u, 8u}) {
        push(stateNotice(id, field("WBMarkState", 2)));
        ASSERT_TRUE(spinUntil([&] { return user(id).WBMarkState == 2; }));
    }
    const size_t marks2 = writes(6509).size();
    QTest::mouseClick(button("PresentListUI_allowMarkBtn"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return writes(6519).size() > rooms + 1; }));
    EXPECT_EQ(valueOf(groupOf(writes(6519).back(), "RoomData"), "AllowAllWBMark"), "0");
    int revoked = 0;
    for (size_t i = marks2; i < writes(6509).size(); ++i)
        if (valueOf(writes(6509)[i], "WBMarkState") == "0") ++revoked;
    EXPECT_EQ(revoked, 3);
}

TEST_F(ParticipantsPeer, AParticipantAppliesAndHearsTheAnswers) {
    // Created before the meeting starts, so no notice can be missed.
    ToastSpy toasts;
    begin();
    enterAndWait({Participant{5, "Host", 3}});
    push(stateNotice(kLocal, field("Right", 1)));
    ASSERT_TRUE(spinUntil([&] { return user(kLocal).Right == 1; }));
    // A fresh panel for the participant's role.
    PresentListUI participant(&panelRoom);
    participant.initConnect();
    EXPECT_TRUE(participant.findChild<KVPushButton*>("PresentListUI_muteAllBtn")->isHidden());
    EXPECT_TRUE(participant.findChild<KVPushButton*>("PresentListUI_lockRoomBtn")->isHidden());
    KVPushButton* apply = participant.findChild<KVPushButton*>("PresentListUI_cancelPresentBtn");
    EXPECT_FALSE(apply->isHidden());
    const size_t before = stateWrites(kLocal).size();
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return stateWrites(kLocal).size() > before; }));
    EXPECT_EQ(valueOf(stateWrites(kLocal).back(), "DataState"), "1");
    // While the application is pending, the same button offers to take it back.
    EXPECT_EQ(apply->toolTip(), QStringLiteral("取消主讲"));
    EXPECT_EQ(apply->getState(), 1);

    struct Answer {
        int dataState;
        QString notice;
        int button;
    };
    // Refused; then applying again and granted; then withdrawn.
    push(stateNotice(kLocal, field("DataState", 0)));
    ASSERT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
    EXPECT_EQ(toasts.shown.back(), QStringLiteral("主席拒绝了你的主讲申请。"));
    EXPECT_EQ(apply->toolTip(), QStringLiteral("申请主讲"));
    // The value 0 comes again here, but from data state 2, and must now read as a withdrawal and
    // not as a refusal: the notice depends on the state before.
    for (const Answer& a : {Answer{2, "你已获得主讲权。", 2}, Answer{0, "你被取消主讲。", 0}}) {
        SCOPED_TRACE(a.dataState);
        const size_t n = toasts.shown.size();
        push(stateNotice(kLocal, field("DataState", a.dataState)));
        ASSERT_TRUE(spinUntil([&] { return toasts.shown.size() > n; }));
        EXPECT_EQ(toasts.shown.back(), a.notice);
        EXPECT_EQ(apply->getState(), a.button);
        // Muting everybody is open to a participant only while he presents.
        EXPECT_EQ(participant.findChild<KVPushButton*>("PresentListUI_muteAllBtn")->isHidden(),
                  a.dataState != 2);
    }
}

TEST_F(ParticipantsPeer, Screenshots) {
    begin();
    enterAndWait({Participant{5, "Pia", 2, 2, {{0, 2}}, 2}, Participant{6, "alice", 1, 1},
                  Participant{7, "Bob", 1, 0}, Participant{8, "王五", 1, 0, {{0, 2}}, 1},
                  Participant{9, "A rather long display name here"}});
    // Six rows are the five entered and the own one. Waiting for a sort as well keeps the picture
    // from showing the order of entry.
    ASSERT_TRUE(spinUntil([&] { return sorts > 0 && list()->presenterCount() == 6; }));
    // The own row of the host under a long name, with its two tags.
    RoomUserInfo own = user(kLocal);
    own.DisplayName = L"NinaNowakowska";
    users()->ModifyUser(kLocal, own);
    // ModifyUser changes the stored entry; the row is then told explicitly to read the name again.
    list()->cellOf(kLocal)->setDisplayName(kLocal);
    panel()->move(40, 40);
    panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    JoinClient::spinFor(kSettle);
    saveShot(panel(), "participants_host");
    presentCellMenu* menu = openMenu(8);
    ASSERT_NE(menu, nullptr);
    saveShot(menu, "participants_menu");
    // Hidden before the second panel is shown, so the menu can't cover it in the last picture.
    menu->hide();
    push(stateNotice(kLocal, field("Right", 1)));
    ASSERT_TRUE(spinUntil([&] { return user(kLocal).Right == 1; }));
    PresentListUI participant(&panelRoom);
    participant.initConnect();
    participant.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&participant));
    saveShot(&participant, "participants_participant");
}

}  // namespace
}  // namespace notifypeer
