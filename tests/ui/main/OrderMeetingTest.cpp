// The schedule-meeting dialog offscreen with the platform clock set by the test: the default
// dates and times, the checks of the schedule button in their order, the UTC texts of the
// request, the busy overlay and the flow's answers, the calendar, the main window's schedule
// button, and a screenshot with the calendar open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "UiMainTestSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVLanguager.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "platform/Clock.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "ui/main/MainUi.h"
#include "ui/main/OrderMeetingUI.h"
#include "ui/main/UiMainShell.h"
#include "uikit/EMailInputTextEdit.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVMeetingee.h"
#include "uikit/KvTitleBar.h"

using namespace kvtest;
using uimaintest::child;
using uimaintest::spinUntil;
using uimaintest::toastLabels;
using uimaintest::toastsSince;

namespace {

// The process's time zone for one test.
class Zone {
public:
    // The test's zone stays in force until this object dies, so it must stand before the first
    // setNow() of a test, which reads its date and time as local time. The old value is copied
    // into a string because the pointer from getenv() need not survive the setenv() that follows.
    // tzset() then makes the C library take up the new zone.
    explicit Zone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // An absent TZ has to be removed again rather than set to an empty text, because the C library
    // tells the two apart. Without the second tzset() the C library could go on using this test's
    // zone in the tests that follow.
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was absent from one that was set but empty; old_ is an empty string in both
    // cases.
    bool had_ = false;
    std::string old_;
};

// Gives each test a configuration, a container and a clock of its own, and collects the schedule
// requests that the dialogs send out. A test sets the zone, then the clock, then opens a dialog,
// since the dialog takes its proposed times from the clock when it is initialised.
class OrderMeeting : public ::testing::Test {
protected:
    // Container, language configuration and clock are in place before any test body creates a
    // dialog. They are process-wide pointers to objects of this fixture, so TearDown() has to take
    // each of them back.
    void SetUp() override {
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        uimain::setContainer(fixture_->container.get());
        KVLanguager::instance()->setConfConfig(&fixture_->conf.config());
        platform::setClock(&clock_);
        // The lambda captures this and the connection has no receiver object that could end it, so
        // the handle is kept for TearDown(). Otherwise the shared signaler would call into a
        // destroyed fixture.
        requests_ = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_scheduleRequest,
                                     [this](const ScheduleRequest& r) { sent_.push_back(r); });
    }
    void TearDown() override {
        QObject::disconnect(requests_);
        // The toast service outlives the dialogs: their toasts end before the next test.
        EXPECT_TRUE(spinUntil([] { return uimaintest::toasts().isEmpty(); }));
        // The dialogs go while the clock, the language configuration and the container are still
        // set, so their destructors can still reach them. The pointers are cleared afterwards,
        // before the members they point to are destroyed.
        dialogs_.clear();
        platform::setClock(nullptr);
        KVLanguager::instance()->setConfConfig(nullptr);
        uimain::setContainer(nullptr);
    }

    // The wall clock at a moment of the local time zone.
    void setNow(const QDate& date, const QTime& time) {
        // Qt gives milliseconds and the clock takes microseconds, hence the factor of 1000. The
        // moment depends on the process's zone: 13:40 is 13:40 UTC under "UTC" but 05:40 UTC under
        // "Asia/Shanghai".
        clock_.setWallUs(QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() * 1000);
    }

    // A new dialog, initialised and shown; kept until the end of the test, so that each one
    // has toasts of its own.
    OrderMeetingUI& open() {
        // Held by pointer, so the reference returned here stays valid when a later open() makes
        // the vector grow.
        dialogs_.push_back(std::make_unique<OrderMeetingUI>());
        OrderMeetingUI& d = *dialogs_.back();
        d.init();
        d.show();
        return d;
    }

