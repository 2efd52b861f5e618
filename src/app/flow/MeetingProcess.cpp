/*
 * Leads the windows through a meeting's life. Requests arrive as signals on KVSignaler; a start or
 * join first settles the device question, then shows the loading window, and only then goes to
 * MeetingImpl, whose response either builds the running meeting or takes the window down again.
 * The m_preparing flag spans that stretch and keeps a second start or join out. Leaving runs the
 * other way through slot_meetingCloseRequest, where the order matters: room number, user ids and
 * the close command are dealt with while the container is still in the room.
 */
#include "app/flow/MeetingProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QWidget>

#include "app/flow/MeetingCore.h"
#include "app/flow/MeetingImpl.h"
#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/hub/SignalFunction.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KVDelay.h"
#include "app/shell/AppServices.h"
#include "app/windows/WindowFactory.h"
#include "core/actions/ConfMainAction.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "im/ImBizService.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "uikit/KVToast.h"

namespace {

KVSignaler* hub() {
    return KVSignaler::instance();
}

// Only announces the change. The process's own m_curStatus is left alone; setCurStatus is what
// sets it.
void statusChange(int type, int sub) {
    StatusChange status;
    status.type = type;
    status.sub = sub;
    emit hub()->sig_ui_statusChange(status);
}

void informationBox(EN_MESSAGEBOX_LEVEL level, const QString& text,
                    std::function<void(MessageBoxReply)> reply) {
    MessageboxManage::instance()->infomation(level, std::move(reply), QObject::tr("Korvani"), text,
                                             MeessageBoxCell::OkButton, nullptr, KV::QUESTION, QPoint());
}

}  // namespace

// The state and steps behind MeetingProcess. The meeting manager may be missing, so the steps
// check for it before use.
class MeetingProcessPrivate {
public:
    MeetingProcessPrivate(MeetingProcess* owner, const WindowFactory& windows,
                          std::unique_ptr<MeetingCore> core)
        : owner(owner), m_meetingImpl(std::move(core)) {
        // Either factory may be absent; the pointer is then null and the parts that depend on it
        // are skipped.
        m_meetingManager = windows.meetingManager ? windows.meetingManager() : nullptr;
        m_zoomDemo.reset(windows.t5ZoomDemo ? windows.t5ZoomDemo() : nullptr);
    }

    IConfDataContainer* container() const {
        return AppServices::runningContainer();
    }
    // Fetched anew for each use, because the window is created and released with each attempt;
    // null when there is none.
    IMeetingUI* meetingUi() const { return m_meetingManager ? m_meetingManager->getMeetingUi() : nullptr; }

    bool meetingRequest(IMeetingUI::LoadType loadType);
    bool chooseT5();
    void try2MeetingUI(IMeetingUI::LoadType loadType);
    void try2MeetingUIFinish();
    void fail2MeetingUI();
    void meegtingResponse(const MeetingResponse& response);
    void createMeetingUI(bool created);
    void releaseMeetingUI(bool closing);
    // True (and logged) when a start or join is already being prepared.
    bool refuseWhilePreparing(const char* request) const;
    // What a start and a join response share; true when the room was entered.
    bool answered(const MeetingResponse& response);
    // True when the request was abandoned because the program closed the device dialog.
    bool closedByProgram() const;

    MeetingProcess* owner;
    MeetingImpl m_meetingImpl;
    // Owned here, though a plain pointer: the destructor of MeetingProcess deletes it.
    IMeetingManager* m_meetingManager = nullptr;
    // Owned here and lent to the meeting manager through SetAction. Null while no meeting runs.
    CConfMainAction* m_mainAction = nullptr;
    // Whether a list has arrived since the sign-in; the logout response clears it.
    bool m_listShown = false;
    UIStatus m_curStatus = UIStatusNone;
    KVSignalerGuard m_guard;
    // The manager's meeting type at the moment of reconnecting. Types 1 and 2 are shares, which
    // are stopped then and resumed afterwards.
    int m_shareTypeBeforeReconnect = 0;
    // From sig_meeting_begin to the request's response, its cancel or its sig_meeting_end.
    bool m_preparing = false;
    // Milliseconds between leaving the meeting and the signal to quit the program.
    int m_quitDelay = 500;
    std::unique_ptr<IT5ZoomDemo> m_zoomDemo;
};

