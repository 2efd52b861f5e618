// The meeting list's rows offscreen, over a configuration of their own: what a room record
// shows (subject cut to fit, dates and times in the zone and language, 64-bit times, markup
// as typed) and what the filter matches.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/shell/KVLanguager.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "uikit/chinesetopinyin.h"
#include "ui/main/MeetingCell.h"
#include "ui/main/MeetingListWidget.h"
#include "ui/main/UiMainShell.h"
#include "UiMainTestSupport.h"

using namespace kvtest;
using uimaintest::shownToolTip;

namespace {

// Seconds since 1970 UTC of the times the rows use.
constexpr int64_t k20160427_0900 = 1461747600;
// One hour after the start above; together they form the planned times of most rows.
constexpr int64_t k20160427_1000 = 1461751200;
// Late enough that the zone decides the date: it is still the 27th in UTC but 07:30 on the 28th in
// Shanghai.
constexpr int64_t k20160427_2330 = 1461799800;
constexpr int64_t k20160428_0030 = 1461803400;
// Above 2147483647, the largest signed 32-bit value. Held in such a type it would turn negative
// and show a date in 1903.
constexpr int64_t k20400101_0000 = 2208988800;
constexpr int64_t k20400101_0100 = 2208992400;
// Above 4294967295, so not even an unsigned 32-bit value can hold it. Cut to 32 bits it would
// become 136085504, a day in 1974.
constexpr int64_t k21100601_0800 = 4431052800;
constexpr int64_t k21100601_0900 = 4431056400;

// Text of the label with this object name inside the cell. A missing label is reported with EXPECT
// and read as empty text, because ASSERT macros cannot be used in a function that returns a value.
QString label(MeetingCell& cell, const char* name) {
    auto* found = cell.findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found ? found->text() : QString();
}

// Besides the configuration and container, which the rows reach through global pointers, this
// fixture looks after the TZ variable. The tests change it for the whole process, so the value
// found at the start is put back at the end.
class MeetingRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        uimain::setContainer(fixture_->container.get());
        KVLanguager::instance()->setConfConfig(&fixture_->conf.config());
        // The text is copied at once, since the pointer from getenv() may no longer be good after
        // a later setenv(). hadZone_ records whether the variable was set at all, so that
        // TearDown() knows whether to restore or remove it.
        const char* tz = std::getenv("TZ");
        savedZone_ = tz ? tz : "";
        hadZone_ = tz != nullptr;
    }
    void TearDown() override {
        // Both pointers lead into fixture_, which is destroyed after this method, so they are
        // cleared first.
        KVLanguager::instance()->setConfConfig(nullptr);
        uimain::setContainer(nullptr);
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Reads all system parameters, changes one and writes them back, so the others keep their
    // values. In these tests 1 gives English dates and 2 Chinese ones. A row already built does
    // not change until it gets a LanguageChange event.
    void setLanguage(int language) {
        SysParam sys;
        fixture_->conf.config().ReadSysParam(sys);
        sys.Language = uint16_t(language);
        fixture_->conf.config().WriteSysParam(sys);
    }
    // Must run before initData(), which turns the record's times into text. tzset() makes the C
    // library take over the new value.
    static void setZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    std::unique_ptr<ActionFixture> fixture_;
    std::string savedZone_;
    bool hadZone_ = false;
};

TEST_F(MeetingRowTest, TheSubjectFontIsArialThroughLiberationSans) {
    // The widths below are those of the fonts the client is measured with.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"), 16)).family(), QStringLiteral("Liberation Sans"));
}

