// The in-meeting signals the meeting's windows and panels connect to, with the conference
// core's type names: the notify bridge emits them, the meeting manager carries them on as its
// own. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include "app/hub/HubRecords.h"
#include "core/records/PeerDataRecords.h"
#include "core/records/RoomRecords.h"
#include "ui/meeting/MeetingTypes.h"

class MeetingNotices : public QObject {
    Q_OBJECT

signals:
    void userEnter(RoomUserInfo& userInfo);
    void userOnline(RoomUserInfo& userInfo);
    void userLeave(DWORD dwUserID);
    void userAudioState(DWORD dwStateUserID, BYTE bAudioState);
    void userDataState(DWORD dwStateUserID, BYTE bDataState);
    void userVideoState(DWORD dwStateUserID, BYTE bState, BYTE bID);
    void chatMsg(int srcUserID, int dstUserID, QColor color, QString text, QFont font);
    void userKicked(DWORD dwKickUserID);
    void userVNCState(DWORD dwStateUserID, BYTE bVNCState);
    void wndState(RoomWndState& state, VideoItemPosList lsVideoPos, BOOL bValidFullMode);
    void hostNotifySignal(DWORD dwStateUserID);
    void userWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState);
    void vncHostNotify(unsigned int code);
};
