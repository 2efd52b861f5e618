// The Meetings page of the main window: one MeetingCell per meeting of the signed-in user, in
// the order the service's paged list delivers them. A list answer from page 1 replaces the
// rows, a later page appends; scrolling to the end asks for the next page, one request at a
// time; the main window's search box filters the rows; the first list after each sign-in
// offers to re-enter a meeting still in progress. The page asks and reads through the hub,
// the meeting service and the core's data container, never the web service. Main thread only.
#pragma once

#include <list>
#include <memory>

#include "app/hub/HubRecords.h"
#include "core/records/RoomRecords.h"
#include "uikit/FilterListWidget.h"

class MeetingImpl;
class MeetingListWidgetPrivate;

class MeetingListWidget : public FilterListWidget {
    Q_OBJECT

public:
    explicit MeetingListWidget(QWidget* parent = nullptr);
    ~MeetingListWidget() override;

    // Does nothing; called by the main window at start-up.
    void init();
    // Removes every row and shows the empty-list tip.
    void clearData();
    // The meeting service that loads further pages (borrowed).
    void setMeetingImpl(MeetingImpl* meetingImpl);

    QString emptyTips() const override;
    QString noExistTips() const override;
    // Asks for the next page unless a filter is active, a refresh is pending or a next page is
    // already on its way.
    void onScrollToLastItem() override;

public slots:
    void slot_meetingStartResponse(MeetingResponse response);
    void slot_meetingListRefreshRequest();
    void slot_meetingListRefreshResponse(MeetingResponse response);
    void slot_filterTextChange(const QString& text);

private:
    friend class MeetingListWidgetPrivate;
    std::shared_ptr<MeetingListWidgetPrivate> d;
};
