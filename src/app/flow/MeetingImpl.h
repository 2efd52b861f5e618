// The meeting service: the one object through which the windows ask the conference core to
// start an instant meeting, start the selected room, join a room by number, schedule a
// meeting with an invitation mail, delete a meeting and read the meeting list page by page.
// Every outcome (success, failure, time-out, lost network, unreachable server) becomes
// exactly one response on KVSignaler.
//
// Each of the core's actions keeps the kind of its own requests: the create action a queue of
// starts and schedules in the order queued, the start-up action its start or join, the list
// action a queue of refreshes and appends. A result is handled as its own request, so a list
// refresh or a schedule during a start cannot take the start's result; a request that was
// cancelled or timed out is marked, and its late result is dropped.
//
// Main thread. The web-service actions report on the web-service worker; those calls are
// handed to the main thread (queued) before anything else is done.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "app/hub/HubRecords.h"
#include "core/actions/ISelectRoomNotify.h"
#include "core/actions/IStartupRoomNotify.h"
#include "core/actions/MailWebServiceAction.h"
#include "core/records/RoomRecords.h"

class MeetingCore;
class MeetingImpl;
class MeetingImplPrivate;
class QTimerEvent;

// The common base of the notify bridges: the service they forward to.
class MeetingImplBridget {
public:
    void setBridge(MeetingImpl* impl) { m_impl = impl; }

protected:
    MeetingImpl* m_impl = nullptr;
};

// The start-up action's notify target.
class StartRoomImpl : public MeetingImplBridget, public IStartupRoomNotify {
public:
    void OnActionResult(int result, uint32_t actionType) override;
    void OnRoomPasswordCanceled() override {}
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnState(int state) override;
    // No room password is supplied.
    bool InputRoomPassword(std::string&) override { return false; }
};

// The list and delete actions' notify target.
class SelectRoomImpl : public MeetingImplBridget, public ISelectRoomNotify {
public:
    void OnActionResult(int result, uint32_t actionType) override;
    void OnSessionClosed() override;
    void LoadRoomList(std::list<RoomInfo>&, signed char) override {}
    void ResetRoomList() override {}
};

// The add action's notify target.
class AddMeetingImpl : public MeetingImplBridget, public IActionNotify {
public:
    void OnActionResult(int result, uint32_t actionType) override;
};

class MeetingImpl : public QObject, public IActionNotify, public IMailActionCallBack {
    Q_OBJECT

public:
    // Null: the core's own actions.
    explicit MeetingImpl(std::unique_ptr<MeetingCore> core = nullptr);
    ~MeetingImpl() override;

    // Every request timer's interval (60000 ms unless a test changes it).
    void setRequestTimeout(unsigned int ms);
    // The core's actions the service drives.
    MeetingCore* core() const;

    Q_INVOKABLE void init();
    Q_INVOKABLE void start();
    Q_INVOKABLE void simpleStart();
    Q_INVOKABLE void join(qint64 meetingId, const QString& name, QString userEmail);
    Q_INVOKABLE void schedule(const ScheduleRequest& param);
    Q_INVOKABLE void delete_(qint64 meetingId);
    Q_INVOKABLE void refreshList();
    Q_INVOKABLE void loadListNextPage(bool append);
    Q_INVOKABLE void cancelStart();

    // From the actions, through the bridges; any thread for the web-service actions.
    void OnActionResult(int result, unsigned int actionType) override;
    void OnSendEmailResult(long result) override;
    void OnState(int state);
    void OnSessionCreateFailed();
    void OnSessionClosed();
    void OnUserCancel() {}

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void onNetworkChange(int state);

private:
    friend class MeetingImplPrivate;
    std::shared_ptr<MeetingImplPrivate> d;
};
