/*
 * Puts up plain Qt windows in place of the meeting, sharing and device-choice windows, and logs
 * the calls they receive in the Journal. CMeetingManager owns the MeetingUI and the FloatingWindow
 * and turns session events into KVSignaler signals; MeetingUI reports its cancel button and its
 * closing through the same signaler. T5StartMeetingUI works apart from them: it asks T5BizService
 * for a device and tells the outcome through its own requestMeeting or cancelMeeting signal.
 */
#include "support/standin/StandinMeeting.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/Focuser.h"
#include "app/shell/KorvaniApp.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVSystemTray.h"
#include "support/standin/Journal.h"
#include "core/container/IConfDataContainer.h"
#include "keystone/baselib/MsgToUIThread.h"

namespace standin {

namespace {

// Names the window and its label so that they can be found by object name. The window owns the
// returned layout; callers add their widgets below the label.
QVBoxLayout* frame(QWidget* window, const char* name, const QString& title) {
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(title);
    window->setMinimumSize(360, 200);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(QStringLiteral("%1 (stand-in)").arg(QLatin1String(name)), window);
    label->setObjectName(QStringLiteral("standinLabel"));
    layout->addWidget(label);
    return layout;
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// --- FloatingWindow ---------------------------------------------------------------------------

FloatingWindow::FloatingWindow() {
    frame(this, "FloatingWindow", QStringLiteral("FloatingWindow"));
}

void FloatingWindow::stopBtnClicked() {
    Journal::record("FloatingWindow::stopBtnClicked");
}

// --- MeetingUI --------------------------------------------------------------------------------

MeetingUI::MeetingUI() {
    QVBoxLayout* layout = frame(this, "MeetingUI", QStringLiteral("MeetingUI"));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("loadingText"));
    text_->setTextFormat(Qt::PlainText);
    layout->addWidget(text_);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("cancelBtn"));
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &MeetingUI::onCancel);
    Journal::record("MeetingUI()");
}

MeetingUI::~MeetingUI() {
    Journal::record("~MeetingUI");
}

QString MeetingUI::text() const {
    return text_->text();
}

// Stores the type without touching the window: fakeShow picks its text from it, and onCancel the
// signal it answers with.
void MeetingUI::setLoadType(LoadType type) {
    Journal::record("MeetingUI::setLoadType(" + std::to_string(int(type)) + ")");
    loadType_ = type;
}

void MeetingUI::fakeShow() {
    Journal::record("MeetingUI::fakeShow");
    loading_ = true;
    const QString what = loadType_ == Join        ? QStringLiteral("正在加入会议…")
                         : loadType_ == Reconnect ? QStringLiteral("正在重新连接…")
                                                  : QStringLiteral("正在开始会议…");
    text_->setText(what);
    // An earlier loadingForbidClick or stopLoading may have hidden the button, so each new loading
    // phase shows it again.
    cancel_->setVisible(true);
    show();
}

void MeetingUI::loadingForbidClick() {
    Journal::record("MeetingUI::loadingForbidClick");
    cancel_->setVisible(false);
}

// Leaves the window's visibility alone and turns its content from loading to the room number. The
// number stays 0 when the running application is not a KorvaniApp.
void MeetingUI::stopLoading() {
    Journal::record("MeetingUI::stopLoading");
    loading_ = false;
    cancel_->setVisible(false);
    uint32_t number = 0;
    if (auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance()))
        number = app->getContainer()->GetCurrentRoom().LoginRoomNo;
    text_->setText(QStringLiteral("会议号: %1").arg(number));
}

void MeetingUI::onClickOnDock() {
    Journal::record("MeetingUI::onClickOnDock");
    show();
    // Clears the minimized bit alone, so a maximized window stays maximized; a full-screen window
    // keeps its state as it is.
    if (!(windowState() & Qt::WindowFullScreen)) setWindowState(windowState() & ~Qt::WindowMinimized);
    Focuser(this).focus();
}

// May be called from another thread: the handler runs later, in the thread this window lives in.
// Both pointers must stay valid until then, and Qt discards the call if the window is destroyed
// first.
void MeetingUI::postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) {
    QMetaObject::invokeMethod(
        this, [handler, node] { handler->handleMsg(node); }, Qt::QueuedConnection);
}

void MeetingUI::closeEvent(QCloseEvent* event) {
    Journal::record("MeetingUI::close");
    QWidget::closeEvent(event);
    // Queued so that a receiver which deletes this window does not do so inside its own close
    // event. The signaler is the context object, so the signal still goes out if the window is
    // gone by then.
    QMetaObject::invokeMethod(
        KVSignaler::instance(), [] { emit KVSignaler::instance()->sig_meeting_closeRequest(); }, Qt::QueuedConnection);
}

// Emits the cancel first and the failed response second. Join answers as a join; every other load
// type, Reconnect included, answers as a start.
void MeetingUI::onCancel() {
    Journal::record("MeetingUI::cancel");
    emit KVSignaler::instance()->sig_meeting_cancelStart();
    MeetingResponse response;
    response.ok = false;
    if (loadType_ == Join) {
        response.returnStatus = UIStatusJoinMeeting;
        emit KVSignaler::instance()->sig_meeting_joinResponse(response);
    } else {
        emit KVSignaler::instance()->sig_meeting_startResponse(response);
    }
}