// Needed because chooseT5 runs an event loop of its own, during which a further start or join can
// be delivered. The refused request gets no response, so the one in preparation is not mistaken
// for failed.
bool MeetingProcessPrivate::refuseWhilePreparing(const char* request) const {
    if (!m_preparing) return false;
    qDebug() << "MeetingProcess:" << request << "refused, another start or join is being prepared";
    return true;
}

// The windows are dealt with first, then the container's meeting flag. After a failure the device
// claimed for the attempt is given up through clearT5, and the caller picks the page to return to.
bool MeetingProcessPrivate::answered(const MeetingResponse& response) {
    meegtingResponse(response);
    if (IConfDataContainer* held = container()) held->SetInMeeting(response.ok);
    if (response.ok) return true;
    MeetingStator::instance()->clearT5();
    return false;
}

bool MeetingProcessPrivate::closedByProgram() const {
    IT5StartMeetingUI* dialog = m_meetingManager ? m_meetingManager->getT5StartMeetingUI() : nullptr;
    return dialog && dialog->isHandClose();
}

// Prepares the windows for a start or join; on true the caller must pass the request to
// MeetingImpl, whose response clears m_preparing. On false the attempt is over, and
// sig_meeting_end has balanced the sig_meeting_begin sent at the top.
bool MeetingProcessPrivate::meetingRequest(IMeetingUI::LoadType loadType) {
    // Set before the signal and before the dialog, as both can bring in another request.
    m_preparing = true;
    emit hub()->sig_meeting_begin();
    if (!chooseT5()) {
        m_preparing = false;
        emit hub()->sig_meeting_end();
        return false;
    }
    // Has to precede try2MeetingUI, which fetches the window to show it as loading.
    if (m_meetingManager) m_meetingManager->createMeetingUi();
    try2MeetingUI(loadType);
    return true;
}

// Returns true when the request may go on, with or without a device. No connection, a device
// already found or no dialog all mean there is nothing to ask; otherwise the user's answer
// decides.
bool MeetingProcessPrivate::chooseT5() {
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (!t5->isT5Connected()) {
        qDebug() << "MeetingProcessPrivate::chooseT5() 连接Varlo服务器异常";
        return true;
    }
    if (!t5->getLocalFreeT5Device(true)) return true;
    IT5StartMeetingUI* dialog = m_meetingManager ? m_meetingManager->getT5StartMeetingUI() : nullptr;
    if (!dialog) return true;
    dialog->reinit();
    bool chosen = false;
    // Holds this call until the user answers while events are still delivered. MeetingProcess can
    // therefore be entered again from here, and m_preparing is what keeps a second request out.
    QEventLoop loop;
    SignalFunction onRequest([&] {
        chosen = true;
        loop.quit();
    });
    SignalFunction onCancel([&] {
        chosen = false;
        loop.quit();
    });
    // The leading 2 and 1 are what Qt's SIGNAL and SLOT macros put before a signature. The names
    // are matched as text at run time, so a renamed signal still compiles but no longer connects,
    // and the loop below would then not be ended by it.
    QObject::connect(dialog->widget(), "2requestMeeting(bool,quint64)", &onRequest, "1call()",
                     Qt::DirectConnection);
    QObject::connect(dialog->widget(), "2cancelMeeting()", &onCancel, "1call()", Qt::DirectConnection);
    dialog->show();
    qDebug() << "MeetingProcessPrivate::chooseT5 eventloop exec";
    loop.exec();
    // The two handlers hold references to chosen and loop, which end with this function, while the
    // dialog lives on and is used again.
    QObject::disconnect(dialog->widget(), "2requestMeeting(bool,quint64)", &onRequest, "1call()");
    QObject::disconnect(dialog->widget(), "2cancelMeeting()", &onCancel, "1call()");
    // Going on takes both a request from the dialog and a true changeDevice. changeDevice comes
    // first and so is called after a cancel too.
    return dialog->changeDevice() && chosen;
}

// Passes the status being left as the second value. The load type is set before the window is
// shown, so that it appears in the right form from the start.
void MeetingProcessPrivate::try2MeetingUI(IMeetingUI::LoadType loadType) {
    statusChange(UIStatusMeeting, m_curStatus);
    if (IMeetingUI* ui = meetingUi()) {
        ui->setLoadType(loadType);
        ui->fakeShow();
    }
}

void MeetingProcessPrivate::try2MeetingUIFinish() {
    IMeetingUI* ui = meetingUi();
    // While the device has control, the loading display is left as it is.
    if (ui && !MeetingStator::instance()->isT5Control()) ui->stopLoading();
}

void MeetingProcessPrivate::fail2MeetingUI() {
    if (m_meetingManager) m_meetingManager->releaseMeetingUi();
}