    static QLineEdit* subject(OrderMeetingUI& d) { return child<QLineEdit>(d, "subject"); }
    static QLineEdit* startDate(OrderMeetingUI& d) { return child<QLineEdit>(d, "startdate"); }
    // The object name is looked up with this exact spelling, a single "d" in the middle.
    static QLineEdit* endDate(OrderMeetingUI& d) { return child<QLineEdit>(d, "endate"); }
    static QComboBox* startTime(OrderMeetingUI& d) { return child<QComboBox>(d, "starttime"); }
    static QComboBox* endTime(OrderMeetingUI& d) { return child<QComboBox>(d, "endtime"); }
    static QTextEdit* message(OrderMeetingUI& d) { return child<QTextEdit>(d, "message"); }
    // Goes through the invitee widget to its inner editor, because typed keys have to reach the
    // editor itself.
    static EMailInputTextEdit* invitees(OrderMeetingUI& d) {
        return child<KVMeetingee>(d, "meetingee")->getEMailInputTextEdit();
    }
    // Found by its type alone, so it gives null if the dialog has no such child.
    static KVLoadingWidget* overlay(OrderMeetingUI& d) { return d.findChild<KVLoadingWidget*>(); }
    // Selects by code, which does not emit activated(): the dialog does not take it for a person's
    // choice, unlike the choose() of the test on the following end. A missing time fails the
    // assertion and leaves this helper, while the calling test goes on.
    static void setTime(QComboBox* list, const char* time) {
        const int index = list->findText(QLatin1String(time));
        ASSERT_GE(index, 0) << time;
        list->setCurrentIndex(index);
    }
    // Clicks the schedule button; the texts of the toasts it brought up.
    static QStringList schedule(OrderMeetingUI& d) {
        // The labels already on screen are noted first, so a toast still showing from an earlier
        // dialog is not counted as an answer to this click.
        const QSet<QLabel*> before = toastLabels();
        child<QPushButton>(d, "orderBtn")->click();
        QCoreApplication::processEvents();
        return toastsSince(before);
    }
    // The calendar is a window of its own and so is searched for among the top-level widgets. A
    // hidden one is passed over, which lets null mean that no calendar is open.
    static QCalendarWidget* shownCalendar() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* calendar = qobject_cast<QCalendarWidget*>(w);
            if (calendar && calendar->isVisible()) return calendar;
        }
        return nullptr;
    }

    std::unique_ptr<ActionFixture> fixture_;
    platform::SyntheticClock clock_;
    std::vector<std::unique_ptr<OrderMeetingUI>> dialogs_;
    // Grows over the whole test, across its dialogs, so tests compare its size before and after a
    // click.
    std::vector<ScheduleRequest> sent_;
    QMetaObject::Connection requests_;
};

