/*
 * Drives the actions of a MeetingCore to carry out meeting requests and turns their outcomes into
 * signals on KVSignaler. An instant start runs in two stages, create and then start-up, under one
 * request timer; a schedule runs the create stage and then, if there are invitees, a mail. Results
 * enter through the bridges, move to the object's own thread and are sorted there by action
 * number. They carry no request number, so create and list results are matched to their requests
 * by queue order alone. init has to come before the requests, because it gives the web actions
 * their targets.
 */
#include "app/flow/MeetingImpl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QThread>
#include <QTimerEvent>

#include "app/flow/MeetingCore.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVErrorMessage.h"
#include "app/shell/AppServices.h"
#include "app/shell/NetworkChecker.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"

namespace {

// Longest display name of a join, in UTF-8 bytes.
constexpr int kJoinNameBytes = 64;
// Entry mode of a room entered from this client.
constexpr int kEntryMode = 5;

// errorCode -1 stands for no particular code; doGetMeetingList writes the real result over it.
// UIStatusNone names no window to return to, so after a failed start the receiver takes its normal
// page.
MeetingResponse failure(const QString& text) {
    MeetingResponse response;
    response.ok = false;
    response.message = text;
    response.errorCode = -1;
    response.returnStatus = UIStatusNone;
    return response;
}

MeetingResponse success() {
    MeetingResponse response;
    response.ok = true;
    response.errorCode = -1;
    response.returnStatus = UIStatusNone;
    return response;
}

KVSignaler* hub() {
    return KVSignaler::instance();
}

}  // namespace

// The state behind MeetingImpl: what waits on which core action, and the timers of those requests.
// Nothing here is locked, which is why OnActionResult and OnSendEmailResult change threads before
// touching it.
class MeetingImplPrivate {
public:
    // RequestNone marks an idle start-up action. Timers are given to RequestStart and
    // RequestSchedule; joins, deletes and list requests wait without one.
    enum RequestType {
        RequestStart = 0,
        RequestJoin = 1,
        RequestSchedule = 2,
        RequestListRefresh = 3,
        RequestListAppend = 4,
        RequestDelete = 5,
        RequestNone = 6,
    };

    // A request queued on the create action: a start or a schedule under its request number;
    // marked dropped when it was cancelled or timed out, so that its result is ignored.
    struct CreateRequest {
        RequestType type;
        // The number from timeRequestIn, by which timeRequestOut finds the timer again.
        quint64 requestId;
        bool dropped;
    };

    // owner is still under construction here, so the bridges may store the pointer but nothing may
    // be called through it yet. A null givenCore selects the core's own actions.
    MeetingImplPrivate(MeetingImpl* owner, std::unique_ptr<MeetingCore> givenCore)
        : owner(owner), core(givenCore ? std::move(givenCore) : realMeetingCore()) {
        selectRoom.setBridge(owner);
        startRoom.setBridge(owner);
        addMeeting.setBridge(owner);
    }
    // Members are destroyed after this body, so core still exists for the call.
    ~MeetingImplPrivate() { core->listDone(); }

    IConfDataContainer* container() const {
        return AppServices::runningContainer();
    }
    // Null when no container is running. The helpers that write settings then do nothing, and the
    // request goes on without them.
    IConfConfig* config() const {
        IConfDataContainer* held = container();
        return held ? held->GetConfConfig() : nullptr;
    }

    quint64 timeRequestIn(RequestType type);
    void timeRequestOut(quint64 requestId);
    void writeEmptyRoomParam();
    void refreshLoginParam();
    void writeConfigWhenJoin(qint64 meetingId, const QString& name);
    void wireStartup(const QString& email);
    // Marks the start or schedule `requestId` on the create action as dropped.
    void dropCreate(quint64 requestId);

    void handleActionResult(int result, unsigned int actionType);
    void doAddMeeting(int result);
    void addOfStart(int result, quint64 requestId);
    void addOfSchedule(int result);
    void doStartupRoom(int result);
    void doDelMeeting(int result);
    void doGetMeetingList(int result);
    void handleMailResult(long result);
    void networkBreak();