// Brings the windows in line with the answer to a start or join. On success the meeting is built
// before the loading display ends. On failure the window is released and the end is announced
// before the message box appears; an empty message brings no box.
void MeetingProcessPrivate::meegtingResponse(const MeetingResponse& response) {
    qDebug() << "MeetingProcessPrivate::meegtingResponse";
    // Cleared before anything else, so that a new request made from the signal or the box below is
    // not refused.
    m_preparing = false;
    if (IMeetingUI* ui = meetingUi()) ui->loadingForbidClick();
    if (response.ok) {
        createMeetingUI(false);
        try2MeetingUIFinish();
        return;
    }
    fail2MeetingUI();
    emit hub()->sig_meeting_end();
    if (!response.message.isEmpty()) informationBox(5, response.message, [](MessageBoxReply) {});
}

// Builds the objects of a running meeting around a new main action. With created set, initMeeting
// is skipped, as the manager is then taken to be initialised already.
void MeetingProcessPrivate::createMeetingUI(bool created) {
    qDebug() << "MeetingProcessPrivate::createMeetingUI start";
    if (!m_meetingManager) return;
    AppServices* app = AppServices::running();
    m_meetingManager->setIsCreateMeeting(true);
    m_meetingManager->setContainer(container());
    if (!created) m_meetingManager->initMeeting();
    // A room entered again replaces the running meeting's object, never leaks it.
    if (m_mainAction) {
        m_mainAction->Done();
        delete m_mainAction;
    }
    m_mainAction = new CConfMainAction;
    m_mainAction->SetConfEventSink(app ? app->getEventSink() : nullptr);
    m_mainAction->SetContainer(container());
    m_mainAction->SetNotify(m_meetingManager->notify());
    // The manager gets the action before Excute, so it can already use it when the first
    // notifications arrive. Sink, container and notify target are set beforehand for the same
    // reason.
    m_meetingManager->SetAction(m_mainAction);
    m_mainAction->Excute();
    m_meetingManager->setIsCreateMeeting(false);
    qDebug() << "MeetingProcessPrivate::createMeetingUI end";
}

// Takes the running meeting apart while the container is still in the room, then leaves the room.
// With closing false the manager's close flag is set first. Without a container or a manager
// nothing is done.
void MeetingProcessPrivate::releaseMeetingUI(bool closing) {
    IConfDataContainer* held = container();
    if (!held || !m_meetingManager) return;
    if (IConfMainAction* action = m_meetingManager->getMainAction()) action->DoSwitchVideoState(0);
    held->SetInMeeting(false);
    IUserManager* users = held->GetUserManager();
    const uint32_t localId = users ? users->GetLocalUserID() : 0;
    AVParam av;
    if (IConfConfig* config = held->GetConfConfig()) config->ReadAVParam(av);
    m_meetingManager->OnUserVideoState(localId, 0, uint8_t(av.DefaultVideoCapIndex));
    if (!closing) m_meetingManager->setCloseFlag(true);
    const uint32_t hostId = users ? users->GetHostUserID() : 0;
    // Both ids are 0 when there is no user manager. The test for 0 keeps such a case from passing
    // as host and closing the room for the others.
    const bool host = localId != 0 && hostId == localId;
    m_meetingManager->releaseMeeting();
    // Only the host closes the room for everyone; a guest only leaves it.
    if (host) m_meetingImpl.core()->writeCloseRoom(held, 0, "Host close the room");
    held->SetUserData(nullptr);
    held->ExitRoom();
    // An empty record, so that the room just left is no longer the current one.
    held->SetCurrentRoom(RoomInfo());
    if (m_mainAction) {
        m_mainAction->Done();
        delete m_mainAction;
        m_mainAction = nullptr;
    }
    // The action was deleted just above, so the manager must not keep its pointer.
    m_meetingManager->SetAction(nullptr);
    MeetingStator::instance()->clear();
    ImBizService::instance()->setUserState(Im::ImUserStateType(1));
    if (m_zoomDemo) m_zoomDemo->reSetZoom();
    if (host) m_meetingImpl.refreshList();
}

// --- MeetingProcess ---------------------------------------------------------------------------

