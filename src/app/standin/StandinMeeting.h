// The least of the meeting window's classes that the meeting flow needs, until the meeting
// window library lands: a meeting manager that passes on only the session and close-room
// notices of the running meeting, a meeting window that shows a loading screen, the floating
// share window, the device-choice dialog and the device camera's zoom state. Each records the
// calls it receives (Journal). Main thread only.
#pragma once

#include <QWidget>
#include <QVector>

#include "app/windows/MeetingWindows.h"
#include "app/windows/SettingsWindows.h"
#include "core/IConfMainNotify.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"

// Joins the application's meeting interfaces to plain Qt widgets. CMeetingManager sits in the
// middle: it is the object the meeting flow drives and, through notify(), also the receiver of
// conference notices, and it has pointers to the meeting window, the share window and the device
// dialog. Five notices (user video state, close room and the three about sessions) have bodies of
// their own; the others end in an empty function. The device dialog reports the user's choice by
// signals, and the widget classes give out their QWidget through widget().
class QLabel;
class QListWidget;
class QPushButton;

namespace standin {

// QWidget comes first among the bases because Qt's moc needs the QObject side there; the other
// Q_OBJECT classes below keep the same order.
class FloatingWindow : public QWidget, public IFloatingWindow {
    Q_OBJECT

public:
    FloatingWindow();
    // Gives a holder of the interface pointer this same object as a widget, so the result is valid
    // exactly as long as the window itself.
    QWidget* widget() override { return this; }
    void stopBtnClicked() override;
};

// The window "MeetingUI": a loading text with a cancel button, then the meeting's number.
class MeetingUI : public QWidget, public IMeetingUI {
    Q_OBJECT

public:
    MeetingUI();
    ~MeetingUI() override;
    QWidget* widget() override { return this; }
    void setLoadType(LoadType type) override;
    void fakeShow() override;
    void loadingForbidClick() override;
    void stopLoading() override;
    void onClickOnDock() override;
    // birdgeMsgToUiThread calls this on the main thread when IMeetingUI::share() gives a window.
    // The bridge hands a node back to its producer only when there is no window, so a node that
    // arrives here is this method's to pass on or give back.
    void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) override;

    bool loading() const { return loading_; }
    QString text() const;

protected:
    // The meeting is left (the real window asks first); queued, so that a quit that closes
    // the window has marked itself before the meeting flow looks.
    void closeEvent(QCloseEvent* event) override;

private slots:
    // Cancels the start or join: sig_meeting_cancelStart, then a failed response without text.
    void onCancel();

private:
    LoadType loadType_ = Unknown;
    bool loading_ = false;
    // Neither pointer has a default value, unlike the two fields above, so the constructor must
    // set both before anything reads them.
    QLabel* text_;
    QPushButton* cancel_;
};

class CMeetingManager : public QObject, public IMeetingManager, public IConfMainNotify {
    Q_OBJECT

public:
    CMeetingManager();
    ~CMeetingManager() override;

    // IMeetingManager.
    QObject* qobject() override { return this; }
    // This is the manager itself, so whoever keeps the pointer must let go of it before the
    // manager is destroyed.
    IConfMainNotify* notify() override { return this; }
    void setContainer(IConfDataContainer* container) override;
    void createMeetingUi() override;
    void releaseMeetingUi() override;
    void initMeeting() override;
    void releaseMeeting() override;
    IMeetingUI* getMeetingUi() override;
    IFloatingWindow* getShareUi() override;
    void SetAction(IConfMainAction* action) override;
    // Null as long as no action has been set, so callers check it before use.
    IConfMainAction* getMainAction() override { return action_; }
    void setIsCreateMeeting(bool creating) override;
    void setCloseFlag(bool closing) override;
    void appCallClose(bool called) override;
    bool isAppCallClose() override { return appCallClose_; }
    int currentMeetingType() override { return meetingType_; }
    void switchToShareMode(bool share, bool screen) override;
    // The class has no field for the tray, so what has to be done with the pointer is done within
    // the call.
    void setSystemTray(KVSystemTray* tray) override;
    void setT5StartMeetingUI(IT5StartMeetingUI* dialog) override;
    IT5StartMeetingUI* getT5StartMeetingUI() override { return t5StartMeetingUi_; }

    // These two readers are not overrides: they need a pointer to CMeetingManager, not to
    // IMeetingManager.
    bool closeFlag() const { return closeFlag_; }
    IConfDataContainer* container() const { return container_; }

