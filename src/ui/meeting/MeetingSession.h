// What the meeting's windows and pop-ups ask of the meeting manager: the running meeting's
// container and main action, the close flags, the share-mode switch and the video windows,
// and the in-meeting signals they connect to (MeetingNotices). The windows take this at
// construction instead of the manager's own header, which includes theirs. Main thread only.
#pragma once

#include <QVector>

#include "app/hub/HubRecords.h"
#include "app/windows/MeetingWindows.h"
#include "core/records/PeerDataRecords.h"
#include "core/records/RoomRecords.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingNotices.h"
#include "ui/meeting/MeetingTypes.h"

class CMultiVideoUI;
class IConfDataContainer;
class IConfMainAction;
class QWidget;

class MeetingSession : public MeetingNotices {
    Q_OBJECT

public:
    ~MeetingSession() override = default;

    virtual IConfDataContainer* container() const = 0;
    virtual IConfMainAction* getMainAction() = 0;
    // What the meeting's windows are handed (hooks, time constants, seams).
    virtual MeetingContext& context() = 0;
    // Null when no meeting window exists.
    virtual IMeetingUI* getMeetingUi() = 0;
    // Null outside a meeting.
    virtual IFloatingWindow* getShareUi() = 0;
    virtual IT5StartMeetingUI* getT5StartMeetingUI() = 0;
    // 0 normal layout, 1 whiteboard share, 2 screen share.
    virtual int currentMeetingType() = 0;
    virtual void switchToShareMode(bool bSwitch, bool bWBstate) = 0;

    virtual bool isCreateMeeting() const = 0;
    virtual bool isNeedClose() const = 0;
    virtual bool isHostCloseMeeting() const = 0;
    virtual void setCloseFlag(bool closing) = 0;
    virtual void changeCloseFlag() = 0;

    // The local participant's camera `channelId` leaves or joins the video area.
    virtual void RemoveLocalVideo(unsigned char channelId) = 0;
    virtual void AddLocalVideo(unsigned char channelId) = 0;
    // The extra-screen video windows, indexed by screen number.
    virtual QVector<CMultiVideoUI*>* getAllExtraVideoUi() = 0;
    // The whiteboard's container view, handed over by the meeting window that made it.
    virtual void setMultiWB(QWidget* view) = 0;
    // The room window state the floating share window last sent.
    virtual RoomWndState floatingRoomWndState() const = 0;

signals:
    // The meeting went back to this computer from a meeting-room device.
    void sig_t5Exit();
};