MeetingProcess::MeetingProcess(const WindowFactory& windows, std::unique_ptr<MeetingCore> core)
    : d(std::make_shared<MeetingProcessPrivate>(this, windows, std::move(core))) {
    // Ties the hub's signals to the slots below. The signatures are text matched at run time, so a
    // change to a signal, a slot or an argument type has to be repeated here; the compiler does
    // not notice a difference.
    KVSignaler* signaler = hub();
    KVSignalerGuard& guard = d->m_guard;
    guard.append(T5::T5BizService::instance(), "2signal_t5exitMeeting(bool)", this,
                 "1slot_t5exitMeeting(bool)");
    guard.append(signaler, "2sig_meeting_begin()", this, "1slot_meetingBegin()");
    guard.append(signaler, "2sig_meeting_joinRequest(MeetingRequest)", this,
                 "1slot_meetingJoinRequest(MeetingRequest)");
    guard.append(signaler, "2sig_meeting_joinResponse(MeetingResponse)", this,
                 "1slot_meetingJoinResponse(MeetingResponse)");
    guard.append(signaler, "2sig_meeting_cancelStart()", this, "1slot_meetingCacelStart()");
    guard.append(signaler, "2sig_meeting_startRequest(MeetingRequest)", this,
                 "1slot_meetingStartRequest(MeetingRequest)");
    guard.append(signaler, "2sig_meeting_startResponse(MeetingResponse)", this,
                 "1slot_meetingStartResponse(MeetingResponse)");
    guard.append(signaler, "2sig_meeting_reconnectRequest()", this, "1slot_meetingReconnectRequest()");
    guard.append(signaler, "2sig_meeting_reconnectResponse(MeetingResponse)", this,
                 "1slot_meetingReconnectResponse(MeetingResponse)");
    guard.append(signaler, "2sig_meeting_scheduleRequest(ScheduleRequest)", this,
                 "1slot_meetingScheduleRequest(ScheduleRequest)");
    guard.append(signaler, "2sig_meeting_scheduleResponse(bool, bool, QString)", this,
                 "1slot_meetingScheduleResponse(bool, bool, QString)");
    guard.append(signaler, "2sig_meeting_deleteRequest(MeetingRequest)", this,
                 "1slot_meetingDeleteRequest(MeetingRequest)");
    guard.append(signaler, "2sig_meeting_deleteResponse(MeetingResponse)", this,
                 "1slot_meetingDeleteResponse(MeetingResponse)");
    guard.append(signaler, "2sig_logoutResponse(bool, bool)", this, "1slot_logoutResponse(bool, bool)");
    guard.append(signaler, "2sig_meeting_listRefreshRequest()", this, "1slot_meetingListRefreshRequest()");
    guard.append(signaler, "2sig_meeting_listRefreshResponse(MeetingResponse)", this,
                 "1slot_meetingListRefreshResponse(MeetingResponse)");
    guard.append(signaler, "2sig_meeting_closeRequest()", this, "1slot_meetingCloseRequest()");
    guard.append(signaler, "2sig_t5_servicelost()", this, "1slot_t5_servicelost()");
}

MeetingProcess::~MeetingProcess() {
    // The manager goes first, while the main action it was given still exists; the action is then
    // finished and deleted. The pointers are cleared because d itself lives a little longer.
    delete d->m_meetingManager;
    d->m_meetingManager = nullptr;
    if (d->m_mainAction) {
        d->m_mainAction->Done();
        delete d->m_mainAction;
        d->m_mainAction = nullptr;
    }
}

void MeetingProcess::init() {
    d->m_meetingImpl.init();
}

IMeetingManager* MeetingProcess::getMeetingManager() {
    return d->m_meetingManager;
}

// Points into the private part and stays owned by it; it must not be deleted or kept beyond this
// object.
MeetingImpl* MeetingProcess::getMeetingImpl() {
    return &d->m_meetingImpl;
}

UIStatus MeetingProcess::curStatus() const {
    return d->m_curStatus;
}

void MeetingProcess::setCurStatus(UIStatus status) {
    d->m_curStatus = status;
}

void MeetingProcess::setQuitDelay(int ms) {
    d->m_quitDelay = ms;
}

void MeetingProcess::slot_t5exitMeeting(bool ok) {
    qDebug() << " ---- slot_t5exitMeeting ---- ";
    if (!ok && MeetingStator::instance()->isT5Meeting()) qDebug() << "t5 faild to exit meeting";
}

void MeetingProcess::slot_meetingBegin() {
    qDebug() << "MeetingProcess::slot_meetingBegin";
}