    MeetingImpl* owner;
    std::unique_ptr<MeetingCore> core;
    SelectRoomImpl selectRoom;
    StartRoomImpl startRoom;
    AddMeetingImpl addMeeting;
    // The last number given out. It is raised before use, so the first request gets 2, and 0 stays
    // free for a join, which has no timer.
    quint64 m_timeRequestId = 1;
    unsigned int m_requestTimeout = 60000;
    // Both maps are keyed by the Qt timer id; an entry is added to and removed from the two
    // together.
    QMap<int, quint64> m_timerRequestIds;
    QMap<int, RequestType> m_timerRequestTypes;
    // Kept from delete_ until the result, which brings only a code, so that doDelMeeting knows
    // which room to take out of the container.
    qint64 m_deleteMeetingId = -1;
    // The create action's starts and schedules, oldest first.
    QList<CreateRequest> m_createRequests;
    // The start-up action's request and, for a start, its request number.
    RequestType m_startupType = RequestNone;
    quint64 m_startupRequestId = 0;
    // The list action's refreshes and appends, oldest first.
    QList<RequestType> m_listRequests;
    // Invitation mails handed over whose result has not come.
    int m_pendingMails = 0;
    // Kept beyond the create request, because the mail is put together from them after the create
    // result has come.
    QString m_scheduleSubject, m_scheduleStartTime, m_scheduleEndTime, m_scheduleInvitees, m_scheduleContent;
    unsigned int m_listPageSize = 15;
};

// --- bridges ----------------------------------------------------------------------------------

void StartRoomImpl::OnActionResult(int result, uint32_t actionType) {
    // m_impl is null until setBridge, and a report before that is ignored. The bridges give the
    // core's actions separate notify targets, yet their results meet in one OnActionResult, where
    // the action number tells them apart.
    if (m_impl) m_impl->OnActionResult(result, actionType);
}
void StartRoomImpl::OnSessionClosed() {
    if (m_impl) m_impl->OnSessionClosed();
}
void StartRoomImpl::OnSessionCreateFailed() {
    if (m_impl) m_impl->OnSessionCreateFailed();
}
void StartRoomImpl::OnState(int state) {
    if (m_impl) m_impl->OnState(state);
}
void SelectRoomImpl::OnActionResult(int result, uint32_t actionType) {
    if (m_impl) m_impl->OnActionResult(result, actionType);
}
void SelectRoomImpl::OnSessionClosed() {
    if (m_impl) m_impl->OnSessionClosed();
}
void AddMeetingImpl::OnActionResult(int result, uint32_t actionType) {
    if (m_impl) m_impl->OnActionResult(result, actionType);
}

// --- private part -----------------------------------------------------------------------------

quint64 MeetingImplPrivate::timeRequestIn(RequestType type) {
    ++m_timeRequestId;
    // The timer belongs to owner, so its expiry arrives in MeetingImpl::timerEvent. A coarse timer
    // may be off by about five percent: 60000 ms can end some 3 seconds early or late, which
    // matters little for a time-out.
    const int timerId = owner->startTimer(int(m_requestTimeout), Qt::CoarseTimer);
    m_timerRequestTypes.insert(timerId, type);
    m_timerRequestIds.insert(timerId, m_timeRequestId);
    qDebug() << "MeetingImpl time request: timeId:, " << timerId << ",m_requestType:" << int(type)
             << ",m_timeRequestId:" << m_timeRequestId;
    return m_timeRequestId;
}

// Stops the timer of a request that has its answer. An unknown number, such as one whose timer has
// already expired, changes nothing, so callers need not check first.
void MeetingImplPrivate::timeRequestOut(quint64 requestId) {
    // keys() returns a separate list, so entries can be removed from the map inside the loop.
    for (int timerId : m_timerRequestIds.keys()) {
        if (m_timerRequestIds.value(timerId) != requestId) continue;
        qDebug() << "MeetingImpl normal finish, remvoe timeid " << timerId;
        owner->killTimer(timerId);
        m_timerRequestIds.remove(timerId);
        m_timerRequestTypes.remove(timerId);
    }
}

// Marks the entry but leaves it in the queue, since the core still owes a result for it. With
// start 2 and schedule 3 queued and 2 timed out, the first result takes out 2 and is ignored, and
// the second reaches 3. Were 2 removed at once, its late result would be taken for that of the
// schedule.
void MeetingImplPrivate::dropCreate(quint64 requestId) {
    for (CreateRequest& request : m_createRequests)
        if (request.requestId == requestId) request.dropped = true;
}

