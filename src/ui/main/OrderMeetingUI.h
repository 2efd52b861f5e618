// The schedule-meeting dialog: the invitees' addresses, a subject, a start and an end (a date
// and a half hour each) and a description. Its schedule button checks the entries, turns the
// local times into UTC and asks the meeting flow through the signal hub, under a busy overlay
// until the answer comes; a scheduled meeting closes it. The main window creates one without
// parent and reuses it: init() before each showing, uninit() after each closing. Not modal.
// Main thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <memory>

#include "uikit/ITranslator.h"

class Ui_OrderMeetingUI;
class OrderMeetingUIPrivate;

class OrderMeetingUI : public QDialog, public ITranslator {
    Q_OBJECT

public:
    explicit OrderMeetingUI(QWidget* parent = nullptr);
    ~OrderMeetingUI() override;

    // The default dates and times, empty subject and description, the invitee suggestions
    // reloaded; the typed invitees stay.
    void init();
    // Remembers the entered invitees for the next time and empties the entry.
    void uninit();
    void retranslate() override;

signals:
    void sig_close();

public slots:
    // Opens the calendar under the date button that was clicked.
    void selectDate();
    void slot_calendarClick(QDate date);
    void slot_calendarActive(QDate date);
    void slot_meetingScheduleResponse(bool scheduled, bool mailSent, QString message);
    void slot_languageChange();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class OrderMeetingUIPrivate;
    Ui_OrderMeetingUI* ui;
    std::shared_ptr<OrderMeetingUIPrivate> d;
};
