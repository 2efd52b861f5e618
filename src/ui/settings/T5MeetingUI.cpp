/*
 * Shows which device carries the meeting and keeps the shared MeetingStator record in step with
 * it. Answers from the device service and pushes from the hub arrive through the guarded
 * connections made in the constructor. Successful audio and volume answers are merged into the
 * device record, while a failed setting only raises a toast. There are two ways out of device
 * mode, the return button and a state push saying that the device is no longer busy, and both end
 * in the seams' t5Exit.
 */
#include "ui/settings/T5MeetingUI.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "t5/MeetingStator.h"
#include "ui/settings/T5DeviceSeams.h"
#include "uikit/KVLabel.h"
#include "uikit/KVToast.h"

class T5MeetingUIPrivate {
public:
    KVSignalerGuard guard;
};

T5MeetingUI::T5MeetingUI(T5DeviceSeams& seams, QWidget* parent)
    : QWidget(parent), seams_(seams), d(std::make_shared<T5MeetingUIPrivate>()) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("T5MeetingUI"));
    resize(928, 548);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("containerWidget"));
    outer->addWidget(container);
    auto* column = new QVBoxLayout(container);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    logo_ = new KVLabel(container);
    logo_->setObjectName(QStringLiteral("T5Logo"));
    logo_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    column->addWidget(logo_);
    auto* control = new QWidget(container);
    control->setObjectName(QStringLiteral("controlWidget"));
    // With no margins or spacing, the fixed 150 here leaves the layout picture the rest of the
    // height: 398 of the initial 548.
    control->setFixedHeight(150);
    column->addWidget(control);
    auto* row = new QHBoxLayout(control);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // Equal expanding spacers on both sides keep the text block centred when the panel grows
    // wider.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* texts = new QWidget(control);
    texts->setObjectName(QStringLiteral("widget_3"));
    texts->setMinimumWidth(800);
    row->addWidget(texts);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setObjectName(QStringLiteral("verticalLayout_3"));
    name_ = new QLabel(texts);
    name_->setObjectName(QStringLiteral("T5DeviceNamelabel"));
    name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    name_->setAlignment(Qt::AlignCenter);
    // Name and address come from the relay: never rich text.
    name_->setTextFormat(Qt::PlainText);
    textColumn->addWidget(name_);
    ip_ = new QLabel(texts);
    ip_->setObjectName(QStringLiteral("T5IPLabel"));
    ip_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ip_->setAlignment(Qt::AlignCenter);
    ip_->setTextFormat(Qt::PlainText);
    textColumn->addWidget(ip_);
    auto* buttonRow = new QWidget(texts);
    buttonRow->setObjectName(QStringLiteral("widget"));
    buttonRow->setFixedHeight(20);
    textColumn->addWidget(buttonRow);
    textColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    returnPc_ = new QPushButton(buttonRow);
    returnPc_->setObjectName(QStringLiteral("returnPCBtn"));
    returnPc_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(returnPc_);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Stand in until setLabelDeviceName() and setLabelDeviceIp() are called. They are set here and
    // not in retranslate(), which would otherwise overwrite the real device's name on a language
    // change.
    name_->setText(tr("Varlo设备名称"));
    ip_->setText(QStringLiteral("IP:192.168.1.1"));
    retranslate();

    setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(returnPc_, &QPushButton::clicked, this, [this](bool) { onReturnPCBtnClicked(); });
    KVSignaler* hub = KVSignaler::instance();
    T5::T5BizService* service = T5::T5BizService::instance();
    d->guard.append(hub, "2sig_t5DeviceNameChanged(QString)", this, "1slot_t5DeviceNameChanged(QString)");
    d->guard.append(service, "2signal_t5SwitchVideoLayout(bool)", this, "1onT5SwitchVideoLayout(bool)");
    // Spellings such as TimeZoon and Volumn belong to the signal names. Correcting one in the
    // string alone would leave it matching no signal.
    d->guard.append(service, "2signal_t5SyncTimeZoon(bool)", this, "1slot_t5SyncTimeZone(bool)");
    d->guard.append(service, "2signal_setT5Resolution(bool)", this, "1slot_setT5Resolution(bool)");
    d->guard.append(service, "2signal_setT5ZoomCamera(bool)", this, "1slot_setT5ZoomCamera(bool)");
    d->guard.append(service, "2signal_setT5audioDevice(bool,T5::T5DeviceInfoList)", this,
                    "1slot_setT5audioDevice(bool,T5::T5DeviceInfoList)");
    d->guard.append(service, "2signal_setVolumn(bool,int)", this, "1slot_setVolumn(bool,int)");
    d->guard.append(hub, "2sig_t5StateChanged(uint64_t,T5::Base::T5StateType)", this,
                    "1slot_t5StateChanged(uint64_t,T5::Base::T5StateType)");
    // State 0 is the normal layout, the same as videoLayoutChange(1) sets.
    logo_->setState(0);
}