void MeetingImplPrivate::writeEmptyRoomParam() {
    IConfConfig* held = config();
    if (!held) return;
    AddMeetingParam param;
    // Read first, so that the fields not set below keep their stored values.
    held->ReadAddMeetingParam(param);
    param.RoomType = L"1";
    param.RoomName = L"New Meeting";
    held->WriteAddMeetingParam(param);
}

// Puts the login record back to the signed-in user: the first entry of UserNameList, or an empty
// name if there is none. This undoes the UnRegister flag and the typed name that
// writeConfigWhenJoin stores for a join.
void MeetingImplPrivate::refreshLoginParam() {
    IConfConfig* held = config();
    if (!held) return;
    LoginParam login;
    held->ReadLoginParam(login);
    login.UnRegister = 0;
    login.LastUserName = login.UserNameList.empty() ? std::wstring() : login.UserNameList.front();
    held->WriteLoginParam(login);
}

void MeetingImplPrivate::writeConfigWhenJoin(qint64 meetingId, const QString& name) {
    IConfDataContainer* held = container();
    IConfConfig* conf = config();
    if (!held || !conf) return;
    NetworkParam net;
    LoginParam login;
    conf->ReadNetParam(net);
    conf->ReadLoginParam(login);
    // Names of earlier joins go, so the list ends up with this join's name or with none.
    login.NickNameList.clear();
    login.LoginRoomID = uint32_t(meetingId);
    login.UnRegister = 1;
    if (!name.isEmpty()) {
        login.LastUserName = name.toStdWString();
        login.NickNameList.push_back(login.LastUserName);
    }
    // Runs once the room number and names are in login, and before login is written, so that
    // whatever it changes there is stored too.
    conf->MakeLoginAddrLink(login, net);
    conf->WriteLoginParam(login);

    ClientConfig client;
    conf->ReadClientConfig(client);
    // A reference into the container: the assignments below change the current room itself. The
    // node ID of a previous room is cleared so that it is not combined with the new room number.
    RoomInfo& room = held->GetCurrentRoom();
    room.RoomNodeID.clear();
    room.LoginRoomNo = uint32_t(meetingId);
    room.RoomAppID = client.RoomAppID;
}

void MeetingImplPrivate::wireStartup(const QString& email) {
    // Emptied first, so that the address given with an earlier join does not remain for a start or
    // for a join without one.
    core->setStartupEmail(std::string());
    if (!email.isEmpty()) core->setStartupEmail(email.toUtf8().toStdString());
    AppServices* app = AppServices::running();
    // Set up anew before each launch, since startupCancel may have ended the routing of the
    // previous one. The results come back through the startRoom bridge.
    core->setupStartup(true, container(), app ? app->getEventSink() : nullptr, &startRoom);
}

// Sorts a result by the core's action number: 3 create, 4 start-up, 6 delete, 7 list. Other
// numbers are ignored.
void MeetingImplPrivate::handleActionResult(int result, unsigned int actionType) {
    qDebug() << "MeetingImpl::OnActionResult " << result << "," << actionType
             << ", timeid:" << m_timeRequestId;
    switch (actionType) {
        case 3:
            doAddMeeting(result);
            break;
        case 4:
            doStartupRoom(result);
            break;
        case 6:
            doDelMeeting(result);
            break;
        case 7:
            doGetMeetingList(result);
            break;
        default:
            break;
    }
}

void MeetingImplPrivate::doAddMeeting(int result) {
    qDebug() << "MeetingImpl::doAddMeeting";
    if (m_createRequests.isEmpty()) {
        qDebug() << "MeetingImpl::doAddMeeting no request waits, result dropped";
        return;
    }
    // Taken out before it is handled, so a new request made by a receiver of the response finds
    // the queue already in step with the results. A dropped entry uses up its result here and has
    // no further effect, because its request was ended earlier.
    const CreateRequest request = m_createRequests.takeFirst();
    if (request.dropped) {
        qDebug() << "MeetingImpl::doAddMeeting request" << request.requestId << "was dropped";
        return;
    }
    if (request.type == RequestStart) {
        addOfStart(result, request.requestId);
    } else {
        // A schedule's timer covers the create stage alone; the mail that may follow is not timed.
        // A start keeps its timer, as its start-up stage is still to come.
        timeRequestOut(request.requestId);
        addOfSchedule(result);
    }
}

