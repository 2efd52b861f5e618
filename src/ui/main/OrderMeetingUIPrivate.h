// The private part of OrderMeetingUI. Main thread only.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include "app/hub/HubRecords.h"
#include "app/hub/KVSignalerGuard.h"

class KVLoadingWidget;
class OrderMeetingUI;
class QCalendarWidget;

class OrderMeetingUIPrivate {
public:
    enum CalendarTarget { StartDate = 0, EndDate = 1, NoTarget = 2 };

    explicit OrderMeetingUIPrivate(OrderMeetingUI* q) : q(q) {}
    ~OrderMeetingUIPrivate();

    // The busy overlay, the calendar and the time lists; the dates and times of now.
    void initUI();
    // The calendar's locale and the day names that fit its columns in it.
    void setCalendarLocale(const QLocale& locale);
    void connectSignals();
    void disconnectSignals();
    // Today's date in both date fields, and the next half hours in the time lists.
    void initDate();
    // Late in the evening the proposed times lie in tomorrow.
    void refreshTimer();
    // Writes `date` into the field the calendar was opened for.
    void refreshDate(const QDate& date);
    // After the start moved: an end no longer after it moves to the start plus the half hour
    // the proposed times lie apart; a later end the user chose stays.
    void followStart();
    // The UTC moment of a local date ("yyyy-MM-dd") and time of day ("hh:mm"); invalid for a
    // date that does not exist.
    QDateTime getUTCDateTime(const QString& date, const QString& time) const;
    // Checks the form in order, the first failure shown as a toast; fills `request` and
    // answers true when it may go out.
    bool checkScheduleParams(ScheduleRequest* request);
    // The schedule button.
    void schedule();
    // Now in local time, from the platform's wall clock.
    static QDateTime now();
    void toast(const QString& text);

    OrderMeetingUI* q;
    KVLoadingWidget* overlay = nullptr;
    int calendarTarget = NoTarget;
    QCalendarWidget* calendar = nullptr;
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    const QString timeFormat = QStringLiteral("hh:mm");
    KVSignalerGuard guard;
};