// --- CMeetingManager --------------------------------------------------------------------------

CMeetingManager::CMeetingManager() {
    Journal::record("CMeetingManager()");
}

// Deletes the two windows it created; the container, action and dialog it was given are left to
// others.
CMeetingManager::~CMeetingManager() {
    delete meetingUi_;
    delete shareUi_;
}

void CMeetingManager::setContainer(IConfDataContainer* container) {
    Journal::record("CMeetingManager::setContainer");
    container_ = container;
}

void CMeetingManager::createMeetingUi() {
    Journal::record("CMeetingManager::createMeetingUi");
    // A second call is recorded but keeps the existing window and its state.
    if (!meetingUi_) meetingUi_ = new MeetingUI;
}

void CMeetingManager::releaseMeetingUi() {
    Journal::record("CMeetingManager::releaseMeetingUi");
    delete meetingUi_;
    // Reset so that getMeetingUi gives null and the next createMeetingUi builds a new window.
    meetingUi_ = nullptr;
}

void CMeetingManager::initMeeting() {
    Journal::record("CMeetingManager::initMeeting");
    closeFlag_ = false;
    if (!shareUi_) shareUi_ = new FloatingWindow;
}

void CMeetingManager::releaseMeeting() {
    Journal::record("CMeetingManager::releaseMeeting");
    delete shareUi_;
    shareUi_ = nullptr;
    meetingType_ = 0;
}

IMeetingUI* CMeetingManager::getMeetingUi() {
    return meetingUi_;
}

IFloatingWindow* CMeetingManager::getShareUi() {
    // The window can exist from initMeeting on, but it is handed out only while a share mode is
    // set.
    return meetingType_ != 0 ? shareUi_ : nullptr;
}

void CMeetingManager::SetAction(IConfMainAction* action) {
    Journal::record(std::string("CMeetingManager::SetAction(") + (action ? "action" : "null") + ")");
    action_ = action;
}

void CMeetingManager::setIsCreateMeeting(bool creating) {
    Journal::record("CMeetingManager::setIsCreateMeeting(" + flag(creating) + ")");
}

void CMeetingManager::setCloseFlag(bool closing) {
    Journal::record("CMeetingManager::setCloseFlag(" + flag(closing) + ")");
    closeFlag_ = closing;
}

void CMeetingManager::appCallClose(bool called) {
    Journal::record("CMeetingManager::appCallClose(" + flag(called) + ")");
    appCallClose_ = called;
}

void CMeetingManager::switchToShareMode(bool share, bool screen) {
    Journal::record("CMeetingManager::switchToShareMode(" + flag(share) + "," + flag(screen) + ")");
    // Not sharing is 0, sharing with `screen` is 1 and without it 2. Leaving share mode keeps the
    // window for the next share.
    meetingType_ = share ? (screen ? 1 : 2) : 0;
    if (share && !shareUi_) shareUi_ = new FloatingWindow;
}

void CMeetingManager::setSystemTray(KVSystemTray* tray) {
    Journal::record("CMeetingManager::setSystemTray");
    // This form of connect is resolved by name at run time: renaming the signal or the slot still
    // compiles but breaks the link.
    if (tray) connect(tray, SIGNAL(activedByClick()), this, SLOT(onTrayClicked()));
}

void CMeetingManager::setT5StartMeetingUI(IT5StartMeetingUI* dialog) {
    Journal::record("CMeetingManager::setT5StartMeetingUI");
    t5StartMeetingUi_ = dialog;
}

void CMeetingManager::onTrayClicked() {
    // Qt counts a minimized window as visible, so a tray click restores one, while a hidden window
    // stays hidden.
    if (meetingUi_ && meetingUi_->isVisible()) meetingUi_->onClickOnDock();
}

void CMeetingManager::OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) {
    // std::to_string promotes the unsigned char values to int, so state 1 is written as the digit
    // 1 and not as a character.
    Journal::record("CMeetingManager::OnUserVideoState(" + std::to_string(userId) + "," + std::to_string(state) + "," +
                    std::to_string(channel) + ")");
}

void CMeetingManager::OnCloseRoom(int reason) {
    Journal::record("CMeetingManager::OnCloseRoom(" + std::to_string(reason) + ")");
    // Adds a journal entry of its own after the OnCloseRoom one, and sets the flag before any
    // receiver hears the close request.
    setCloseFlag(true);
    emit KVSignaler::instance()->sig_meeting_closeRequest();
}

void CMeetingManager::OnSessionReconnecting(uint16_t) {
    Journal::record("CMeetingManager::OnSessionReconnecting");
    emit KVSignaler::instance()->sig_meeting_reconnectRequest();
}

void CMeetingManager::OnSessionReconnected(uint16_t) {
    Journal::record("CMeetingManager::OnSessionReconnected");
    MeetingResponse response;
    response.ok = true;
    response.reconnected = true;
    emit KVSignaler::instance()->sig_meeting_reconnectResponse(response);
}