void MeetingImplPrivate::addOfStart(int result, quint64 requestId) {
    if (result != 0) {
        timeRequestOut(requestId);
        emit hub()->sig_meeting_startResponse(failure(KVErrorMessage::WebServiceResultToMsg(result)));
        return;
    }
    IConfDataContainer* held = container();
    // The room just created becomes the current room before the start-up action is launched.
    if (held) held->SetCurrentRoom(RoomInfo(held->GetProcessingRoomInfo()));
    wireStartup(QString());
    // Set before the launch: doStartupRoom drops a result when no start or join is recorded, and
    // that would also hit one reported from within startupExcute.
    m_startupType = RequestStart;
    m_startupRequestId = requestId;
    // The request timer keeps running until the start-up result.
    if (core->startupExcute()) return;
    // A refused launch brings no result, so the timer, the recorded request and the meeting flag
    // are put back here before the failure is sent.
    timeRequestOut(requestId);
    m_startupType = RequestNone;
    if (held) held->SetInMeeting(false);
    // The start-up action's failure is the core's last error, not a web-service result.
    const QString text = KVErrorMessage::GetErrorMsg(held ? held->GetLastError() : 0);
    emit hub()->sig_meeting_startResponse(failure(text));
}

// The response holds whether the meeting was created, whether the mail part succeeded, and a text.
// A failed create gives false, false; no invitees gives true, true at once; a mail that cannot be
// handed over gives true, false. Otherwise handleMailResult answers later.
void MeetingImplPrivate::addOfSchedule(int result) {
    if (result != 0) {
        emit hub()->sig_meeting_scheduleResponse(false, false, KVErrorMessage::WebServiceResultToMsg(result));
        return;
    }
    if (m_scheduleInvitees.isEmpty()) {
        emit hub()->sig_meeting_scheduleResponse(true, true, QString());
        owner->refreshList();
        return;
    }
    IConfDataContainer* held = container();
    const uint32_t roomId = held ? held->GetProcessingRoomInfo().RoomID : 0;
    int standardOffset = 0;
    int daylightOffset = 0;
    GuiCommon::getTimeZoneInfo(standardOffset, daylightOffset);
    if (!core->sendMail(m_scheduleInvitees.toStdWString(), m_scheduleSubject.toStdWString(),
                        m_scheduleContent.toStdWString(), roomId, standardOffset, daylightOffset,
                        GuiCommon::emailTimeZoneInfo().toStdWString())) {
        emit hub()->sig_meeting_scheduleResponse(true, false, QObject::tr("发送邮件失败"));
        return;
    }
    // The answer waits for the mail's own result.
    ++m_pendingMails;
}

// Ends a schedule that had invitees. The result does not say which mail it belongs to; a count is
// enough, because the response names no meeting either. With the count at 0 the result is ignored,
// so the count cannot fall below zero. The meeting exists whatever became of the mail, hence the
// first flag is true on both branches and the list is read again.
void MeetingImplPrivate::handleMailResult(long result) {
    qDebug() << "MeetingImpl::OnSendEmailResult";
    if (m_pendingMails == 0) {
        qDebug() << "MeetingImpl::OnSendEmailResult no mail waits" << result;
        return;
    }
    --m_pendingMails;
    if (result == 0) {
        emit hub()->sig_meeting_scheduleResponse(true, true, QString());
    } else {
        const QString text = KVErrorMessage::WebServiceResultToMsg(int(result));
        qDebug() << text;
        emit hub()->sig_meeting_scheduleResponse(true, false, text);
    }
    owner->refreshList();
}

