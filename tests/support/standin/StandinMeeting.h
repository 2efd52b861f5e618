// The least of the meeting window's classes that the meeting flow needs, until the meeting
// window library lands: a meeting manager that passes on only the session and close-room
// notices of the running meeting, a meeting window that shows a loading screen, the floating
// share window, the device-choice dialog and the device camera's zoom state. Each records the
// calls it receives (Journal). Main thread only.
#pragma once

#include <QWidget>
#include <QVector>

#include "app/windows/ConfMainNotifyDefaults.h"
#include "app/windows/MeetingWindows.h"
#include "app/windows/SettingsWindows.h"
#include "core/actions/IConfMainNotify.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace standin {

class FloatingWindow : public QWidget, public IFloatingWindow {
    Q_OBJECT

public:
    FloatingWindow();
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
    QLabel* text_;
    QPushButton* cancel_;
};

class CMeetingManager : public QObject, public IMeetingManager, public ConfMainNotifyDefaults {
    Q_OBJECT

public:
    CMeetingManager();
    ~CMeetingManager() override;

    // IMeetingManager.
    QObject* qobject() override { return this; }
    IConfMainNotify* notify() override { return this; }
    void setContainer(IConfDataContainer* container) override;
    void createMeetingUi() override;
    void releaseMeetingUi() override;
    void initMeeting() override;
    void releaseMeeting() override;
    IMeetingUI* getMeetingUi() override;
    IFloatingWindow* getShareUi() override;
    void SetAction(IConfMainAction* action) override;
    IConfMainAction* getMainAction() override { return action_; }
    void setIsCreateMeeting(bool creating) override;
    // A query: not journalled.
    bool isCreateMeeting() const override { return false; }
    void setCloseFlag(bool closing) override;
    void appCallClose(bool called) override;
    bool isAppCallClose() override { return appCallClose_; }
    int currentMeetingType() override { return meetingType_; }
    void switchToShareMode(bool share, bool screen) override;
    void setSystemTray(KVSystemTray* tray) override;
    void setT5StartMeetingUI(IT5StartMeetingUI* dialog) override;
    IT5StartMeetingUI* getT5StartMeetingUI() override { return t5StartMeetingUi_; }

    bool closeFlag() const { return closeFlag_; }
    IConfDataContainer* container() const { return container_; }

    // IConfMainNotify: the reconnect signals and the close request; the rest shows nothing.
    void OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) override;
    void OnCloseRoom(int reason) override;
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;

private slots:
    void onTrayClicked();

private:
    IConfDataContainer* container_ = nullptr;
    IConfMainAction* action_ = nullptr;
    MeetingUI* meetingUi_ = nullptr;
    FloatingWindow* shareUi_ = nullptr;
    IT5StartMeetingUI* t5StartMeetingUi_ = nullptr;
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
    void show() override;
    void handClose() override;
    bool isHandClose() override { return handClose_; }
    bool changeDevice() override { return changeDevice_; }

    // Chooses row `row` (0 this computer, then the devices) and confirms it.
    void choose(int row);
    void cancel();
    int rows() const;

signals:
    void requestMeeting(bool withDevice, quint64 t5id);
    void cancelMeeting();

private slots:
    void onFreeDevices(QVector<T5::T5DeviceInfo> devices, bool isStartMeeting);
    void onControl(uint64_t t5id, bool success, T5::Base::T5StateType state);

private:
    QListWidget* list_;
    QVector<uint64_t> ids_;
    uint64_t asked_ = 0;
    bool handClose_ = false;
    bool changeDevice_ = false;
};

class T5ZoomDemo : public IT5ZoomDemo {
public:
    void reSetZoom() override;
};

}  // namespace standin