T5MeetingUI::~T5MeetingUI() = default;

void T5MeetingUI::setLabelDeviceName(const QString& name) {
    name_->setText(name);
}

void T5MeetingUI::setLabelDeviceIp(const QString& address) {
    ip_->setText(QStringLiteral("IP:") + address);
}

// Layout numbers start at 1 and picture states at 0, so 1 becomes 0 and 2 becomes 1; a 3 leaves
// the picture as it is.
void T5MeetingUI::videoLayoutChange(int layout) {
    if (layout == 1)
        logo_->setState(0);
    else if (layout == 2)
        logo_->setState(1);
}

void T5MeetingUI::retranslate() {
    returnPc_->setText(tr("返回PC"));
}

void T5MeetingUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void T5MeetingUI::onReturnPCBtnClicked() {
    qDebug() << "T5MeetingUI: return to PC";
    // The seams outlive this panel, so with a local reference the final t5Exit call needs no
    // member, even if the service call led to the panel being closed.
    T5DeviceSeams& seams = seams_;
    // The device is told before device mode is left, because the room id is read from the running
    // meeting and would be 0 without a container.
    T5::T5BizService::instance()->t5exitMeeting(MeetingStator::widen(MeetingStator::instance()->t5id()),
                                                seams.roomId());
    seams.t5Exit();
}

void T5MeetingUI::slot_t5StateChanged(uint64_t id, T5::Base::T5StateType type) {
    MeetingStator* stator = MeetingStator::instance();
    // Three cases are ignored: no device meeting, a device that is still busy (3), and a push
    // about another device. The stored id is widened first so that the comparison is made at 64
    // bits. Any other state of the controlled device ends device mode, including 1 and 2, which
    // the device list shows as online.
    if (!stator->isT5Meeting() || type == 3 || id != MeetingStator::widen(stator->t5id())) return;
    seams_.t5Exit();
}

void T5MeetingUI::slot_t5DeviceNameChanged(QString name) {
    name_->setText(name);
}

// One text serves failed resolution, zoom, audio device and volume requests alike. Layout and time
// zone answers do not come here; they are only logged.
void T5MeetingUI::failed() {
    KVToast::instance()->showInScreen(tr("设置视频失败，请重试!"), 1500);
}

// The picture does not follow this answer; it changes through videoLayoutChange().
void T5MeetingUI::onT5SwitchVideoLayout(bool success) {
    qDebug() << "T5MeetingUI: switch video layout" << success;
}

void T5MeetingUI::slot_t5SyncTimeZone(bool success) {
    qDebug() << "T5MeetingUI: sync time zone" << success;
}

void T5MeetingUI::slot_setT5Resolution(bool success) {
    qDebug() << "T5MeetingUI: set resolution" << success;
    if (!success) failed();
}

void T5MeetingUI::slot_setT5ZoomCamera(bool success) {
    qDebug() << "T5MeetingUI: zoom camera" << success;
    if (!success) failed();
}

// On failure the record keeps its previous audio devices, since the method returns before touching
// it.
void T5MeetingUI::slot_setT5audioDevice(bool success, T5::T5DeviceInfoList deviceList) {
    qDebug() << "T5MeetingUI: set audio device" << success;
    if (!success) {
        failed();
        return;
    }
    MeetingStator* stator = MeetingStator::instance();
    // Works on a copy and replaces only the two audio fields, so that the name, volume and the
    // rest of the record survive. The copy takes effect only through setCurT5Info(); the whole
    // list is passed to the stator after that.
    T5::T5DeviceInfo info = stator->t5Info();
    info.audioinput = deviceList.audioinput;
    info.audiooutput = deviceList.audiooutput;
    stator->setCurT5Info(info);
    stator->slot_getT5DeviceInfoList(deviceList);
}

// The volume comes from the answer, not from what was requested, and is stored only on success;
// with a failure the number is merely logged.
void T5MeetingUI::slot_setVolumn(bool sucess, int vol) {
    qDebug() << "T5MeetingUI: set volume" << sucess << vol;
    if (!sucess) {
        failed();
        return;
    }
    MeetingStator* stator = MeetingStator::instance();
    T5::T5DeviceInfo info = stator->t5Info();
    // Changing this copy alone has no effect on the stator until it is handed back below.
    info.volume = vol;
    stator->setCurT5Info(info);
}