void MeetingImplPrivate::doStartupRoom(int result) {
    qDebug() << "MeetingImpl::doStartupRoom";
    const RequestType type = m_startupType;
    // A cancel, a time-out or a lost network has set the type to RequestNone, so a result that
    // still arrives ends here and cannot mark the container as in a meeting.
    if (type != RequestStart && type != RequestJoin) {
        qDebug() << "MeetingImpl::doStartupRoom no start or join waits, result dropped";
        return;
    }
    if (type == RequestStart) timeRequestOut(m_startupRequestId);
    // Cleared before the signals below, so a receiver that starts or joins again at once does not
    // have its new request wiped out afterwards.
    m_startupType = RequestNone;
    if (IConfDataContainer* held = container()) held->SetInMeeting(result == 0);
    MeetingResponse response =
        result == 0 ? success() : failure(KVErrorMessage::GetErrorMsg(unsigned(result)));
    if (type == RequestStart) {
        qDebug() << "StartMeeting30";
        emit hub()->sig_meeting_startResponse(response);
    } else {
        qDebug() << "JoinMeeting";
        emit hub()->sig_meeting_joinResponse(response);
    }
}

// Deletes in two steps: the service's result first, then the local record. If there is no
// container, or DelRoom finds nothing to remove, the response is a failure although the service
// reported success.
void MeetingImplPrivate::doDelMeeting(int result) {
    if (result != 0) {
        emit hub()->sig_meeting_deleteResponse(failure(KVErrorMessage::WebServiceResultToMsg(result)));
        return;
    }
    IConfDataContainer* held = container();
    if (!held || !held->DelRoom(uint32_t(m_deleteMeetingId))) {
        emit hub()->sig_meeting_deleteResponse(failure(QObject::tr("删除会议失败")));
        return;
    }
    emit hub()->sig_meeting_deleteResponse(success());
}

void MeetingImplPrivate::doGetMeetingList(int result) {
    // Taken out for failures too, so that the next result meets its own request. With nothing
    // queued the result counts as a refresh, which replaces the list and does not append to it.
    const RequestType type = m_listRequests.isEmpty() ? RequestListRefresh : m_listRequests.takeFirst();
    if (result != 0) {
        MeetingResponse response = failure(KVErrorMessage::WebServiceResultToMsg(result));
        // The receiver recognises -65536, no connection to the service.
        response.errorCode = result;
        emit hub()->sig_meeting_listRefreshResponse(response);
        return;
    }
    MeetingResponse response = success();
    response.appendPage = type == RequestListAppend;
    emit hub()->sig_meeting_listRefreshResponse(response);
}

// Ends the waiting starts, schedules and joins with a failure when the connection is lost. Create
// entries are marked and stay queued, as in dropCreate; those already marked had their end before
// and are skipped. A start sits either in the create queue or in the start-up action, because
// doAddMeeting takes it out before launching the second stage, so it is not answered twice.
void MeetingImplPrivate::networkBreak() {
    qDebug() << "meetingimpl network break";
    const QString text = QObject::tr("网络连接似乎已断开,请检查并重试");
    for (CreateRequest& request : m_createRequests) {
        if (request.dropped) continue;
        request.dropped = true;
        timeRequestOut(request.requestId);
        if (request.type == RequestStart) {
            emit hub()->sig_meeting_startResponse(failure(text));
        } else {
            emit hub()->sig_meeting_scheduleResponse(false, false, text);
        }
    }
    const RequestType type = m_startupType;
    if (type == RequestStart || type == RequestJoin) {
        if (type == RequestStart) timeRequestOut(m_startupRequestId);
        // Cleared before startupCancel, so that a result reported during the cancel is dropped and
        // does not become a second answer.
        m_startupType = RequestNone;
        // Answered as failed: the room must not be entered afterwards.
        core->startupCancel();
        if (type == RequestStart) {
            emit hub()->sig_meeting_startResponse(failure(text));
        } else {
            emit hub()->sig_meeting_joinResponse(failure(text));
        }
    }
}

// --- MeetingImpl ------------------------------------------------------------------------------

MeetingImpl::MeetingImpl(std::unique_ptr<MeetingCore> core)
    : d(std::make_shared<MeetingImplPrivate>(this, std::move(core))) {}

MeetingImpl::~MeetingImpl() = default;

// Applies to timers started from now on; those already running keep their interval.
void MeetingImpl::setRequestTimeout(unsigned int ms) {
    d->m_requestTimeout = ms;
}

