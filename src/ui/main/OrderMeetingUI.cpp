/*
 * Runs the form on which a meeting is scheduled, from proposing the times to handing a checked
 * request to the signal hub. The dialog's constructor builds the widgets and wires them to the
 * private part, which holds the date arithmetic, the checks and the calendar popup. A start
 * changed by typing, by the list or by the calendar passes through followStart, which keeps the
 * end after it. schedule() starts the overlay, has checkScheduleParams fill a request in UTC and
 * emits it; slot_meetingScheduleResponse later stops the overlay and closes the dialog on success.
 * Dates picked in the calendar arrive between init() and uninit().
 */
#include "ui/main/OrderMeetingUI.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>

#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "platform/Clock.h"
#include "platform/qt/WindowFlags.h"
#include "ui/main/OrderMeetingUIPrivate.h"
#include "ui/main/UiMainShell.h"
#include "ui_OrderMeetingUI.h"
#include "uikit/EMailInputTextEdit.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVMeetingee.h"
#include "uikit/KVToast.h"
#include "uikit/KvTitleBar.h"
#include "uikit/OwnedStyle.h"

namespace {

constexpr int kToastMs = 1500;
// The subject's limit in UTF-8 bytes, and the description's in UTF-16 units.
constexpr int kSubjectBytes = 120;
constexpr int kContentUnits = 500;
constexpr int kHalfHours = 48;
constexpr qint64 kHalfHourSecs = 30 * 60;
// Days up to 31 match in every month, so 2025-02-31 passes here; getUTCDateTime finds no such date
// and the form is refused then.
const char kDatePattern[] = "^([1-9][0-9][0-9][0-9]-((0[1-9])|(1[0-2]))-((0[1-9])|([1-2][0-9])|(3[0-1])))$";

}  // namespace

// --- OrderMeetingUIPrivate -------------------------------------------------------------------

OrderMeetingUIPrivate::~OrderMeetingUIPrivate() {
    // The calendar is made without a parent, so no Qt object tree frees it.
    delete calendar;
}

QDateTime OrderMeetingUIPrivate::now() {
    // The clock counts microseconds and Qt milliseconds, hence the division.
    return QDateTime::fromMSecsSinceEpoch(platform::clock().wallUs() / 1000, Qt::LocalTime);
}

void OrderMeetingUIPrivate::toast(const QString& text) {
    KVToast::instance()->showInWidget(q, text, kToastMs);
}

void OrderMeetingUIPrivate::setCalendarLocale(const QLocale& locale) {
    calendar->setLocale(locale);
    // The popup's seven columns hold one ideograph of a Chinese day name, not three English
    // letters: those were elided to "S…" and "…". English days take one letter.
    calendar->setHorizontalHeaderFormat(locale.language() == QLocale::Chinese
                                            ? QCalendarWidget::ShortDayNames
                                            : QCalendarWidget::SingleLetterDayNames);
}