    // IConfMainNotify: the reconnect signals and the close request; the rest shows nothing.
    void OnActionResult(int, uint32_t) override {}
    // The plain unsigned types match the uint32_t and uint8_t of the neighbouring notices on
    // Linux; `override` makes the build fail if they ever stop matching the interface.
    void OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) override;
    // Of the notices about closing a room this is the one that is not empty: OnWillCloseRoom and
    // OnMainRoomCloseRoom do nothing, so work tied to the end of a meeting belongs here.
    void OnCloseRoom(int reason) override;
    // Each of the three session notices carries the session's 16-bit number, so a reconnected or
    // closed session can be matched with the one that was reconnecting.
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    // The empty overrides from here on leave arguments passed by non-const reference as they were.
    // With `override` on each, a changed signature in IConfMainNotify stops the build instead of
    // leaving an unrelated function behind.
    void OnUserOnline(RoomUserInfo&) override {}
    void OnUserEnter(RoomUserInfo&) override {}
    void OnUserLeave(uint32_t) override {}
    void OnUserAVInfoState(uint32_t) override {}
    void OnUserAudioState(uint32_t, uint8_t, uint8_t) override {}
    void OnUserDataState(uint32_t, uint8_t) override {}
    void OnUserVNCState(uint32_t, uint8_t) override {}
    void OnUserMediaShare(uint32_t, uint8_t, uint8_t) override {}
    void OnUserAudioOutMute(uint32_t, uint8_t) override {}
    void OnUserPrivateTalkState(uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) override {}
    void OnProprcessUserPrivateTalkState(PRIVATETALKINFO) override {}
    void OnUserUpdateInfo(const RoomUserInfo&) override {}
    void OnUserWBMarkState(uint32_t, uint8_t) override {}
    void OnAllowAllWBMarkState(int) override {}
    void OnCloseShareMediaPage() override {}
    void OnSyncShareMediaPlayInfo(wchar_t*, wchar_t*, int) override {}
    void OnSetRoomMode(uint8_t) override {}
    void OnSetRoomLock(uint8_t) override {}
    void OnSetRoomRecord(uint8_t) override {}
    // The text and font pointers are not kept, so this receiver sets no demand on how long they
    // stay valid after the call.
    void OnChatMsg(uint32_t, uint32_t, uint32_t, const wchar_t*, tagLOGFONTW*, int) override {}
    void OnMeetingCharNotify(std::wstring, int, uint32_t) override {}
    void OnWndState(RoomWndState&, const std::list<RECORD_VIDEOITEMPOS>&, int8_t) override {}
    void OnVNCControlState(uint32_t, uint32_t, uint8_t) override {}
    void OnAudioParamRep(uint32_t, uint32_t, RemoteAudioParam&) override {}
    void OnVideoParamRep(uint32_t, uint32_t, RemoteVideoParam&) override {}
    void OnCameraParamRep(uint32_t, uint32_t, std::list<RemoteCameraParam>&) override {}
    void OnKnockUserNotify(uint32_t, const wchar_t*, int8_t) override {}
    // An offered file is neither accepted nor refused here; the notice simply ends.
    void OnSendFileNotify(uint32_t, _GUID&, std::wstring&, uint32_t, uint32_t, uint16_t, std::string&) override {}
    void OnTransDataFileStatus(uint32_t, uint32_t, _GUID&, uint8_t) override {}
    void OnAVMixParamRep(const AudioMixParam&, const VideoMixParam&) override {}
    void OnSysMsg(int, const wchar_t*) override {}
    // No acknowledgement goes out from here, so a roll call gets no answer through this manager.
    void OnStartQuickRollCall(uint32_t, const _GUID&, uint32_t) override {}
    void OnStopQuickRollCall(uint32_t, const _GUID&) override {}
    void OnAckQuickRollCall(uint32_t, uint32_t, const _GUID&) override {}
    void OnUserRight(uint32_t, uint8_t) override {}
    void OnReqChairRightRet(uint8_t, int) override {}
    void OnRoomEnableChat(int8_t) override {}
    void OnRoomEnableP2PChat(int8_t) override {}
    void OnRoomEnablePubChat(int8_t) override {}
    void OnRoomEnableSendFile(int8_t) override {}
    void OnUserEnableChat(uint32_t, int8_t) override {}
    void OnVideoPollPreNotify(uint32_t, uint32_t, uint8_t, uint32_t) override {}
    void OnOSDParamNoitfy(const VideoOSDParam&) override {}
    void OnSilentNotify() override {}
    void OnUserKicked(uint32_t) override {}
    void OnWillCloseRoom(int) override {}
    void OnStartVote(uint32_t, const CVoteInfo&) override {}
    void OnStopVote(uint32_t, uint32_t) override {}
    void OnCloseVote(uint32_t, uint32_t) override {}
    void OnBrdVoteResult(uint32_t, const CVoteInfo&) override {}
    void OnVoteResult(uint32_t, uint32_t, int8_t, const std::list<VoteItemResult>&) override {}
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}
    // The group-room notices change no field, so moving between rooms leaves the manager's state,
    // including currentMeetingType(), as it was.
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>&) override {}
    void OnUserGroupStateMsg(uint32_t, uint8_t) override {}
    void OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo&, uint8_t) override {}
    void OnUserEnterMainRoomRep(uint32_t) override {}
    void OnCloseGroupRoomMsg(std::list<uint32_t>&) override {}
    // The main-room notices mirror the plain ones above but are all empty, even where the plain
    // one has a body: OnUserVideoState and OnCloseRoom act, their main-room forms do not.
    void OnMainRoomUserOnline(RoomUserInfo&) override {}
    void OnMainRoomUserEnter(RoomUserInfo&) override {}
    void OnMainRoomUserLeave(uint32_t) override {}
    void OnMainRoomUserAVInfoState(uint32_t) override {}
    void OnMainRoomUserAudioState(uint32_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserDataState(uint32_t, uint8_t) override {}
    void OnMainRoomUserVideoState(uint32_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserAudioOutMute(uint32_t, uint8_t) override {}
    void OnMainRoomUserPrivateTalkState(uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserRight(uint32_t, uint8_t) override {}
    void OnMainRoomUserEnableChat(uint32_t, int8_t) override {}
    void OnMainRoomUserGroupStateMsg(uint32_t, uint8_t) override {}
    void OnMainRoomUserUpdateInfo(const RoomUserInfo&) override {}
    void OnMainRoomUserKicked(uint32_t) override {}
    void OnMainRoomCloseRoom(int) override {}
    void OnMainRoomChatMsg(uint32_t, uint32_t, uint32_t, const wchar_t*, tagLOGFONTW*, int) override {}
    void OnMainRoomSysMsg(int, const wchar_t*) override {}
    void OnModifyMeetingName(const char*) override {}

private slots:
    void onTrayClicked();

private:
    // Raw pointers that start null. Getters such as getMainAction() and container() return them
    // unchecked, so a pointer must be cleared or replaced when its object goes away.
    IConfDataContainer* container_ = nullptr;
    IConfMainAction* action_ = nullptr;
    // Kept by concrete type, so the manager can also use members outside the interfaces, such as
    // MeetingUI::loading().
    MeetingUI* meetingUi_ = nullptr;
    FloatingWindow* shareUi_ = nullptr;
    IT5StartMeetingUI* t5StartMeetingUi_ = nullptr;
    // Two separate flags: closeFlag() reads the first and isAppCallClose() the second, and neither
    // reader looks at the other.
    bool closeFlag_ = false;
    bool appCallClose_ = false;
    int meetingType_ = 0;
};

// The dialog "选择会议设备": this computer and the free devices the device client reports.
class T5StartMeetingUI : public QWidget, public IT5StartMeetingUI {
    Q_OBJECT

public:
    T5StartMeetingUI();
    QWidget* widget() override { return this; }
    void reinit() override;
    // QWidget::show() is not virtual, so this one runs through IT5StartMeetingUI or the class
    // itself, while a call through the QWidget pointer from widget() runs QWidget's own.
    void show() override;
    void handClose() override;
    bool isHandClose() override { return handClose_; }
    bool changeDevice() override { return changeDevice_; }

    // Chooses row `row` (0 this computer, then the devices) and confirms it.
    void choose(int row);
    void cancel();
    int rows() const;

signals:
    // Receivers look at `withDevice` before using `t5id`, since a meeting on this computer has no
    // device to name.
    void requestMeeting(bool withDevice, quint64 t5id);
    void cancelMeeting();

private slots:
    // The list comes by value. If the signal is sent from another thread, Qt queues a copy of it,
    // for which the element type has to be known to Qt's metatype system.
    void onFreeDevices(QVector<T5::T5DeviceInfo> devices, bool isStartMeeting);
    // The answer names its device, so it can be told apart from one about another device.
    void onControl(uint64_t t5id, bool success, T5::Base::T5StateType state);

private:
    // One row for this computer and one for each free device: two devices give rows 0 to 2, with
    // the devices in rows 1 and 2.
    QListWidget* list_;
    // On 64-bit Linux uint64_t and the quint64 of requestMeeting() are different types of the same
    // width, so an id converts without loss, but a container of one is not a container of the
    // other.
    QVector<uint64_t> ids_;
    uint64_t asked_ = 0;
    bool handClose_ = false;
    bool changeDevice_ = false;
};

// Adds no fields, signals or widget of its own, so what reSetZoom() changes is not held in a
// member declared here.
class T5ZoomDemo : public IT5ZoomDemo {
public:
    void reSetZoom() override;
};

}  // namespace standin