// Uses the same signal as OnSessionReconnected; receivers tell the two apart by ok and
// sessionClosed.
void CMeetingManager::OnSessionClosed(uint16_t) {
    Journal::record("CMeetingManager::OnSessionClosed");
    MeetingResponse response;
    response.ok = false;
    response.sessionClosed = true;
    emit KVSignaler::instance()->sig_meeting_reconnectResponse(response);
}

// --- T5StartMeetingUI -------------------------------------------------------------------------

T5StartMeetingUI::T5StartMeetingUI() {
    QVBoxLayout* layout = frame(this, "T5StartMeetingUI", QStringLiteral("选择会议设备"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("deviceList"));
    layout->addWidget(list_);
    auto* confirm = new QPushButton(QStringLiteral("确定"), this);
    confirm->setObjectName(QStringLiteral("okBtn"));
    layout->addWidget(confirm);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelBtn"));
    layout->addWidget(cancelButton);
    // currentRow() is -1 when nothing is selected, which choose() treats like the local row.
    connect(confirm, &QPushButton::clicked, this, [this] { choose(list_->currentRow()); });
    connect(cancelButton, &QPushButton::clicked, this, &T5StartMeetingUI::cancel);
    T5::T5BizService* t5 = T5::T5BizService::instance();
    connect(t5, &T5::T5BizService::signal_localFreeT5Device, this, &T5StartMeetingUI::onFreeDevices);
    connect(t5, &T5::T5BizService::signal_getT5Control, this, &T5StartMeetingUI::onControl);
    Journal::record("T5StartMeetingUI()");
}

void T5StartMeetingUI::reinit() {
    Journal::record("T5StartMeetingUI::reinit");
    handClose_ = false;
    changeDevice_ = false;
    asked_ = 0;
    ids_.clear();
    list_->clear();
    // Row 0 is the local machine and has no entry in ids_, so a device's id sits one place lower:
    // row 3 is ids_.at(2).
    list_->addItem(QStringLiteral("本机"));
    list_->setCurrentRow(0);
}

void T5StartMeetingUI::show() {
    Journal::record("T5StartMeetingUI::show");
    QWidget::show();
}

void T5StartMeetingUI::handClose() {
    Journal::record("T5StartMeetingUI::handClose");
    handClose_ = true;
    close();
}

int T5StartMeetingUI::rows() const {
    return list_->count();
}

void T5StartMeetingUI::choose(int row) {
    Journal::record("T5StartMeetingUI::choose(" + std::to_string(row) + ")");
    // Without a usable device row the meeting is requested at once, with quint64(-1) in place of a
    // device id.
    if (row <= 0 || row > ids_.size()) {
        changeDevice_ = true;
        hide();
        emit requestMeeting(false, quint64(-1));
        return;
    }
    // The device takes part once its control is granted.
    asked_ = ids_.at(row - 1);
    // asked_ is set before the request, so onControl recognises an answer that arrives during the
    // call. On true the dialog stays open until that answer; on false the meeting goes ahead
    // without a device.
    if (!T5::T5BizService::instance()->getT5Control(asked_, false)) {
        asked_ = 0;
        changeDevice_ = true;
        hide();
        emit requestMeeting(false, quint64(-1));
    }
}

void T5StartMeetingUI::cancel() {
    Journal::record("T5StartMeetingUI::cancel");
    // The paths that emit requestMeeting set this to true; cancelling leaves it false.
    changeDevice_ = false;
    hide();
    emit cancelMeeting();
}

void T5StartMeetingUI::onFreeDevices(QVector<T5::T5DeviceInfo> devices, bool isStartMeeting) {
    Journal::record("T5StartMeetingUI::freeDevices(" + std::to_string(devices.size()) + ")");
    // With no device to offer at a meeting's start there is nothing to choose, so the visible
    // dialog answers for the user.
    if (devices.isEmpty() && isStartMeeting && isVisible()) {
        changeDevice_ = true;
        hide();
        emit requestMeeting(false, quint64(-1));
        return;
    }
    // Both lists grow together to keep the row-to-id mapping; they are emptied in reinit.
    for (const T5::T5DeviceInfo& device : devices) {
        ids_.append(device.t5id);
        list_->addItem(QString::fromStdString(device.name));
    }
}

void T5StartMeetingUI::onControl(uint64_t t5id, bool success, T5::Base::T5StateType) {
    // Zero means no request is pending. Answers for another device, or after the first answer, are
    // ignored and not recorded.
    if (asked_ == 0 || t5id != asked_) return;
    Journal::record("T5StartMeetingUI::control(" + flag(success) + ")");
    asked_ = 0;
    changeDevice_ = true;
    hide();
    // A refusal still requests the meeting, without a device: id 7 granted gives (true, 7),
    // refused gives (false, quint64(-1)).
    emit requestMeeting(success, success ? quint64(t5id) : quint64(-1));
}

// --- T5ZoomDemo -------------------------------------------------------------------------------

void T5ZoomDemo::reSetZoom() {
    // Recording the call is its whole effect; no zoom state is kept.
    Journal::record("T5ZoomDemo::reSetZoom");
}

}  // namespace standin