void OrderMeetingUIPrivate::initUI() {
    overlay = new KVLoadingWidget(q, true, true);

    calendar = new QCalendarWidget;
    calendar->setWindowFlags(platform::windowFlags(
        Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint));
    calendar->setFixedSize(247, 225);
    setCalendarLocale(KVLanguager::instance()->curLocale());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // This is Qt's own name for the inner table; if it is not found, the calendar merely keeps its
    // default grid setting.
    if (auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
        days->setShowGrid(true);
    calendar->hide();

    // Every half hour of the day, entry i at i x 30 minutes.
    for (QComboBox* list : {q->ui->starttime, q->ui->endtime}) {
        // The list must hold just these 48 entries, because initDate and followStart compute an
        // index from a time: entry 31 is 15:30.
        list->clear();
        for (int i = 0; i < kHalfHours; ++i)
            list->addItem(QStringLiteral("%1:%2")
                              .arg(i / 2, 2, 10, QLatin1Char('0'))
                              .arg((i % 2) * 30, 2, 10, QLatin1Char('0')));
    }
    // Selects entries by index, so it must follow the filling of both lists.
    initDate();
}

void OrderMeetingUIPrivate::connectSignals() {
    // A second init() without an uninit() between would otherwise connect twice; the unique
    // connection prevents that.
    QObject::connect(calendar, &QCalendarWidget::clicked, q, &OrderMeetingUI::slot_calendarClick,
                     Qt::UniqueConnection);
    QObject::connect(calendar, &QCalendarWidget::activated, q, &OrderMeetingUI::slot_calendarActive,
                     Qt::UniqueConnection);
}

void OrderMeetingUIPrivate::disconnectSignals() {
    QObject::disconnect(calendar, &QCalendarWidget::clicked, q, &OrderMeetingUI::slot_calendarClick);
    QObject::disconnect(calendar, &QCalendarWidget::activated, q, &OrderMeetingUI::slot_calendarActive);
}

void OrderMeetingUIPrivate::initDate() {
    const QDateTime current = now();
    const QString today = current.date().toString(dateFormat);
    q->ui->startdate->setText(today);
    q->ui->endate->setText(today);
    // The current half hour; the start is the next one, the end the one after.
    const QTime time = current.time();
    // At 14:40 k is 2 x 14 + 1 = 29, so the start becomes entry 30 (15:00) and the end entry 31
    // (15:30).
    const int k = 2 * time.hour() + (time.minute() >= 30 ? 1 : 0);
    // The remainder wraps at midnight: at 23:10 k is 46, which gives entry 47 (23:30) for the
    // start and entry 0 (00:00) for the end.
    q->ui->starttime->setCurrentIndex((k + 1) % kHalfHours);
    q->ui->endtime->setCurrentIndex((k + 2) % kHalfHours);
    // Must come after both dates were set to today: it writes tomorrow where needed and otherwise
    // leaves the field alone.
    refreshTimer();
}

void OrderMeetingUIPrivate::refreshTimer() {
    const QDateTime current = now();
    const QString tomorrow = current.date().addDays(1).toString(dateFormat);
    // From 23:30 on the start is 00:00, from 23:00 on the end is 00:00 or 00:30: both of the
    // next day, from the first millisecond of that half hour.
    if (current.time() >= QTime(23, 30)) q->ui->startdate->setText(tomorrow);
    if (current.time() >= QTime(23, 0)) q->ui->endate->setText(tomorrow);
}

void OrderMeetingUIPrivate::refreshDate(const QDate& date) {
    if (calendarTarget == StartDate) {
        q->ui->startdate->setText(date.toString(dateFormat));
        // setText does not emit textEdited, so the connection for typed dates stays silent and the
        // end has to be adjusted from here.
        followStart();
    } else if (calendarTarget == EndDate) {
        q->ui->endate->setText(date.toString(dateFormat));
    }
}

// Compares both fields as local times. With the start moved to 15:00 and the end at 14:30 of the
// same day, the end becomes 15:30, entry 2 x 15 + 30 / 30 = 31. A start of 23:30 with an earlier
// end carries the end to 00:00 of the next day, entry 0.
void OrderMeetingUIPrivate::followStart() {
    Ui_OrderMeetingUI* ui = q->ui;
    const QDateTime start =
        QDateTime::fromString(ui->startdate->text() + QLatin1Char(' ') + ui->starttime->currentText(),
                              dateFormat + QLatin1Char(' ') + timeFormat);
    // Runs on each typed character, and a half-typed date does not parse; the end waits until the
    // start is complete.
    if (!start.isValid()) return;
    const QDateTime end =
        QDateTime::fromString(ui->endate->text() + QLatin1Char(' ') + ui->endtime->currentText(),
                              dateFormat + QLatin1Char(' ') + timeFormat);
    // An end that does not parse falls through and is replaced, like one that is too early.
    if (end.isValid() && start < end) return;
    const QDateTime moved = start.addSecs(kHalfHourSecs);
    ui->endate->setText(moved.date().toString(dateFormat));
    ui->endtime->setCurrentIndex(2 * moved.time().hour() + moved.time().minute() / 30);
}

QDateTime OrderMeetingUIPrivate::getUTCDateTime(const QString& date, const QString& time) const {
    QDateTime local =
        QDateTime::fromString(date + QLatin1Char('-') + time, dateFormat + QLatin1Char('-') + timeFormat);
    if (!local.isValid()) return QDateTime();
    local.setTimeSpec(Qt::LocalTime);
    return local.toUTC();
}

bool OrderMeetingUIPrivate::checkScheduleParams(ScheduleRequest* request) {
    Ui_OrderMeetingUI* ui = q->ui;
    // The plain addresses: the invitation goes to them, not to their display forms.
    const QString invitees = ui->meetingee->getSimpleEmails().join(QLatin1Char(','));
    const QString subject = ui->subject->text().trimmed();
    if (subject.isEmpty()) {
        toast(OrderMeetingUI::tr("请输入会议主题"));
        return false;
    }
    // Counted after trimming: 40 Chinese characters of 3 bytes each fill the 120 bytes exactly,
    // and a 41st is refused.
    if (subject.toUtf8().size() > kSubjectBytes) {
        toast(OrderMeetingUI::tr("会议主题名称过长"));
        return false;
    }
    const QString content = ui->message->toPlainText();
    if (content.size() > kContentUnits) {
        toast(OrderMeetingUI::tr("会议内容只允许输入500个字符"));
        return false;
    }
    // The field's validator still lets a half-typed date stand in the field. A full date has
    // exactly 10 characters, so the length is enough here; a complete date that does not exist is
    // caught by isValid() below.
    if (ui->startdate->text().size() != 10) {
        toast(OrderMeetingUI::tr("请输入正确的开始时间"));
        return false;
    }
    if (ui->endate->text().size() != 10) {
        toast(OrderMeetingUI::tr("请输入正确的结束时间"));
        return false;
    }
    const QDateTime start = getUTCDateTime(ui->startdate->text(), ui->starttime->currentText());
    const QDateTime end = getUTCDateTime(ui->endate->text(), ui->endtime->currentText());
    // Both sides are seconds since the epoch, so comparing a UTC time with a local one is correct.
    // A start within the current second still passes.
    if (!start.isValid() || start.toSecsSinceEpoch() < now().toSecsSinceEpoch()) {
        toast(OrderMeetingUI::tr("开始时间必须大于当前时间"));
        return false;
    }
    if (!end.isValid() || !(start < end)) {
        toast(OrderMeetingUI::tr("结束时间必须大于开始时间"));
        return false;
    }
    // Written after the last check, so a false answer leaves the request untouched.
    request->subject = subject;
    // The date is taken from the UTC moment too, since the shift can cross midnight: 2025-05-02
    // 07:30 at UTC+8 goes out as 2025-05-01 23:30.
    request->startTime = start.toString(dateFormat) + QLatin1Char(' ') + start.toString(timeFormat);
    request->endTime = end.toString(dateFormat) + QLatin1Char(' ') + end.toString(timeFormat);
    request->invitees = invitees;
    request->content = content;
    return true;
}

void OrderMeetingUIPrivate::schedule() {
    KVMeetingee* invitees = q->ui->meetingee;
    // Blank invitees skip the address check, so a meeting can be scheduled without any.
    if (!invitees->text().trimmed().isEmpty()) {
        invitees->fillSemicolon();
        if (!invitees->isContentValid()) {
            toast(OrderMeetingUI::tr("无效邮箱，请检查您的邮箱。"));
            return;
        }
    }
    overlay->start();
    ScheduleRequest request;
    if (!checkScheduleParams(&request)) {
        // No request goes out on this path, so no answer would come to stop the overlay.
        overlay->stop();
        return;
    }
    // The overlay spins until the flow answers.
    emit KVSignaler::instance()->sig_meeting_scheduleRequest(request);
}

// --- OrderMeetingUI --------------------------------------------------------------------------

OrderMeetingUI::OrderMeetingUI(QWidget* parent)
    : QDialog(parent), ui(new Ui_OrderMeetingUI), d(std::make_shared<OrderMeetingUIPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::X11BypassWindowManagerHint));
    ui->setupUi(this);
    setStyleSheet(uimain::mainStyleSheet());

    ui->titleWidget->dontMoveButtons();
    ui->titleWidget->setFlags(0x1 | 0x2 | 0x10);
    ui->titleWidget->clearAllFunc();
    ui->titleWidget->resetClosefunc([this] { return close(); });
    ui->titleWidget->setTitle(tr("预约会议"));
    retranslate();

    ui->meetingee->setHandSave(true);
    const QRegularExpression datePattern{QString::fromLatin1(kDatePattern)};
    for (QLineEdit* date : {ui->startdate, ui->endate}) {
        date->setMaxLength(10);
        // The validator's parent is the field, which frees it.
        date->setValidator(new QRegularExpressionValidator(datePattern, date));
    }
    ui->message->setTabChangesFocus(true);
    // Needs the widgets made by setupUi, because it fills the lists and dates through q->ui.
    d->initUI();

    connect(ui->OrderMeetingUI_beginDateBtn, &QToolButton::clicked, this, &OrderMeetingUI::selectDate);
    connect(ui->OrderMeetingUI_endDateBtn, &QToolButton::clicked, this, &OrderMeetingUI::selectDate);
    connect(ui->OrderMeetingUI_cancelBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->orderBtn, &QPushButton::clicked, this, [this] { d->schedule(); });
    // setText emits textChanged again and so re-enters this handler; the comparison ends that once
    // the text comes back unchanged.
    connect(ui->subject, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString limited = GuiCommon::limitString(text, kSubjectBytes);
        if (limited != text) ui->subject->setText(limited);
    });
    for (QComboBox* list : {ui->starttime, ui->endtime}) {
        connect(list, QOverload<int>::of(&QComboBox::activated), this, [list] { list->clearFocus(); });
        kvuicommon::setOwnedStyle(list, QStringLiteral("Windows"));
    }
    // The user's moves of the start only (typed, chosen, picked in the calendar): the
    // proposed times set at opening are apart already.
    connect(ui->starttime, QOverload<int>::of(&QComboBox::activated), this, [this] { d->followStart(); });
    connect(ui->startdate, &QLineEdit::textEdited, this, [this] { d->followStart(); });
    // The strings spell out what Qt's SIGNAL and SLOT macros produce, 2 before a signal and 1
    // before a slot. The compiler does not check them, so a changed slot name or parameter list
    // must be changed here as well.
    d->guard.append(KVSignaler::instance(), "2sig_meeting_scheduleResponse(bool,bool,QString)", this,
                    "1slot_meetingScheduleResponse(bool,bool,QString)");
    d->guard.append(KVLanguager::instance(), "2languageChanged()", this, "1slot_languageChange()");
}