// The start is the first half hour strictly after the clock and the end lies 30 minutes later. At
// 13:30 sharp the start is therefore 14:00, while 22:59:59 still gives 23:00. The dates move
// separately: at 23:10 the start is 23:30 today and the end 00:00 tomorrow; from 23:30 on both lie
// on the next day, even across the year's end.
TEST_F(OrderMeeting, TheDefaultTimesAreTheNextHalfHoursAndLateEveningOnesLieTomorrow) {
    Zone zone("UTC");
    const QDate day(2016, 5, 11);
    const struct {
        QDate date;
        QTime now;
        const char* startDate;
        const char* start;
        const char* endDate;
        const char* end;
    } rows[] = {
        {day, QTime(13, 40), "2016-05-11", "14:00", "2016-05-11", "14:30"},
        {day, QTime(23, 10), "2016-05-11", "23:30", "2016-05-12", "00:00"},
        {day, QTime(23, 40), "2016-05-12", "00:00", "2016-05-12", "00:30"},
        {day, QTime(0, 0), "2016-05-11", "00:30", "2016-05-11", "01:00"},
        {day, QTime(13, 0), "2016-05-11", "13:30", "2016-05-11", "14:00"},
        {day, QTime(13, 30), "2016-05-11", "14:00", "2016-05-11", "14:30"},
        {day, QTime(22, 59, 59), "2016-05-11", "23:00", "2016-05-11", "23:30"},
        {day, QTime(23, 0), "2016-05-11", "23:30", "2016-05-12", "00:00"},
        {day, QTime(23, 29, 59), "2016-05-11", "23:30", "2016-05-12", "00:00"},
        {day, QTime(23, 30), "2016-05-12", "00:00", "2016-05-12", "00:30"},
        {QDate(2016, 12, 31), QTime(23, 40), "2017-01-01", "00:00", "2017-01-01", "00:30"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.now.toString().toStdString());
        // The clock must be set before open(), whose init() computes the proposed times from it.
        setNow(r.date, r.now);
        OrderMeetingUI& d = open();
        EXPECT_EQ(startDate(d)->text(), QLatin1String(r.startDate));
        EXPECT_EQ(startTime(d)->currentText(), QLatin1String(r.start));
        EXPECT_EQ(endDate(d)->text(), QLatin1String(r.endDate));
        EXPECT_EQ(endTime(d)->currentText(), QLatin1String(r.end));
        // Two entries for each of the 24 hours.
        EXPECT_EQ(startTime(d)->count(), 48);
        d.close();
    }

    // Each opening starts again from the clock, with an empty subject and description.
    setNow(day, QTime(9, 10));
    OrderMeetingUI& d = open();
    subject(d)->setText(QStringLiteral("Weekly"));
    message(d)->setPlainText(QStringLiteral("Agenda"));
    startDate(d)->setText(QStringLiteral("2016-06-01"));
    d.close();
    setNow(day, QTime(15, 45));
    // A second init() on the same dialog has to replace what was typed: the date 2016-06-01 gives
    // way to the clock's day, and 15:45 gives 16:00 and 16:30.
    d.init();
    EXPECT_EQ(startDate(d)->text(), QStringLiteral("2016-05-11"));
    EXPECT_EQ(startTime(d)->currentText(), QStringLiteral("16:00"));
    EXPECT_EQ(endTime(d)->currentText(), QStringLiteral("16:30"));
    EXPECT_EQ(subject(d)->text(), QString());
    EXPECT_EQ(message(d)->toPlainText(), QString());
}