// Runs a join from the device question to MeetingImpl. The request is taken by value, so it is
// still intact after the event loop inside meetingRequest.
void MeetingProcess::slot_meetingJoinRequest(MeetingRequest request) {
    qDebug() << "MeetingProcess::slot_meetingJoinRequest";
    if (d->refuseWhilePreparing("join")) return;
    if (d->meetingRequest(IMeetingUI::Join)) {
        d->m_meetingImpl.join(request.roomId, request.name, request.email);
        return;
    }
    // The program itself closed the dialog, so no page is chosen here. Otherwise a user who backed
    // out returns to the normal page when signed in, and to the join page when not.
    if (d->closedByProgram()) return;
    AppServices* app = AppServices::running();
    if (app && app->isLogin()) {
        statusChange(UIStatusNormal, UIStatusNormal);
    } else {
        statusChange(UIStatusJoinMeeting, UIStatusNone);
    }
}

void MeetingProcess::slot_meetingJoinResponse(MeetingResponse response) {
    qDebug() << "MeetingProcess::slot_meetingJoinResponse";
    if (!d->answered(response)) statusChange(UIStatusJoinMeeting, UIStatusNone);
}

void MeetingProcess::slot_meetingCacelStart() {
    qDebug() << "MeetingProcess::slot_meetingCacelStart";
    // cancelStart sends no response, so the flag has to be cleared here; otherwise later starts
    // and joins would be refused.
    d->m_preparing = false;
    d->m_meetingImpl.cancelStart();
}

void MeetingProcess::slot_meetingStartRequest(MeetingRequest request) {
    qDebug() << "MeetingProcess::slot_meetingStartRequest";
    if (d->refuseWhilePreparing("start")) return;
    if (d->meetingRequest(IMeetingUI::Start)) {
        // A simple start enters the room that is already current; the other creates a new one
        // first.
        if (request.simple) {
            qDebug() << "simple start meeting";
            d->m_meetingImpl.simpleStart();
        } else {
            qDebug() << "start meeting";
            d->m_meetingImpl.start();
        }
        return;
    }
    if (d->closedByProgram()) return;
    statusChange(UIStatusNormal, UIStatusNormal);
}

void MeetingProcess::slot_meetingStartResponse(MeetingResponse response) {
    qDebug() << "MeetingProcess::slot_meetingStartResponse";
    if (d->answered(response)) return;
    // The response may name the join page as the place to return to. Failures built by MeetingImpl
    // carry UIStatusNone and so lead to the normal page.
    if (response.returnStatus == UIStatusJoinMeeting) {
        statusChange(UIStatusJoinMeeting, UIStatusNone);
    } else {
        statusChange(UIStatusNormal, UIStatusMeeting);
    }
}

void MeetingProcess::slot_meetingReconnectRequest() {
    qDebug() << "MeetingProcess::slot_meetingReconnectRequest";
    if (!d->m_meetingManager) return;
    // Noted before the share is stopped, since the response later needs the type to resume it.
    d->m_shareTypeBeforeReconnect = d->m_meetingManager->currentMeetingType();
    if (d->m_shareTypeBeforeReconnect == 1 || d->m_shareTypeBeforeReconnect == 2) {
        if (IFloatingWindow* share = d->m_meetingManager->getShareUi()) share->stopBtnClicked();
    }
    if (IMeetingUI* ui = d->meetingUi()) {
        ui->setLoadType(IMeetingUI::Reconnect);
        ui->fakeShow();
    }
}

// Ends the loading display for either outcome, then resumes the share that was stopped: type 1
// with the second argument true, type 2 with false, other types not at all.
void MeetingProcess::slot_meetingReconnectResponse(MeetingResponse response) {
    qDebug() << "MeetingProcess::slot_meetingReconnectResponse";
    if (!d->m_meetingManager) return;
    d->try2MeetingUIFinish();
    if (response.ok) {
        if (d->m_shareTypeBeforeReconnect == 1) {
            d->m_meetingManager->switchToShareMode(true, true);
        } else if (d->m_shareTypeBeforeReconnect == 2) {
            d->m_meetingManager->switchToShareMode(true, false);
        }
        KVToast::instance()->showInScreen(tr("网络连接已恢复！"), 1500);
        return;
    }
    IMeetingManager* manager = d->m_meetingManager;
    // The meeting is left only when the box is answered. The cancel goes out before the close
    // request, so the pending start-up is ended before the meeting is taken apart.
    informationBox(4, tr("网络重连失败!"), [manager](MessageBoxReply) {
        manager->setCloseFlag(true);
        emit hub()->sig_meeting_cancelStart();
        emit hub()->sig_meeting_closeRequest();
    });
}