// The service keeps ownership; the pointer is valid as long as the service lives.
MeetingCore* MeetingImpl::core() const {
    return d->core.get();
}

void MeetingImpl::init() {
    // Here rather than at construction: the network watch starts (and logs its interfaces)
    // once the client log is installed.
    connect(NetworkChecker::instance(), &NetworkChecker::sig_change, this, &MeetingImpl::onNetworkChange,
            Qt::DirectConnection);
    AppServices* app = AppServices::running();
    IConfDataContainer* container = d->container();
    d->core->setupStartup(true, container, app ? app->getEventSink() : nullptr, &d->startRoom);
    // Create results go to addMeeting, list and delete results to selectRoom, and the mail result
    // directly to this object.
    d->core->setupWeb(container, app ? app->getWebService() : nullptr, &d->addMeeting, &d->selectRoom, this);
}

// Starts a new instant meeting. The room and login settings are written before the create action
// is launched; the response comes later from the start-up result, from a failure on the way there,
// or from the timer.
void MeetingImpl::start() {
    qDebug() << "MeetingImpl::start";
    d->writeEmptyRoomParam();
    d->refreshLoginParam();
    const quint64 requestId = d->timeRequestIn(MeetingImplPrivate::RequestStart);
    // Queued before the launch, so that a result finds its entry however soon it comes.
    d->m_createRequests.append({MeetingImplPrivate::RequestStart, requestId, false});
    if (d->core->addExcute()) return;
    // A refused launch yields no result. Left in the queue, the entry would take the result of the
    // next start or schedule.
    d->m_createRequests.removeLast();
    d->timeRequestOut(requestId);
    emit hub()->sig_meeting_startResponse(failure(tr("开始会议失败")));
}

// Enters the room that is already current. There is no create stage, so nothing is queued on the
// create action, and the timer covers the start-up alone.
void MeetingImpl::simpleStart() {
    qDebug() << "MeetingImpl::simpleStart";
    IConfDataContainer* container = d->container();
    if (container) container->SetEntryMode(kEntryMode);
    d->refreshLoginParam();
    const quint64 requestId = d->timeRequestIn(MeetingImplPrivate::RequestStart);
    d->wireStartup(QString());
    d->m_startupType = MeetingImplPrivate::RequestStart;
    d->m_startupRequestId = requestId;
    if (d->core->startupExcute()) return;
    d->timeRequestOut(requestId);
    d->m_startupType = MeetingImplPrivate::RequestNone;
    emit hub()->sig_meeting_startResponse(
        failure(KVErrorMessage::GetErrorMsg(container ? container->GetLastError() : 0)));
}

// Joins a room by number. A number of 0 or below, or an empty name, is answered with a failure
// before any setting is touched. The request has no timer: it ends with the start-up result, a
// failed session, a lost network or cancelStart.
void MeetingImpl::join(qint64 meetingId, const QString& name, QString userEmail) {
    qDebug() << "MeetingImpl::join";
    if (meetingId <= 0 || name.isEmpty()) {
        emit hub()->sig_meeting_joinResponse(failure(tr("会议ID为空或者用户名为空")));
        return;
    }
    // The limit counts bytes, not characters: 21 characters of three bytes each make 63 and fit
    // into 64, a 22nd would make 66.
    const QString cut = GuiCommon::limitString(name, kJoinNameBytes);
    IConfDataContainer* container = d->container();
    if (container) container->SetEntryMode(kEntryMode);
    d->writeConfigWhenJoin(meetingId, cut);
    RoomInfo own;
    // Has to follow writeConfigWhenJoin, which stores the settings of an unregistered guest. For a
    // room of the user's own, refreshLoginParam then takes back the flag and the last user name.
    if (container && container->GetRoomInfoByLoginRoomNo(uint32_t(meetingId), own)) {
        // One of the user's own rooms: joined under the signed-in identity.
        container->SetCurrentRoomByRoomID(own.RoomID);
        d->refreshLoginParam();
    }
    d->m_startupType = MeetingImplPrivate::RequestJoin;
    d->m_startupRequestId = 0;
    d->wireStartup(userEmail);
    if (d->core->startupExcute()) return;
    d->m_startupType = MeetingImplPrivate::RequestNone;
    if (container) container->SetInMeeting(false);
    emit hub()->sig_meeting_joinResponse(
        failure(KVErrorMessage::GetErrorMsg(container ? container->GetLastError() : 0)));
}