TEST_F(OrderMeeting, TheChecksRunInOrderAndTheFirstFailureShowsItsToast) {
    Zone zone("UTC");
    setNow(QDate(2016, 5, 11), QTime(13, 40));
    // 121 bytes in 42 characters, the first 41 of them 118 bytes: a text the field's limiter
    // keeps whole (it searches from half the length), so only the check refuses it.
    const QString longSubject = QStringLiteral("ab\u00e9") + QString(39, QChar(0x4f1a));
    // Forty characters of three bytes each make 120 bytes, the longest subject here that passes
    // the check.
    const QString fullSubject = QString(40, QChar(0x4f1a));
    // "ab" takes 2 bytes, the accented letter 2 and the other 39 characters 3 each: 2 + 2 + 117 =
    // 121, one byte over.
    ASSERT_EQ(longSubject.toUtf8().size(), 121);
    ASSERT_EQ(longSubject.size(), 42);
    ASSERT_EQ(fullSubject.toUtf8().size(), 120);
    struct Form {
        const char* invitees;
        QString subject;
        int contentLength;
        const char* startDate;
        const char* start;
        const char* endDate;
        const char* end;
    };
    // Each row mends the first fault of the row before it.
    const struct {
        const char* what;
        Form form;
        QString toast;
    } rows[] = {
        {"invalid invitee",
         {"abc", QStringLiteral("  "), 501, "2016-05-1", "13:00", "2016-05-1", "13:00"},
         QStringLiteral("无效邮箱，请检查您的邮箱。")},
        {"blank subject",
         {"", QStringLiteral("  "), 501, "2016-05-1", "13:00", "2016-05-1", "13:00"},
         QStringLiteral("请输入会议主题")},
        {"121-byte subject",
         {"", longSubject, 501, "2016-05-1", "13:00", "2016-05-1", "13:00"},
         QStringLiteral("会议主题名称过长")},
        {"501-character description",
         {"", fullSubject, 501, "2016-05-1", "13:00", "2016-05-1", "13:00"},
         QStringLiteral("会议内容只允许输入500个字符")},
        {"9-character start date",
         {"", fullSubject, 500, "2016-05-1", "13:00", "2016-05-1", "13:00"},
         QStringLiteral("请输入正确的开始时间")},
        {"9-character end date",
         {"", fullSubject, 500, "2016-05-11", "13:00", "2016-05-1", "13:00"},
         QStringLiteral("请输入正确的结束时间")},
        {"start before now",
         {"", fullSubject, 500, "2016-05-11", "13:00", "2016-05-11", "13:00"},
         QStringLiteral("开始时间必须大于当前时间")},
        {"a date that does not exist",
         {"", fullSubject, 500, "2016-02-31", "14:00", "2016-05-11", "14:00"},
         QStringLiteral("开始时间必须大于当前时间")},
        {"start equal to end",
         {"", fullSubject, 500, "2016-05-11", "14:00", "2016-05-11", "14:00"},
         QStringLiteral("结束时间必须大于开始时间")},
        {"end before start",
         {"", fullSubject, 500, "2016-05-11", "14:00", "2016-05-11", "13:30"},
         QStringLiteral("结束时间必须大于开始时间")},
        {"no invitees", {"", fullSubject, 500, "2016-05-11", "14:00", "2016-05-11", "14:30"}, QString()},
    };
    // Most rows still carry the faults of the rows below them, so a check that ran too early would
    // show the wrong toast. A fresh dialog for each row keeps entries from leaking into the next.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        OrderMeetingUI& d = open();
        QTest::keyClicks(invitees(d), QLatin1String(r.form.invitees));
        subject(d)->setText(r.form.subject);
        // Shows that the faulty text really stands in the field, so that the refusal comes from
        // the check on the button and not from a field that cut it short.
        EXPECT_EQ(subject(d)->text(), r.form.subject) << "the field keeps it";
        message(d)->setPlainText(QString(r.form.contentLength, QLatin1Char('x')));
        startDate(d)->setText(QLatin1String(r.form.startDate));
        endDate(d)->setText(QLatin1String(r.form.endDate));
        // The end set by code stays where it is put. The row with a start of 14:00 and an end of
        // 13:30 relies on this: an end that followed the start would hide the fault.
        setTime(startTime(d), r.form.start);
        setTime(endTime(d), r.form.end);
        const size_t before = sent_.size();
        const QStringList shown = schedule(d);
        // An empty toast text marks the row whose form is accepted, and there exactly one request
        // must go out.
        if (r.toast.isEmpty()) {
            EXPECT_EQ(shown, QStringList());
            ASSERT_EQ(sent_.size(), before + 1);
            EXPECT_EQ(sent_.back().invitees, QString());
            EXPECT_EQ(sent_.back().subject, fullSubject);
            EXPECT_EQ(sent_.back().content, QString(500, QLatin1Char('x')));
            // The zone is UTC here, so the text equals the local entry; the conversion is covered
            // by the test with the Shanghai zone.
            EXPECT_EQ(sent_.back().startTime, QStringLiteral("2016-05-11 14:00"));
            EXPECT_EQ(sent_.back().endTime, QStringLiteral("2016-05-11 14:30"));
            EXPECT_TRUE(overlay(d)->isSpinning());
        } else {
            // The comparison is with a list of one: the first failing check ends the run, and
            // later faults add no toasts.
            EXPECT_EQ(shown, QStringList{r.toast});
            EXPECT_EQ(sent_.size(), before);
            EXPECT_FALSE(overlay(d)->isSpinning());
            EXPECT_TRUE(d.isEnabled());
            EXPECT_TRUE(d.isVisible());
        }
    }

    // The date fields take "2016-02-31" as typed: only the schedule check refuses it.
    OrderMeetingUI& d = open();
    startDate(d)->clear();
    // Typed keys pass through the field's validator, whereas the setText() used in the rows above
    // does not.
    QTest::keyClicks(startDate(d), QStringLiteral("2016-02-31"));
    EXPECT_EQ(startDate(d)->text(), QStringLiteral("2016-02-31"));
    QTest::keyClicks(endDate(d), QStringLiteral("x"));
    EXPECT_EQ(endDate(d)->text(), QStringLiteral("2016-05-11")) << "no more than ten characters";
    endDate(d)->clear();
    QTest::keyClicks(endDate(d), QStringLiteral("2016-13"));
    EXPECT_EQ(endDate(d)->text(), QStringLiteral("2016-1")) << "no thirteenth month";
}