void MeetingProcess::slot_meetingScheduleRequest(ScheduleRequest request) {
    qDebug() << "MeetingProcess::slot_meetingScheduleRequest";
    d->m_meetingImpl.schedule(request);
}

void MeetingProcess::slot_meetingScheduleResponse(bool success, bool, QString message) {
    qDebug() << "MeetingProcess::slot_meetingScheduleResponse";
    // A box appears only when the meeting was not created. The unnamed second flag, the outcome of
    // the mail, is not used here.
    if (!success) informationBox(4, message, [](MessageBoxReply) {});
}

void MeetingProcess::slot_meetingDeleteRequest(MeetingRequest request) {
    qDebug() << "MeetingProcess::slot_meetingDeleteRequest";
    d->m_meetingImpl.delete_(request.roomId);
}

void MeetingProcess::slot_meetingDeleteResponse(MeetingResponse response) {
    qDebug() << "MeetingProcess::slot_meetingDeleteResponse";
    if (!response.ok) informationBox(4, response.message, [](MessageBoxReply) {});
}

void MeetingProcess::slot_logoutResponse(bool, bool) {
    qDebug() << "MeetingProcess::slot_logoutResponse";
    // The first list after the next sign-in is again taken in without a change of page.
    d->m_listShown = false;
}

void MeetingProcess::slot_meetingListRefreshRequest() {
    qDebug() << "MeetingProcess::slot_meetingListRefreshRequest";
    d->m_meetingImpl.refreshList();
}

void MeetingProcess::slot_meetingListRefreshResponse(MeetingResponse response) {
    qDebug() << "MeetingProcess::slot_meetingListRefreshResponse";
    AppServices* app = AppServices::running();
    // Lists that arrive without a signed-in user are ignored and do not count as the first one.
    if (!app || !app->isLogin()) return;
    if (response.ok) {
        // The first list after a sign-in changes no state.
        if (d->m_listShown) {
            statusChange(UIStatusMeetingList, UIStatusNone);
        } else {
            d->m_listShown = true;
        }
        return;
    }
    // -65536 gets a text of its own; other failures show the message that came with the response.
    const QString text = response.errorCode == -65536 ? tr("连接异常，请稍后重试") : response.message;
    KVToast::instance()->showInScreen(text, 1500);
}

void MeetingProcess::slot_meetingCloseRequest() {
    qDebug() << "MeetingProcess::slot_meetingCloseRequest";
    IConfDataContainer* held = d->container();
    if (!held) return;
    // Read now because releaseMeetingUI puts an empty room into the container, and the number is
    // needed further down for deleteMeetingNotify.
    const uint32_t roomNumber = held->GetCurrentRoom().LoginRoomNo;
    // A repeated close request stops here, as releaseMeetingUI clears the flag.
    if (!held->IsInMeeting()) return;
    qDebug() << "MeetingProcess leaves the meeting";
    d->m_preparing = false;
    if (MeetingStator::instance()->isT5Meeting())
        T5::T5BizService::instance()->t5exitMeeting(MeetingStator::widen(MeetingStator::instance()->t5id()),
                                                    0);
    d->releaseMeetingUI(false);
    // Also ends a start-up still recorded and its timer, so that no late result or time-out
    // follows the closed meeting.
    d->m_meetingImpl.cancelStart();
    emit hub()->sig_meeting_end();
    const bool quitting = d->m_meetingManager && d->m_meetingManager->isAppCallClose();
    // The casts extend the sign of the 32-bit number: 123456 stays 123456, while 4000000000 turns
    // into -294967296 and so into 18446744073414584320.
    ImBizService::instance()->deleteMeetingNotify(uint64_t(int64_t(int32_t(roomNumber))));
    // When the program is being closed, the quit signal follows after the delay, 500 ms by
    // default, and no page is chosen any more.
    if (quitting) {
        KVDelay::instance()->noblockDelayMsec(d->m_quitDelay);
        emit hub()->sig_system_userQuitApp();
        return;
    }
    AppServices* app = AppServices::running();
    statusChange(app && app->isLogin() ? UIStatusNormal : UIStatusWelcome, UIStatusMeeting);
}

void MeetingProcess::slot_t5_servicelost() {
    qDebug() << "MeetingProcess::slot_t5_servicelost";
    // The device is given up first, then the current room is entered again without it. This path
    // calls simpleStart directly, so it asks no device question and sends no sig_meeting_begin;
    // the answer still arrives in slot_meetingStartResponse.
    MeetingStator::instance()->clearT5();
    d->m_meetingImpl.simpleStart();
}