// Stores the mail's parts, writes the new meeting's settings and launches the create action. The
// parameter record is built from scratch, unlike that of an instant start, and its RoomType is 0
// where the instant meeting has 1.
void MeetingImpl::schedule(const ScheduleRequest& param) {
    qDebug() << "MeetingImpl::schedule";
    d->m_scheduleSubject = param.subject;
    d->m_scheduleStartTime = param.startTime;
    d->m_scheduleEndTime = param.endTime;
    d->m_scheduleInvitees = param.invitees;
    d->m_scheduleContent = param.content;

    AddMeetingParam add;
    add.RoomName = GuiCommon::convert2TString(param.subject);
    add.RoomType = L"0";
    if (IConfDataContainer* container = d->container()) {
        std::string keyCode;
        container->GetKeyCode(keyCode);
        add.KeyCode = GuiCommon::convert2TString(QString::fromStdString(keyCode));
    }
    add.StartTime = GuiCommon::convert2TString(param.startTime);
    add.EndTime = GuiCommon::convert2TString(param.endTime);
    if (IConfConfig* config = d->config()) config->WriteAddMeetingParam(add);

    const quint64 requestId = d->timeRequestIn(MeetingImplPrivate::RequestSchedule);
    d->m_createRequests.append({MeetingImplPrivate::RequestSchedule, requestId, false});
    if (d->core->addExcute()) return;
    // The entry just appended is the last one; earlier requests still wait for their results.
    d->m_createRequests.removeLast();
    d->timeRequestOut(requestId);
    emit hub()->sig_meeting_scheduleResponse(false, false, tr("预约会议失败"));
}

void MeetingImpl::delete_(qint64 meetingId) {
    qDebug() << "MeetingImpl::delete_";
    d->m_deleteMeetingId = meetingId;
    if (d->core->deleteExcute()) return;
    emit hub()->sig_meeting_deleteResponse(failure(tr("删除会议失败")));
}

// Puts an empty page record into the container, so that paging begins again, and asks for the
// first page.
void MeetingImpl::refreshList() {
    qDebug() << "MeetingImpl::refreshList";
    if (IConfDataContainer* container = d->container()) container->SetMeetingListPage(MeetingListPage());
    loadListNextPage(false);
}

// Asks for the page after the one recorded in the container. At page 2 of 3 it requests 3; at page
// 3 of 3 it returns without a response. PageNo 0 means nothing is loaded yet and passes the check
// even while PageCount is still 0.
void MeetingImpl::loadListNextPage(bool append) {
    qDebug() << "MeetingImpl::refreshList append " << (append ? "true" : "false");
    IConfDataContainer* container = d->container();
    if (!container) return;
    const MeetingListPage page = container->GetMeetingListPage();
    // The last page is loaded.
    if (page.PageNo != 0 && page.PageNo >= page.PageCount) return;
    d->m_listRequests.append(append ? MeetingImplPrivate::RequestListAppend
                                    : MeetingImplPrivate::RequestListRefresh);
    if (d->core->listExcute(page.PageNo + 1, int(d->m_listPageSize))) return;
    d->m_listRequests.removeLast();
    emit hub()->sig_meeting_listRefreshResponse(
        failure(KVErrorMessage::GetErrorMsg(container->GetLastError())));
}

// Ends a start in either stage, and a join too, without sending a response, so the caller has to
// put its own state right. Queued schedules stay as they are.
void MeetingImpl::cancelStart() {
    qDebug() << "MeetingImpl::cancelStart";
    d->core->startupCancelKeepRouting();
    for (MeetingImplPrivate::CreateRequest& request : d->m_createRequests) {
        if (request.type != MeetingImplPrivate::RequestStart || request.dropped) continue;
        request.dropped = true;
        // Left running, the timer would report a time-out for a start the user has already
        // cancelled.
        d->timeRequestOut(request.requestId);
    }
    if (d->m_startupType == MeetingImplPrivate::RequestStart) d->timeRequestOut(d->m_startupRequestId);
    d->m_startupType = MeetingImplPrivate::RequestNone;
}