TEST_F(OrderMeeting, TheRequestCarriesUtcTextsAndPlainAddressesAndTheOverlaySpinsUntilTheAnswer) {
    // Shanghai lies eight hours ahead of UTC, so 09:00 must leave as 01:00 and 10:30 as 02:30.
    // Under UTC a forgotten conversion would go unnoticed.
    Zone zone("Asia/Shanghai");
    setNow(QDate(2016, 5, 11), QTime(13, 40));
    OrderMeetingUI& d = open();
    QSignalSpy closed(&d, &OrderMeetingUI::sig_close);
    QTest::keyClicks(invitees(d), QStringLiteral("a@x.org;b@y.org;"));
    subject(d)->setText(QStringLiteral("  Board  "));
    message(d)->setPlainText(QStringLiteral("Agenda\nitem"));
    startDate(d)->setText(QStringLiteral("2016-05-12"));
    endDate(d)->setText(QStringLiteral("2016-05-12"));
    setTime(startTime(d), "09:00");
    setTime(endTime(d), "10:30");
    EXPECT_EQ(schedule(d), QStringList());
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].startTime, QStringLiteral("2016-05-12 01:00"));
    EXPECT_EQ(sent_[0].endTime, QStringLiteral("2016-05-12 02:30"));
    // The separators typed as semicolons go out as commas, and the trailing one adds no empty
    // address.
    EXPECT_EQ(sent_[0].invitees, QStringLiteral("a@x.org,b@y.org"));
    // The spaces around the subject are dropped in the request alone; the field still shows them
    // after the refusal below.
    EXPECT_EQ(sent_[0].subject, QStringLiteral("Board"));
    EXPECT_EQ(sent_[0].content, QStringLiteral("Agenda\nitem"));

    // Until the flow answers the overlay spins over a disabled dialog.
    uimaintest::settle(200);
    EXPECT_TRUE(overlay(d)->isSpinning());
    EXPECT_FALSE(d.isEnabled());

    // A failure keeps the dialog and every entry.
    emit KVSignaler::instance()->sig_meeting_scheduleResponse(false, false, QStringLiteral("refused"));
    // The first argument decides: false means not scheduled, so the dialog becomes usable again
    // and stays open.
    EXPECT_FALSE(overlay(d)->isSpinning());
    EXPECT_TRUE(d.isEnabled());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(subject(d)->text(), QStringLiteral("  Board  "));
    EXPECT_EQ(child<KVMeetingee>(d, "meetingee")->getSimpleEmails(), (QStringList{"a@x.org", "b@y.org"}));
    EXPECT_EQ(startTime(d)->currentText(), QStringLiteral("09:00"));

    // Scheduled, though the mail failed: the dialog closes.
    EXPECT_EQ(schedule(d), QStringList());
    // The second request comes from the same form without new entries, which shows that the
    // refusal left it complete.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_TRUE(overlay(d)->isSpinning());
    emit KVSignaler::instance()->sig_meeting_scheduleResponse(true, false, QStringLiteral("mail failed"));
    EXPECT_FALSE(overlay(d)->isSpinning());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(closed.count(), 1);

    // An answer for a dialog that is not shown closes nothing more.
    emit KVSignaler::instance()->sig_meeting_scheduleResponse(true, true, QString());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(OrderMeeting, TheCalendarFillsItsFieldAClickKeepsItOpenAndActivationOrAPressHidesIt) {
    Zone zone("UTC");
    setNow(QDate(2016, 5, 11), QTime(13, 40));
    OrderMeetingUI& d = open();
    auto* startButton = child<QToolButton>(d, "OrderMeetingUI_beginDateBtn");
    auto* endButton = child<QToolButton>(d, "OrderMeetingUI_endDateBtn");
    EXPECT_EQ(shownCalendar(), nullptr);

    startButton->click();
    QCalendarWidget* calendar = shownCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2016, 5, 11));
    EXPECT_EQ(calendar->size(), QSize(247, 225));
    // In whole numbers 247 / 2 is 123, so the calendar's left edge lies 123 pixels to the left of
    // the button's right edge, and its top at the button's lower edge.
    EXPECT_EQ(calendar->pos(),
              startButton->mapToGlobal(QPoint(startButton->width() - 247 / 2, startButton->height())));
    // The name is the one Qt gives the table inside its calendar widget; mouse and key events have
    // to go to this table.
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    // Selecting the date first makes its cell the current one, whose rectangle then gives the
    // point to click. The selection alone does not count as a click, and the event goes to the
    // viewport because that is where an item view receives the mouse.
    const auto clickDay = [&](const QDate& date) {
        calendar->setSelectedDate(date);
        const QRect cell = days->visualRect(days->currentIndex());
        QTest::mouseClick(days->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };

    // A click fills the start date (the end follows it) and leaves the calendar open.
    clickDay(QDate(2016, 5, 20));
    EXPECT_EQ(startDate(d)->text(), QStringLiteral("2016-05-20"));
    EXPECT_EQ(endDate(d)->text(), QStringLiteral("2016-05-20"));
    EXPECT_TRUE(calendar->isVisible());
    // Activation fills it and hides the calendar.
    calendar->setSelectedDate(QDate(2016, 5, 21));
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(startDate(d)->text(), QStringLiteral("2016-05-21"));
    EXPECT_FALSE(calendar->isVisible());

    // The end date's button opens it on the end date, for the end date.
    endButton->click();
    // The same calendar object serves both buttons, so the pointer taken earlier stays usable. It
    // opens on the 21st because the end date followed the start there.
    ASSERT_EQ(shownCalendar(), calendar);
    EXPECT_EQ(calendar->selectedDate(), QDate(2016, 5, 21));
    clickDay(QDate(2016, 5, 22));
    EXPECT_EQ(endDate(d)->text(), QStringLiteral("2016-05-22"));
    // The target has changed with the button: a day picked for the end leaves the start alone.
    EXPECT_EQ(startDate(d)->text(), QStringLiteral("2016-05-21"));

    // A press on the dialog hides it and fills nothing.
    QTest::mousePress(&d, Qt::LeftButton, Qt::NoModifier, QPoint(20, 420));
    QTest::mouseRelease(&d, Qt::LeftButton, Qt::NoModifier, QPoint(20, 420));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(endDate(d)->text(), QStringLiteral("2016-05-22"));

    // Closing the dialog takes the calendar with it.
    startButton->click();
    ASSERT_TRUE(calendar->isVisible());
    d.close();
    EXPECT_FALSE(calendar->isVisible());
}

