/*
 * Shows the choosable devices as list rows, keeps one row ticked, and turns the confirmed row into
 * a start, a switch or a plain close. Rows are rebuilt when the device client reports the free
 * devices; a click moves the tick, and confirming reads the list's current row. Outside a meeting
 * the choice leaves through requestMeeting, for a device only after the client grants control;
 * during one, the old device is let go before control of the new one is asked for. Two flags,
 * cleared at each showing, tell the caller what was decided.
 */
#include "ui/settings/T5StartMeetingUI.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPushButton>

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/shell/GuiCommon.h"
#include "t5/MeetingStator.h"
#include "ui/settings/SettingsResources.h"
#include "ui/settings/T5DeviceSeams.h"
#include "ui/settings/T5StartMeetingCell.h"
#include "uikit/KvTitleBar.h"

// `rows` and the list widget are changed together here: a row whose item is not in the map can be
// neither ticked nor confirmed.
class T5StartMeetingUIPrivate {
public:
    explicit T5StartMeetingUIPrivate(T5StartMeetingUI* q) : q(q) {}

    // The tick goes first because it points at one of the cells deleted next; the map is emptied
    // before the list frees the items that are its keys.
    void clearRows() {
        ticked = nullptr;
        for (auto it = rows.begin(); it != rows.end(); ++it) delete it.value();
        rows.clear();
        q->list_->clear();
    }

    // The computer row becomes the current one, so confirming without a click picks the computer.
    void addPcRow() {
        auto* cell = new T5StartMeetingCell;
        cell->setPCDevice();
        auto* item = new QListWidgetItem;
        item->setSizeHint(cell->size());
        q->list_->addItem(item);
        q->list_->setItemWidget(item, cell);
        q->list_->setCurrentItem(item);
        rows.insert(item, cell);
        cell->setStyleSheet(
            QStringLiteral("QLabel#devicePictrueLabel{image: url(:/new/prefix1/image/skin/PCLogo.png);}"));
        // Ticks the row by the same path as a user's click. The slot looks the cell up in `rows`,
        // so the insert above has to come first.
        emit q->list_->itemClicked(item);
    }

    // A device row is neither made current nor ticked, which leaves the choice on the computer
    // row.
    void addDeviceRow(const T5::T5DeviceInfo& info) {
        auto* cell = new T5StartMeetingCell;
        cell->setT5Device(info);
        auto* item = new QListWidgetItem;
        item->setSizeHint(cell->size());
        q->list_->addItem(item);
        q->list_->setItemWidget(item, cell);
        rows.insert(item, cell);
    }

    T5StartMeetingUI* q;
    KVSignalerGuard guard;
    QMap<QListWidgetItem*, T5StartMeetingCell*> rows;
    T5StartMeetingCell* ticked = nullptr;
    // Set when a confirmed row calls for a start or a switch; stays false when the dialog merely
    // closes.
    bool changeDevice = false;
    // Follows the confirmed row alone, so it is also true when the computer was already in use.
    bool changeToPC = false;
    bool handClose = false;
    KvTitleBar* title = nullptr;
    QLabel* label = nullptr;
};