// Each entry is one room record with the date and time texts expected for its zone and language.
// The real times replace the planned ones only when both are set: with a real start in 2040 but no
// real end, the row still shows 2016.
TEST_F(MeetingRowTest, RowTable) {
    struct Row {
        const char* what;
        QString subject;
        // Seconds since 1970 UTC in 64 bits; 0 as a real time means that it is not set.
        int64_t planStart, planEnd, realStart, realEnd;
        const char* zone;
        int language;
        QString date, time;
    } rows[] = {
        {"planned times in Shanghai, Chinese", QStringLiteral("Weekly"), k20160427_0900, k20160427_1000, 0, 0,
         "Asia/Shanghai", 2, QStringLiteral("星期三, 四月 27, 2016"), QStringLiteral("17:00:00 - 18:00:00")},
        {"planned times in Shanghai, English", QStringLiteral("Weekly"), k20160427_0900, k20160427_1000, 0, 0,
         "Asia/Shanghai", 1, QStringLiteral("Wed., Apr. 27, 2016"),
         QStringLiteral("05:00:00 PM - 06:00:00 PM")},
        {"real start without real end: the planned times", QStringLiteral("Weekly"), k20160427_0900,
         k20160427_1000, k20400101_0000, 0, "Asia/Shanghai", 2, QStringLiteral("星期三, 四月 27, 2016"),
         QStringLiteral("17:00:00 - 18:00:00")},
        {"both real times: those", QStringLiteral("Weekly"), k20400101_0000, k20400101_0100, k20160427_0900,
         k20160427_1000, "UTC", 2, QStringLiteral("星期三, 四月 27, 2016"),
         QStringLiteral("09:00:00 - 10:00:00")},
        {"23:30 UTC in UTC", QStringLiteral("Late"), k20160427_2330, k20160428_0030, 0, 0, "UTC", 2,
         QStringLiteral("星期三, 四月 27, 2016"), QStringLiteral("23:30:00 - 00:30:00")},
        {"23:30 UTC in Shanghai: the next day", QStringLiteral("Late"), k20160427_2330, k20160428_0030, 0, 0,
         "Asia/Shanghai", 2, QStringLiteral("星期四, 四月 28, 2016"), QStringLiteral("07:30:00 - 08:30:00")},
        {"after 2038", QStringLiteral("Future"), k20400101_0000, k20400101_0100, 0, 0, "UTC", 2,
         QStringLiteral("星期日, 一月 01, 2040"), QStringLiteral("00:00:00 - 01:00:00")},
        {"beyond 32 bits", QStringLiteral("Far"), k21100601_0800, k21100601_0900, 0, 0, "UTC", 1,
         QStringLiteral("Sun., Jun. 01, 2110"), QStringLiteral("08:00:00 AM - 09:00:00 AM")},
        {"markup as typed", QStringLiteral("<b>x</b>"), k20160427_0900, k20160427_1000, 0, 0, "UTC", 2,
         QStringLiteral("星期三, 四月 27, 2016"), QStringLiteral("09:00:00 - 10:00:00")},
        {"an image tag as typed", QStringLiteral("<img src=\"x.png\">"), k20160427_0900, k20160427_1000, 0, 0,
         "UTC", 2, QStringLiteral("星期三, 四月 27, 2016"), QStringLiteral("09:00:00 - 10:00:00")},
    };
    // Zone and language are set before the cell is filled, and each entry gets a new cell, so no
    // text can be left over from the entry before.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        setZone(r.zone);
        setLanguage(r.language);
        RoomInfo room;
        room.RoomID = 41;
        room.RoomName = r.subject.toStdWString();
        room.LoginRoomNo = 880001;
        room.AttendeeCount = 7;
        room.PlanStartTime = r.planStart;
        room.PlanEndTime = r.planEnd;
        room.ActualStartTime = r.realStart;
        room.ActualEndTime = r.realEnd;
        room.AttendUrl = L"https://meet.example/j/880001";
        MeetingCell cell;
        cell.initData(room);
        auto* title = cell.findChild<QLabel*>(QStringLiteral("MeetingCell_titleLabel"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), r.subject);
        // Plain text makes the label show tags as characters. With Qt's automatic detection
        // "<b>x</b>" would appear as a bold x.
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(shownToolTip(title->toolTip()), r.subject);
        EXPECT_EQ(cell.getFilterValue(), r.subject);
        EXPECT_EQ(label(cell, "MeetingCell_ordertimeLabel"), r.date);
        EXPECT_EQ(label(cell, "MeetingCell_timeLabel"), r.time);
        EXPECT_EQ(label(cell, "MeetingCell_meetingnum"), QStringLiteral("880001"));
        EXPECT_EQ(label(cell, "MeetingCell_partinNo"), QStringLiteral("7"));
        EXPECT_EQ(cell.roomId(), 41u);
        EXPECT_EQ(cell.attendUrl(), QStringLiteral("https://meet.example/j/880001"));
    }
}