OrderMeetingUI::~OrderMeetingUI() {
    // The private part goes first, while the form it reaches through q->ui still exists.
    d.reset();
    delete ui;
}

void OrderMeetingUI::init() {
    d->connectSignals();
    d->initDate();
    ui->subject->clear();
    ui->message->clear();
    ui->meetingee->refreshData();
}

void OrderMeetingUI::uninit() {
    ui->meetingee->getEMailInputTextEdit()->clearText();
    ui->meetingee->handSave();
    ui->meetingee->getEMailInputTextEdit()->clearContainer();
    // Undoes the connections of init(); until the next one, a picked date changes no field.
    d->disconnectSignals();
}

void OrderMeetingUI::retranslate() {
    // Sets the form's own texts, so the texts set by hand must follow it.
    ui->retranslateUi(this);
    ui->titleWidget->setTitle(tr("预约会议"));
    ui->subject->setPlaceholderText(tr("请输入会议主题"));
    ui->message->setPlaceholderTextEx(tr("请输入会议信息..."));
}

void OrderMeetingUI::selectDate() {
    // sender() is null when this is called directly instead of by a signal; nothing opens then.
    auto* button = qobject_cast<QToolButton*>(sender());
    if (!button) return;
    QString text;
    if (button == ui->OrderMeetingUI_beginDateBtn) {
        // The calendar's signals carry a date but not the field it is for, so refreshDate reads
        // the target kept here.
        d->calendarTarget = OrderMeetingUIPrivate::StartDate;
        text = ui->startdate->text();
    } else if (button == ui->OrderMeetingUI_endDateBtn) {
        d->calendarTarget = OrderMeetingUIPrivate::EndDate;
        text = ui->endate->text();
    } else {
        d->calendarTarget = OrderMeetingUIPrivate::NoTarget;
    }
    const QDate date = QDate::fromString(text, d->dateFormat);
    // With an empty or half-typed field the calendar keeps its former selection.
    if (date.isValid()) d->calendar->setSelectedDate(date);
    // Its top at the button's bottom, its middle at the button's right edge.
    d->calendar->move(button->mapToGlobal(QPoint(0, 0)) +
                      QPoint(button->width() - d->calendar->width() / 2, button->height()));
    d->calendar->show();
}

