// The panels' view of a meeting manager: its container and windows, and its room notices
// passed on as the room's signals. The program makes one for the manager its window table
// makes; tests make one for theirs. Main thread only.
#pragma once

#include <QList>
#include <QPointer>

#include "ui/meeting/PanelRoom.h"

class CMeetingManager;

class MeetingPanelRoom : public PanelRoom {
    Q_OBJECT

public:
    explicit MeetingPanelRoom(CMeetingManager* manager = nullptr, QObject* parent = nullptr);
    ~MeetingPanelRoom() override;

    // The manager whose meeting the panels show from now on; null for none.
    void setManager(CMeetingManager* manager);
    CMeetingManager* manager() const;

    IConfDataContainer* container() const override;
    QWidget* meetingWindow() const override;
    WindowState meetingWindowState() const override;
    void saveVideoLayout() override;
    bool stopSharing() override;
    bool participantsShown() const override;
    QMetaObject::Connection onMarkToolReset(QObject* context, std::function<void()> action) override;

private:
    QPointer<CMeetingManager> manager_;
    QList<QMetaObject::Connection> links_;
};