// Moving the start past the end takes the end along, half an hour after it (the distance of the
// proposed times), across midnight too; an end the user set later stays where it is.
TEST_F(OrderMeeting, TheEndFollowsAStartMovedPastIt) {
    Zone zone("UTC");
    setNow(QDate(2016, 5, 11), QTime(13, 40));
    OrderMeetingUI& d = open();
    ASSERT_EQ(startTime(d)->currentText(), QStringLiteral("14:00"));
    ASSERT_EQ(endTime(d)->currentText(), QStringLiteral("14:30"));
    // Setting the index by code does not emit activated(), so it is emitted by hand; the dialog
    // then reacts as it would to a person.
    const auto choose = [](QComboBox* list, const char* time) {
        const int index = list->findText(QLatin1String(time));
        ASSERT_GE(index, 0) << time;
        list->setCurrentIndex(index);
        emit list->activated(index);  // as a person's choice in the list
    };
    // The rows build on one another in a single dialog. The start at 16:00 passes the end at 14:30
    // and moves it to 16:30; 23:30 moves it to 00:00 on the 12th; the start on the 13th moves it
    // to 00:00 on the 14th. Their order therefore matters.
    const struct {
        const char* what;
        const char* startDate;  // typed, or null to keep
        const char* start;      // chosen, or null to keep
        const char* endDate;
        const char* end;
    } rows[] = {
        {"a later start time", nullptr, "16:00", "2016-05-11", "16:30"},
        {"an end chosen later stays", nullptr, nullptr, "2016-05-11", "16:30"},
        {"a start just before midnight", nullptr, "23:30", "2016-05-12", "00:00"},
        {"a start typed a day later", "2016-05-13", nullptr, "2016-05-14", "00:00"},
        {"an earlier start keeps the end", nullptr, "09:00", "2016-05-14", "00:00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.startDate) {
            // The field already holds its ten characters, so the old date must be selected for the
            // typed one to replace it.
            startDate(d)->selectAll();
            QTest::keyClicks(startDate(d), QLatin1String(row.startDate));
        }
        if (row.start) choose(startTime(d), row.start);
        // A row with neither a start date nor a start time stands for the person choosing the end.
        if (!row.startDate && !row.start) choose(endTime(d), "16:30");
        EXPECT_EQ(endDate(d)->text(), QLatin1String(row.endDate));
        EXPECT_EQ(endTime(d)->currentText(), QLatin1String(row.end));
    }
    // What the user then sets is sent as set: the end before the start is refused with the
    // dialog's message, and nothing goes out.
    subject(d)->setText(QStringLiteral("Plan"));
    // With the start at 09:00 on the 13th, the end is put at 08:00 of the same day. The start is
    // still later than the clock, so the check of the order of the two is the one that refuses.
    setTime(endTime(d), "08:00");
    endDate(d)->setText(QStringLiteral("2016-05-13"));
    EXPECT_EQ(schedule(d), QStringList{QStringLiteral("结束时间必须大于开始时间")});
    EXPECT_TRUE(sent_.empty());
}