T5StartMeetingUI::T5StartMeetingUI(T5DeviceSeams& seams, QWidget* parent)
    : QDialog(parent), seams_(seams), d(std::make_shared<T5StartMeetingUIPrivate>(this)) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("T5StartMeetingUI"));
    resize(450, 455);
    setWindowTitle(QString());
    d->title = new KvTitleBar(this, true);
    d->title->setObjectName(QStringLiteral("titileWidget"));
    d->title->setGeometry(0, 0, 450, 40);
    d->label = new QLabel(this);
    d->label->setObjectName(QStringLiteral("label"));
    d->label->setGeometry(30, 60, 151, 25);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("listWidget"));
    list_->setGeometry(30, 100, 390, 280);
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("confirmBtn"));
    confirm_->setGeometry(200, 410, 100, 30);
    // Set before the sheet is loaded: property selectors are evaluated when a sheet is applied,
    // and a later change would need a repolish.
    confirm_->setProperty("type", QStringLiteral("left"));
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelBtn"));
    cancel_->setGeometry(310, 410, 100, 30);
    cancel_->setProperty("type", QStringLiteral("right"));

    d->title->dontMoveButtons();
    d->title->setFlags(19);
    // Closing from the title bar counts as a cancel, so cancelMeeting goes out there too.
    d->title->resetClosefunc([this] {
        onCancelBtnClicked();
        return true;
    });
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The rows' device picture and check mark, and the two buttons' looks, come from the
    // settings windows' sheet; the computer row's own rule still wins for its picture.
    settings::initResources();
    GuiCommon::loadQss(this, QStringLiteral("setting.qss"));
    // The window manager is not bypassed: such windows get no keyboard focus under X11.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    connect(cancel_, &QPushButton::clicked, this, [this](bool) { onCancelBtnClicked(); });
    connect(confirm_, &QPushButton::clicked, this, [this](bool) { onConfirmBtnClicked(); });
    connect(list_, &QListWidget::itemClicked, this, &T5StartMeetingUI::onListItemActived);
    T5::T5BizService* service = T5::T5BizService::instance();
    // The leading 2 and 1 are what Qt's SIGNAL() and SLOT() put in front. Such signatures are
    // matched as text at run time, so a changed parameter list must be changed here as well.
    d->guard.append(service, "2signal_getT5Control(uint64_t,bool,T5::Base::T5StateType)", this,
                    "1onGetT5ControlBack(uint64_t,bool,T5::Base::T5StateType)");
    d->guard.append(service, "2signal_localFreeT5Device(QVector<T5DeviceInfo>,bool)", this,
                    "1onLocalFreeT5DeviceBack(QVector<T5DeviceInfo>,bool)");
    current_.clear();
    // Needs the title bar, the label and both buttons, hence last.
    retranslate();
}

T5StartMeetingUI::~T5StartMeetingUI() {
    // list_ is still alive here; Qt deletes child widgets later, in the base destructor.
    d->clearRows();
}

// Showing the dialog does not clear this flag, so a reused dialog needs this call before
// isHandClose() can tell anything about the new round.
void T5StartMeetingUI::reinit() {
    d->handClose = false;
}

// Closes without cancelMeeting or the meeting-end signal, unlike the cancel button; the flag lets
// the caller tell the two apart.
void T5StartMeetingUI::handClose() {
    d->handClose = true;
    close();
}

bool T5StartMeetingUI::isHandClose_() const {
    return d->handClose;
}

bool T5StartMeetingUI::changeDevice() {
    return d->changeDevice;
}

void T5StartMeetingUI::runModal(bool computerOnly) {
    // With no free device but one under control, the computer is the only way back.
    if (computerOnly) addPcDevice();
    // Blocks until the dialog is hidden. The outcome flags stay readable until the next showing.
    exec();
}

bool T5StartMeetingUI::changeToPC() const {
    return d->changeToPC;
}

void T5StartMeetingUI::addPcDevice() {
    d->clearRows();
    d->addPcRow();
}

T5::T5DeviceInfo T5StartMeetingUI::getCurT5DeviceInfo() const {
    return current_;
}

// Walks the list because the map is sorted by item address, not by row.
QVector<T5StartMeetingCell*> T5StartMeetingUI::cells() const {
    QVector<T5StartMeetingCell*> out;
    for (int i = 0; i < list_->count(); ++i) out.push_back(d->rows.value(list_->item(i)));
    return out;
}

void T5StartMeetingUI::onListItemActived(QListWidgetItem* item) {
    T5StartMeetingCell* cell = d->rows.value(item);
    // A second click on the ticked row must stop here: the steps below would show its mark and
    // then hide it again.
    if (!cell || cell == d->ticked) return;
    cell->showCheckImage(true);
    if (d->ticked) d->ticked->showCheckImage(false);
    d->ticked = cell;
}

void T5StartMeetingUI::onLocalFreeT5DeviceBack(QVector<T5DeviceInfo> vecT5Device, bool isStartMeeting) {
    d->clearRows();
    d->addPcRow();
    // With no device to choose from there is nothing to ask: the computer row just added is
    // current, so this confirms it.
    if (isStartMeeting && vecT5Device.isEmpty()) onConfirmBtnClicked();
    for (const T5::T5DeviceInfo& info : vecT5Device) d->addDeviceRow(info);
}

void T5StartMeetingUI::askControl(uint64_t id) {
    // A request that never left gets no answer: treat it as refused so the waiting flow ends.
    if (!T5::T5BizService::instance()->getT5Control(id, false)) {
        qWarning() << "T5StartMeetingUI: control request for" << id << "could not be sent";
        emit requestMeeting(false, kNoDevice);
    }
}