// Checks the cut on rows that are not shown, where fixed widths apply, and then that the filter
// sees only what is left after the cut.
TEST_F(MeetingRowTest, AWideSubjectIsCutAndTheFilterMatchesTheShownTextOnly) {
    setZone("UTC");
    // The expected widths are measured here with Arial at size 16, apart from the cell, so the
    // limits are not simply read back from the code under test.
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 16));
    // 30 characters read "hui", then 30 read "ya": only the first kind fits the row.
    const QString subject = QString(30, QChar(0x4F1A)) + QString(30, QChar(0x9E2D));
    const struct {
        const char* what;
        QString subject;
        bool cut;
    } rows[] = {
        {"narrower than 190 px: whole", QStringLiteral("Project review"), false},
        {"60 CJK characters: cut", subject, true},
        {"Latin, wider than 190 px: cut", QStringLiteral("Quarterly planning of the platform team"), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        RoomInfo room;
        room.RoomName = r.subject.toStdWString();
        MeetingCell cell;
        cell.initData(room);
        const QString shown = cell.getFilterValue();
        auto* title = cell.findChild<QLabel*>(QStringLiteral("MeetingCell_titleLabel"));
        EXPECT_EQ(title->toolTip(), r.subject) << "the tool tip is always the whole subject";
        // A subject narrower than 190 px stays whole, so there is no prefix to check.
        if (!r.cut) {
            EXPECT_LT(metrics.horizontalAdvance(r.subject), 190);
            EXPECT_EQ(shown, r.subject);
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
        // Without the three dots the rest must be an unchanged beginning of the subject, at most
        // 171 px wide. The limit is smaller than 190 because the dots need room too. One more
        // character must go beyond 171, so a cut that is too short fails as well.
        const QString prefix = shown.left(shown.size() - 3);
        EXPECT_TRUE(r.subject.startsWith(prefix));
        EXPECT_LE(metrics.horizontalAdvance(prefix), 171);
        // The longest such prefix.
        EXPECT_GT(metrics.horizontalAdvance(r.subject.left(prefix.size() + 1)), 171);
    }

    MeetingListWidget list;
    list.resize(350, 474);
    auto* cell = new MeetingCell(&list);
    RoomInfo room;
    room.RoomName = subject.toStdWString();
    cell->initData(room);
    list.addCell(cell);
    // Reading of a single character, from the project's own converter.
    const auto pinyin = [](QChar c) {
        return QString::fromStdString(chinesetopinyin::convert(std::wstring(1, wchar_t(c.unicode()))));
    };
    // The filter checks below rest on these two readings. If one were different, a hidden or shown
    // row would prove nothing about the cut.
    ASSERT_EQ(pinyin(QChar(0x4F1A)), QStringLiteral("hui"));
    ASSERT_EQ(pinyin(QChar(0x9E2D)), QStringLiteral("ya"));
    // Latin letters find the row through the reading of its characters: "hui" belongs to the part
    // that is still shown.
    list.slot_filterTextChange(QStringLiteral("hui"));
    EXPECT_FALSE(list.isRowHidden(0));
    list.slot_filterTextChange(QStringLiteral("ya"));
    EXPECT_TRUE(list.isRowHidden(0)) << "the cut part is not searched";
    // The same pair again with the characters themselves, so direct matching must ignore the cut
    // part just as matching by reading does.
    list.slot_filterTextChange(QString(QChar(0x9E2D)));
    EXPECT_TRUE(list.isRowHidden(0));
    list.slot_filterTextChange(QString(QChar(0x4F1A)));
    EXPECT_FALSE(list.isRowHidden(0));
}

// A shown row gives the subject what the date leaves of it, measured in the subject's own font:
// a subject that fits shows whole; a longer one ends before the date, leaves the date in its
// place, and keeps as much as fits there.
TEST_F(MeetingRowTest, AShownRowCutsTheSubjectToTheRoomBesideTheDate) {
    setZone("UTC");
    // One subject that is expected to fit beside the date and one that is too long. Which checks
    // apply is decided by the text shown.
    for (const QString& subject :
         {QStringLiteral("Quarterly planning"),
          QStringLiteral("Quarterly planning of the platform team and its partners")}) {
        SCOPED_TRACE(subject.toStdString());
        RoomInfo record;
        record.RoomName = subject.toStdWString();
        record.PlanStartTime = k20160427_0900;
        record.PlanEndTime = k20160427_1000;
        MeetingListWidget list;
        list.resize(350, 474);
        auto* cell = new MeetingCell(&list);
        cell->initData(record);
        list.addCell(cell);
        // The room beside the date is known only after the row has been laid out. The list is
        // therefore shown and its events processed before any text or position is read.
        list.show();
        QCoreApplication::processEvents();
        auto* title = cell->findChild<QLabel*>(QStringLiteral("MeetingCell_titleLabel"));
        auto* date = cell->findChild<QLabel*>(QStringLiteral("MeetingCell_ordertimeLabel"));
        const QString shown = title->text();
        // The filter value must follow the cut made for the shown row, or the search would work on
        // a text that is not on screen.
        EXPECT_EQ(cell->getFilterValue(), shown);
        // The end of the text, not of the label, is compared with the left edge of the date: the
        // label may be wider than what it draws.
        EXPECT_LE(title->x() + title->fontMetrics().horizontalAdvance(shown), date->x());
        EXPECT_EQ(date->width(), date->sizeHint().width()) << "the date keeps its room";
        if (!shown.endsWith(QStringLiteral("..."))) {
            EXPECT_EQ(shown, subject);
            continue;
        }
        const QString prefix = shown.left(shown.size() - 3);
        EXPECT_TRUE(subject.startsWith(prefix));
        // One character more would come within a few pixels of the date.
        const QString more = subject.left(prefix.size() + 1) + QStringLiteral("...");
        // Allows 10 px of slack. With the date at x = 200, the text with one more character and
        // the dots would have to end beyond 190; otherwise the row was cut too early.
        EXPECT_GT(title->x() + title->fontMetrics().horizontalAdvance(more), date->x() - 10);
    }
}

// Fills a row in Chinese, switches the stored language and sends the event. The date and time must
// be made again from the record the cell kept, since initData() is not called a second time.
TEST_F(MeetingRowTest, ALanguageChangeRebuildsTheRowFromItsRecord) {
    setZone("Asia/Shanghai");
    setLanguage(2);
    RoomInfo room;
    room.RoomName = L"Weekly";
    room.PlanStartTime = k20160427_0900;
    room.PlanEndTime = k20160427_1000;
    MeetingCell cell;
    cell.initData(room);
    EXPECT_EQ(label(cell, "MeetingCell_ordertimeLabel"), QStringLiteral("星期三, 四月 27, 2016"));
    setLanguage(1);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns and does not take ownership, so an event on
    // the stack is fine and the labels can be read right away.
    QCoreApplication::sendEvent(&cell, &change);
    EXPECT_EQ(label(cell, "MeetingCell_ordertimeLabel"), QStringLiteral("Wed., Apr. 27, 2016"));
    EXPECT_EQ(label(cell, "MeetingCell_timeLabel"), QStringLiteral("05:00:00 PM - 06:00:00 PM"));
    // The caption stays Chinese although the date is now English: the dates follow the stored
    // language, while this test installs no translator for the fixed texts.
    EXPECT_EQ(label(cell, "MeetingCell_meetingtime_key"), QStringLiteral("会议时间"));
    const QList<QAction*> actions = cell.getMenu()->actions();
    // Exactly three entries after the language change: a rebuild that added to the menu instead of
    // renewing it would leave more.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("开始会议"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("删除会议"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("复制会议信息"));
}

}  // namespace