TEST_F(OrderMeeting, TheMainWindowsSecondScheduleClickOnlyBringsTheShownDialogForward) {
    Zone zone("UTC");
    setNow(QDate(2016, 5, 11), QTime(13, 40));
    MainUi window;
    window.init();
    window.show();
    auto* button = child<QToolButton>(window, "MainUi_ordermeetingBtn");
    // The main window creates the dialog itself, so the test finds it among the visible top-level
    // widgets.
    const auto shownDialog = []() -> OrderMeetingUI* {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<OrderMeetingUI*>(w);
            if (dialog && dialog->isVisible()) return dialog;
        }
        return nullptr;
    };
    EXPECT_EQ(shownDialog(), nullptr);
    button->click();
    OrderMeetingUI* d = shownDialog();
    ASSERT_NE(d, nullptr);
    subject(*d)->setText(QStringLiteral("Weekly"));
    QTest::keyClicks(invitees(*d), QStringLiteral("a@x.org;"));

    // The clock moves on so that a repeated init() would show: it would propose 18:30, while the
    // untouched dialog keeps 14:00.
    setNow(QDate(2016, 5, 11), QTime(18, 10));
    button->click();
    EXPECT_EQ(shownDialog(), d);
    EXPECT_EQ(subject(*d)->text(), QStringLiteral("Weekly"));
    EXPECT_EQ(startTime(*d)->currentText(), QStringLiteral("14:00"));

    // Cancelled, it opens again from the clock, with the invitee entry emptied.
    child<QPushButton>(*d, "OrderMeetingUI_cancelBtn")->click();
    EXPECT_EQ(shownDialog(), nullptr);
    button->click();
    // The cancelled dialog is used again rather than replaced, which also keeps d valid for the
    // lines below.
    ASSERT_EQ(shownDialog(), d);
    EXPECT_EQ(subject(*d)->text(), QString());
    EXPECT_EQ(startTime(*d)->currentText(), QStringLiteral("18:30"));
    EXPECT_EQ(child<KVMeetingee>(*d, "meetingee")->text(), QString());
    d->close();
}