void MeetingImpl::OnActionResult(int result, unsigned int actionType) {
    if (QThread::currentThread() != thread()) {
        // The values are captured by copy because the call runs later from the event loop. With
        // this as the context object, Qt discards the call if the service is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, result, actionType] { d->handleActionResult(result, actionType); },
            Qt::QueuedConnection);
        return;
    }
    d->handleActionResult(result, actionType);
}

void MeetingImpl::OnSendEmailResult(long result) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, result] { d->handleMailResult(result); }, Qt::QueuedConnection);
        return;
    }
    d->handleMailResult(result);
}

// Passes on progress of the start-up action. These states do not end a request; its timer and its
// type stay as they are.
void MeetingImpl::OnState(int state) {
    qDebug() << "MeetingImpl::OnState " << state;
    switch (state) {
        case 3:
            emit hub()->sig_meeting_loginInRoom();
            emit hub()->sig_meeting_frontUserLogining();
            break;
        case 4:
            emit hub()->sig_meeting_roomIsLocked();
            break;
        case 257:
            emit hub()->sig_meeting_frontUserLogining();
            break;
        default:
            break;
    }
}

// The session could not be set up, so no start-up result is waited for and the waiting start or
// join is answered here. Without one the report is ignored.
void MeetingImpl::OnSessionCreateFailed() {
    qDebug() << "MeetingImpl::OnSessionCreateFailed";
    const QString text = QObject::tr("连接到服务器失败！");
    const MeetingImplPrivate::RequestType type = d->m_startupType;
    if (type == MeetingImplPrivate::RequestStart) {
        d->timeRequestOut(d->m_startupRequestId);
        d->m_startupType = MeetingImplPrivate::RequestNone;
        emit hub()->sig_meeting_startResponse(failure(text));
    } else if (type == MeetingImplPrivate::RequestJoin) {
        d->m_startupType = MeetingImplPrivate::RequestNone;
        d->core->startupCancel();
        emit hub()->sig_meeting_joinResponse(failure(text));
    }
}

void MeetingImpl::OnSessionClosed() {
    qDebug() << "MeetingImpl::OnSessionClosed";
}

void MeetingImpl::timerEvent(QTimerEvent* event) {
    const int timerId = event->timerId();
    // Qt timers repeat; stopping it here makes the request timer fire once.
    killTimer(timerId);
    qDebug() << "MeetingImpl kill timeid:" << timerId;
    if (!d->m_timerRequestTypes.contains(timerId)) {
        qDebug() << "MeetingImpl timeid not contain, " << timerId;
        return;
    }
    const MeetingImplPrivate::RequestType type = d->m_timerRequestTypes.value(timerId);
    const quint64 requestId = d->m_timerRequestIds.value(timerId);
    d->m_timerRequestTypes.remove(timerId);
    d->m_timerRequestIds.remove(timerId);
    if (type == MeetingImplPrivate::RequestStart) {
        qDebug() << "MeetingImpl start timeout";
        // Covers the create stage. Once the start has moved on to start-up its entry has left the
        // queue, this call finds nothing, and the check below takes over.
        d->dropCreate(requestId);
        // The number is compared as well, so that the expiry of one start does not cancel another
        // that holds the start-up action.
        if (d->m_startupType == MeetingImplPrivate::RequestStart && d->m_startupRequestId == requestId) {
            d->m_startupType = MeetingImplPrivate::RequestNone;
            d->core->startupCancel();
        }
        emit hub()->sig_meeting_startResponse(failure(tr("服务器超时")));
    } else if (type == MeetingImplPrivate::RequestSchedule) {
        qDebug() << "MeetingImpl schedule timeout";
        d->dropCreate(requestId);
        emit hub()->sig_meeting_scheduleResponse(false, false, tr("服务器超时"));
    } else {
        qDebug() << "MeetingImpl::timerEvent unknkown type " << int(type);
    }
    qDebug() << "MeetingImpl timeevent finish ,remove timeid " << timerId;
    QObject::timerEvent(event);
}

void MeetingImpl::onNetworkChange(int state) {
    // State 0 is the loss of the network; other states need no action, since requests ended by a
    // loss are not resumed.
    if (state == 0) d->networkBreak();
}