// Without a current row this only closes. Otherwise the path depends on whether a meeting runs and
// whether a device already serves it.
void T5StartMeetingUI::onConfirmBtnClicked() {
    QListWidgetItem* item = list_->currentItem();
    T5StartMeetingCell* cell = item ? d->rows.value(item) : nullptr;
    if (!cell) {
        close();
        return;
    }
    const uint64_t id = cell->getDeiveID();
    const bool pc = id == 0;
    d->changeToPC = pc;
    T5::T5BizService* service = T5::T5BizService::instance();
    MeetingStator* stator = MeetingStator::instance();
    T5DeviceSeams& seams = seams_;
    if (!seams.inMeeting()) {
        d->changeDevice = true;
        // Closed before the request goes out, so closeEvent has run by the time a receiver of
        // requestMeeting acts.
        close();
        if (pc)
            emit requestMeeting(false, kNoDevice);
        else
            askControl(id);
        return;
    }
    if (stator->isT5Meeting()) {
        const uint64_t current = MeetingStator::widen(stator->t5id());
        // The device in use was picked again: nothing is released and changeDevice stays false.
        if (!pc && id == current) {
            close();
            return;
        }
        // With device 7 in use, confirming 9 releases 7 and then asks for 9; confirming the
        // computer (id 0) releases 7 and asks for nothing.
        d->changeDevice = true;
        close();
        service->t5exitMeeting(current, 0);
        seams.t5Exit();
        if (!pc) askControl(id);
        return;
    }
    // The meeting already runs on this computer, so there is nothing to switch.
    if (pc) {
        close();
        return;
    }
    d->changeDevice = true;
    close();
    askControl(id);
}

// The meeting-end signal is sent only when no meeting runs, so cancelling a device change leaves
// the running meeting alone.
void T5StartMeetingUI::onCancelBtnClicked() {
    if (!seams_.inMeeting()) emit KVSignaler::instance()->sig_meeting_end();
    close();
    emit cancelMeeting();
}

// Answers askControl. A grant starts a meeting through requestMeeting, or joins the device to the
// one already running.
void T5StartMeetingUI::onGetT5ControlBack(uint64_t t5id, bool sucess, T5::Base::T5StateType deviceState) {
    T5DeviceSeams& seams = seams_;
    if (sucess) {
        if (!seams.inMeeting()) {
            emit requestMeeting(true, t5id);
            return;
        }
        T5::T5BizService* service = T5::T5BizService::instance();
        service->t5SyncTimeZone(GuiCommon::getCurTimeZone(),
                                MeetingStator::widen(MeetingStator::instance()->t5id()));
        // The loading display appears only if the join call reports success.
        if (service->t5joinMeeting(t5id, seams.localUserId(), seams.roomId())) seams.showT5JoinLoading();
        return;
    }
    // States 3 and 0 are explained to the user as busy and offline; other states are refused
    // without a message, but the request below still ends the wait.
    if (deviceState == 3)
        KVMessageBox::infomation(QStringLiteral("Korvani"), tr("Varlo忙碌中"), KVMessageBox::OkButton,
                                 nullptr, KV::KVMsgboxType(1), tr("确定"));
    else if (deviceState == 0)
        KVMessageBox::infomation(QStringLiteral("Korvani"), tr("Varlo离线"), KVMessageBox::OkButton, nullptr,
                                 KV::KVMsgboxType(1), tr("确定"));
    emit requestMeeting(false, kNoDevice);
}

void T5StartMeetingUI::showEvent(QShowEvent* event) {
    // The flags tell the outcome of this showing only.
    d->changeDevice = false;
    d->changeToPC = false;
    QDialog::showEvent(event);
    // Paired with the opposite signal in closeEvent.
    emit KVSignaler::instance()->sig_systemTrayMenuShow(false);
    activateWindow();
}

void T5StartMeetingUI::closeEvent(QCloseEvent* event) {
    emit KVSignaler::instance()->sig_t5StartMeetingUIClosed();
    emit KVSignaler::instance()->sig_systemTrayMenuShow(true);
    // Accepted directly rather than through QDialog::closeEvent, which would go by way of
    // reject().
    event->accept();
}

void T5StartMeetingUI::retranslate() {
    d->title->setTitle(tr("选择会议设备"));
    d->label->setText(tr("设备列表"));
    confirm_->setText(tr("确定"));
    cancel_->setText(tr("取消"));
}

void T5StartMeetingUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