// The dialog with its calendar open, grabbed to build/screenshots/ui/main/.
TEST_F(OrderMeeting, Screenshot) {
    // The application's style sheet draws the windows, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    Zone zone("UTC");
    setNow(QDate(2016, 5, 11), QTime(13, 40));
    OrderMeetingUI& d = open();
    QTest::keyClicks(invitees(d), QStringLiteral("anna@example.org;ben@example.org;"));
    subject(d)->setText(QStringLiteral("Quarterly review"));
    message(d)->setPlainText(QStringLiteral("Numbers of the quarter and the plan for the next one."));
    child<QToolButton>(d, "OrderMeetingUI_beginDateBtn")->click();
    QCalendarWidget* calendar = shownCalendar();
    ASSERT_NE(calendar, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(child<KvTitleBar>(d, "titleWidget")->title()->text(), QStringLiteral("预约会议"));
    EXPECT_EQ(subject(d)->placeholderText(), QStringLiteral("请输入会议主题"));
    // Held in a named variable so that English stays in force to the end of the test, pictures
    // included.
    const kvtest::English english;  // the dialog follows the change of language
    ASSERT_TRUE(english.loaded());
    EXPECT_NE(child<KvTitleBar>(d, "titleWidget")->title()->text(), QStringLiteral("预约会议"));
    // Each day's name fits its column of the calendar, whatever the language.
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    // Row 0 of this model holds the names of the days, above the dates. Each must be no wider than
    // its column, or it would be cut off.
    for (int column = 0; column < 7; ++column) {
        const QString name = days->model()->index(0, column).data().toString();
        EXPECT_LE(days->fontMetrics().horizontalAdvance(name), days->columnWidth(column))
            << name.toStdString();
    }

    // The two windows as they lie on the screen.
    const QRect dialogArea(d.mapToGlobal(QPoint(0, 0)), d.size());
    const QRect calendarArea(calendar->mapToGlobal(QPoint(0, 0)), calendar->size());
    // The smallest rectangle around both windows, since the calendar may reach beyond the dialog's
    // edge.
    const QRect all = dialogArea.united(calendarArea);
    QPixmap shot(all.size());
    shot.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&shot);
        // Taking away the common corner turns screen positions into picture positions: with the
        // dialog at (100, 50) and the calendar at (300, 80), the calendar is drawn at (200, 30).
        // It is drawn second so that it covers the dialog, as on screen.
        painter.drawPixmap(dialogArea.topLeft() - all.topLeft(), d.grab());
        painter.drawPixmap(calendarArea.topLeft() - all.topLeft(), calendar->grab());
    }
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/schedule_calendar.png")));
    // An empty text means that no faults were found; each window is checked on its own.
    EXPECT_EQ(kvtest::screenshotFaults(&d, "schedule_calendar"), "");
    EXPECT_EQ(kvtest::screenshotFaults(calendar, "schedule_calendar"), "");
    d.close();
}

}  // namespace