void OrderMeetingUI::slot_calendarClick(QDate date) {
    d->refreshDate(date);
}

// Activation, by a double click or the Return key, ends the choice; a single click writes the date
// and leaves the calendar open.
void OrderMeetingUI::slot_calendarActive(QDate date) {
    d->refreshDate(date);
    d->calendar->hide();
}

// The visibility test keeps a late answer from closing again, and emitting sig_close again, after
// the user has already closed the dialog.
void OrderMeetingUI::slot_meetingScheduleResponse(bool scheduled, bool, QString) {
    d->overlay->stop();
    // A failure leaves every entry as it was; the flow shows its text.
    if (scheduled && isVisible()) close();
}

// Handles the calendar's locale alone; the dialog's texts follow in changeEvent when Qt delivers
// LanguageChange.
void OrderMeetingUI::slot_languageChange() {
    d->setCalendarLocale(KVLanguager::instance()->curLocale());
}

void OrderMeetingUI::mousePressEvent(QMouseEvent* event) {
    if (d->calendar->isVisible()) d->calendar->hide();
    QDialog::mousePressEvent(event);
}

void OrderMeetingUI::closeEvent(QCloseEvent* event) {
    // The calendar is a window of its own: it goes with the dialog.
    d->calendar->hide();
    // Emitted before QDialog's own handling, so directly connected listeners run before that hides
    // the dialog.
    emit sig_close();
    QDialog::closeEvent(event);
}

void OrderMeetingUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
