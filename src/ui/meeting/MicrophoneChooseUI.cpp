/*
 * Builds the audio pop-up from two groups of four radio buttons and keeps the chosen microphone
 * and speaker as slot numbers. Showing it empties all slots, then fills them from the meeting-room
 * device's lists or from this computer's audio device, and reads the checked buttons back into the
 * slot numbers. A click updates one slot number, sends the microphone and speaker together to the
 * device service or the local audio configuration, and hides the pop-up. A device refresh signal
 * refills the slots through the same helpers.
 */
#include "ui/meeting/MicrophoneChooseUI.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/messagebox/MessageboxManage.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/ConfParams.h"
#include "interfaces/IAudioDevice.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/DeviceChooserCommon.h"

namespace {

// Slots per group. Speaker slot i is radio kSlots + i, so speaker 2 is radio 6. The name tables in
// setupUi and the eight entries of radio() are written out for four slots and must change along
// with this number.
constexpr int kSlots = 4;
constexpr uint32_t kNameChars = 256;

// Fills the caller's array with kSlots radios, so `radios` and `names` must both hold that many.
// Radio buttons with the same parent exclude one another, so giving each group its own box lets a
// microphone and a speaker be checked at the same time.
QGroupBox* groupOf(QWidget* parent, const char* name, QRadioButton** radios, const char* const* names) {
    auto* group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(25, 19, 0, 0);
    for (int i = 0; i < kSlots; ++i) {
        radios[i] = new QRadioButton(group);
        radios[i]->setObjectName(QLatin1String(names[i]));
        layout->addWidget(radios[i]);
    }
    return group;
}

}  // namespace

void Ui_MicrophoneChooseUI::setupUi(QWidget* chooser) {
    chooser->setObjectName(QStringLiteral("MicrophoneChooseUI"));
    chooser->resize(332, 293);
    chooser->setProperty("type", QStringLiteral("floatWidget"));
    verticalLayout = new QVBoxLayout(chooser);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    static const char* const mics[] = {"radioButton", "radioButton_2", "radioButton_3", "radioButton_4"};
    static const char* const speakers[] = {"radioButton_5", "radioButton_6", "radioButton_7",
                                           "radioButton_8"};
    QRadioButton* m[kSlots];
    QRadioButton* s[kSlots];
    groupBox = groupOf(chooser, "groupBox", m, mics);
    groupBox->setMinimumHeight(10);
    groupBox_2 = groupOf(chooser, "groupBox_2", s, speakers);
    radioButton = m[0];
    radioButton_2 = m[1];
    radioButton_3 = m[2];
    radioButton_4 = m[3];
    radioButton_5 = s[0];
    radioButton_6 = s[1];
    radioButton_7 = s[2];
    radioButton_8 = s[3];
    verticalLayout->addWidget(groupBox);
    verticalLayout->addWidget(groupBox_2);
    const devicechooser::SettingsRow row = devicechooser::addSettingsRow(chooser, verticalLayout);
    widget = row.widget;
    horizontalLayout = row.layout;
    settingBtn = row.button;
    label = row.label;
    // Comes last because it writes to the groups, the radios, the settings button and the label,
    // which must all exist by then.
    retranslateUi(chooser);
}

void Ui_MicrophoneChooseUI::retranslateUi(QWidget* chooser) {
    chooser->setWindowTitle(QString());
    groupBox->setTitle(QCoreApplication::translate("MicrophoneChooseUI", "麦克风"));
    groupBox_2->setTitle(QCoreApplication::translate("MicrophoneChooseUI", "扬声器"));
    radioButton->setText(QCoreApplication::translate("MicrophoneChooseUI", "电脑麦克风"));
    radioButton_2->setText(QCoreApplication::translate("MicrophoneChooseUI", "麦克风1"));
    radioButton_3->setText(QCoreApplication::translate("MicrophoneChooseUI", "麦克风2"));
    radioButton_4->setText(QCoreApplication::translate("MicrophoneChooseUI", "麦克风3"));
    radioButton_5->setText(QCoreApplication::translate("MicrophoneChooseUI", "电脑扬声器"));
    radioButton_6->setText(QCoreApplication::translate("MicrophoneChooseUI", "扬声器1"));
    radioButton_7->setText(QCoreApplication::translate("MicrophoneChooseUI", "扬声器2"));
    radioButton_8->setText(QCoreApplication::translate("MicrophoneChooseUI", "扬声器3"));
    settingBtn->setText(QCoreApplication::translate("MicrophoneChooseUI", "音频设置"));
    label->setText(QString());
}

// Returns null for an index outside 0 to 7. Callers here use the result unchecked, so they must
// keep their index in that range.
QRadioButton* Ui_MicrophoneChooseUI::radio(int index) const {
    QRadioButton* const all[] = {radioButton,   radioButton_2, radioButton_3, radioButton_4,
                                 radioButton_5, radioButton_6, radioButton_7, radioButton_8};
    return index >= 0 && index < 8 ? all[index] : nullptr;
}

MicrophoneChooseUI::MicrophoneChooseUI(QWidget* parent)
    : FloatChildUi(parent), ui_(new Ui_MicrophoneChooseUI) {
    ui_->setupUi(this);
    setWindowTitle(QObject::tr("音频设置"));
    for (int i = 0; i < 2 * kSlots; ++i)
        connect(ui_->radio(i), &QRadioButton::clicked, this, &MicrophoneChooseUI::onRadioBtnClicked);
    connect(ui_->settingBtn, &QPushButton::clicked, this, &MicrophoneChooseUI::onSettingBtnClicked);
    connect(MeetingStator::instance(), &MeetingStator::sig_flushT5DeviceInfo, this,
            &MicrophoneChooseUI::slot_flushT5DeviceInfo);
    // setChecked does not emit clicked, so this preselection of the first slots applies no audio
    // settings.
    ui_->radioButton->setChecked(true);
    ui_->radioButton_5->setChecked(true);
    curMic_ = 0;
    curSpeaker_ = 0;
}

MicrophoneChooseUI::~MicrophoneChooseUI() {
    disconnect(MeetingStator::instance(), nullptr, this, nullptr);
    // Frees only the struct of pointers. The widgets it points to are children of the chooser and
    // go with the QWidget base.
    delete ui_;
}

void MicrophoneChooseUI::setMeetingManager(MeetingSession* manager) {
    manager_ = manager;
}

IConfDataContainer* MicrophoneChooseUI::container() const {
    return manager_ ? manager_->container() : nullptr;
}

// Stores the point where the pop-up's bottom left corner belongs; slot_flushT5DeviceInfo uses it
// to place the window again after a refill.
void MicrophoneChooseUI::setCurPos(QPoint pos) {
    pos_ = pos;
}

// Codes 2 and 3 share one label but keep separate slots, so the two entries differ only by their
// position.
QString MicrophoneChooseUI::t5MicrophoneLabel(int code) {
    switch (code) {
        case 0:
            return QObject::tr("Varlo内置麦克风");
        case 1:
            return QObject::tr("HDMI");
        case 2:
        case 3:
            return QObject::tr("USB外接麦克风");
        default:
            return QString();
    }
}

QString MicrophoneChooseUI::t5SpeakerLabel(int code) {
    switch (code) {
        case 0:
            return QObject::tr("Varlo内置扬声器");
        case 1:
            return QObject::tr("HDMI");
        case 2:
        case 3:
            return QObject::tr("USB外接扬声器");
        default:
            return QString();
    }
}

// Clears text and visibility but leaves the checked state alone, so a group keeps its checked
// radio until another one is set.
void MicrophoneChooseUI::clearUi() {
    for (int i = 0; i < 2 * kSlots; ++i) {
        ui_->radio(i)->setText(QString());
        ui_->radio(i)->hide();
    }
}

// Reads the checked radios back into the slot numbers. This is needed after a fill because
// setChecked does not run onRadioBtnClicked. A group with nothing checked keeps its previous
// number.
void MicrophoneChooseUI::selectSlots() {
    for (int i = 0; i < kSlots; ++i) {
        if (ui_->radio(i)->isChecked()) curMic_ = i;
        if (ui_->radio(kSlots + i)->isChecked()) curSpeaker_ = i;
    }
}

void MicrophoneChooseUI::initT5Device() {
    MeetingStator* stator = MeetingStator::instance();
    const T5::T5DeviceInfoList list = stator->getCurT5DeviceList();
    const T5::T5DeviceInfo info = stator->t5Info();
    // A code names its slot; a code outside the four slots shows nothing.
    auto fill = [this](const QVector<int>& codes, int base, int selected, QString (*label)(int)) {
        for (int code : codes) {
            if (code < 0 || code >= kSlots) continue;
            QRadioButton* radio = ui_->radio(base + code);
            radio->setText(label(code));
            radio->show();
        }
        if (selected >= 0 && selected < kSlots) ui_->radio(base + selected)->setChecked(true);
    };
    // With microphone codes 0 and 2 and audioinput 2, radios 0 and 2 are shown and radio 2 is
    // checked. The same codes in the sound list land on radios 4 and 6, because the base is
    // kSlots.
    fill(list.microphone, 0, info.audioinput, &MicrophoneChooseUI::t5MicrophoneLabel);
    fill(list.sound, kSlots, info.audiooutput, &MicrophoneChooseUI::t5SpeakerLabel);
    selectSlots();
}

// Starts from empty slots, so entries of an earlier showing cannot remain when fewer devices are
// found. During a device meeting the local audio device is not read at all.
void MicrophoneChooseUI::showWidget() {
    qDebug() << "MicrophoneChooseUI::showWidget";
    clearUi();
    IConfDataContainer* box = container();
    if (MeetingStator::instance()->isT5Meeting()) {
        initT5Device();
        FloatChildUi::showWidget();
        return;
    }
    IAudioDevice* audio = box ? box->GetAudioDevice() : nullptr;
    // Without a container or audio device the pop-up is not shown. Past this point `box` is known
    // to be non-null, which the configuration read relies on.
    if (!audio) return;
    AudioParam param;
    if (IConfConfig* config = box->GetConfConfig()) config->ReadAudioParam(param);
    // One character more than the length passed on, leaving room for the terminator written at
    // index kNameChars.
    wchar_t name[kNameChars + 1];
    const int mics = audio->GetCapDevicesCount();
    // Devices past the fourth are not listed: with six capture devices, indexes 0 to 3 get a
    // radio. The slot number is the device index itself, which is why it can be compared with the
    // stored AudioCapture.
    for (int i = 0; i < std::min(mics, kSlots); ++i) {
        // Emptied before each query, so a call that writes nothing yields an empty name and not
        // the previous device's.
        name[0] = L'\0';
        audio->GetCapDeviceInfo(i, name, kNameChars);
        name[kNameChars] = L'\0';
        const QString text = devicechooser::deviceName(name, kNameChars);
        ui_->radio(i)->setText(text);
        ui_->radio(i)->show();
        if (i == param.AudioCapture) ui_->radio(i)->setChecked(true);
        if (i == 0) firstMicName_ = text;
    }
    // The speaker group stays hidden when there is no playing device.
    ui_->groupBox_2->hide();
    const int speakers = audio->GetPlayDevicesCount();
    if (speakers > 0) {
        ui_->groupBox_2->show();
        for (int i = 0; i < std::min(speakers, kSlots); ++i) {
            name[0] = L'\0';
            audio->GetPlayDeviceInfo(i, name, kNameChars);
            name[kNameChars] = L'\0';
            const QString text = devicechooser::deviceName(name, kNameChars);
            ui_->radio(kSlots + i)->setText(text);
            ui_->radio(kSlots + i)->show();
            if (i == param.AudioPlayer) ui_->radio(kSlots + i)->setChecked(true);
            if (i == 0) firstSpeakerName_ = text;
        }
    }
    ui_->radioButton->setText(firstMicName_);
    ui_->radioButton_5->setText(firstSpeakerName_);
    FloatChildUi::showWidget();
    // Brings curMic_ and curSpeaker_ in line with the radios checked above, since a later click
    // sends both numbers even though it changes only one.
    selectSlots();
}

// Shared by all eight radios, which are told apart through sender(). A direct call has no sender
// and is ignored.
void MicrophoneChooseUI::onRadioBtnClicked(bool on) {
    QObject* from = sender();
    if (!on || !from) return;
    const QString name = from->objectName();
    int index = -1;
    // Matches by object name, so the eight names given in setupUi must stay distinct. A click on
    // radioButton_7 gives index 6 and therefore speaker slot 2.
    for (int i = 0; i < 2 * kSlots; ++i)
        if (ui_->radio(i)->objectName() == name) index = i;
    if (index < 0) return;
    if (index < kSlots)
        curMic_ = index;
    else
        curSpeaker_ = index - kSlots;
    MeetingStator* stator = MeetingStator::instance();
    if (stator->isT5Meeting()) {
        // The service takes both choices in one call, so the slot that was not clicked must
        // already hold the current device. The slot numbers double as the media type codes, as
        // they do in initT5Device.
        T5::T5BizService::instance()->setT5audioDevice(
            MeetingStator::widen(stator->t5id()), T5::T5MediaType(curMic_), T5::T5MediaType(curSpeaker_));
        FloatChildUi::hide();
        return;
    }
    IConfDataContainer* box = container();
    AudioParam param;
    IConfConfig* config = box ? box->GetConfConfig() : nullptr;
    // The stored parameters are read first so that the fields not set below keep their configured
    // values.
    if (config) config->ReadAudioParam(param);
    param.AudioCapture = curMic_;
    param.AudioPlayer = curSpeaker_;
    param.AutoAdjust = 1;
    // A missing container is reported to the user in the same way as a failed apply. The pop-up
    // closes in either case.
    if (!box || !box->ApplyAudioParam(param))
        MessageboxManage::instance()->infomation(
            5, [](MessageBoxReply) {}, QObject::tr("Korvani"), QObject::tr("音频设置失败!"),
            MeessageBoxCell::OkButton, nullptr, KV::KVMsgboxType(0), QPoint(0, 0));
    FloatChildUi::hide();
}

void MicrophoneChooseUI::onSettingBtnClicked() {
    FloatChildUi::hide();
    devicechooser::runSettings(manager_ ? manager_->context().hooks : nullptr, 8, [this](QDialog* dialog) {
        // The dialog arrives as a plain QDialog, so the signal is looked up by name at run time
        // and is relayed as the chooser's own only when the dialog has it.
        if (dialog->metaObject()->indexOfSignal("meetingIdChagned(QString)") >= 0)
            connect(dialog, SIGNAL(meetingIdChagned(QString)), this, SIGNAL(meetingIdChagned(QString)));
    });
}

// Refills the slots even while hidden, but moves the window only when it is showing.
void MicrophoneChooseUI::slot_flushT5DeviceInfo() {
    clearUi();
    initT5Device();
    if (isHidden()) return;
    // Keeps the bottom edge at the stored point when the height changes: with pos_ at y 600 and a
    // height of 293, the top goes to 307.
    if (manager_ && manager_->currentMeetingType() == 0) move(pos_.x(), pos_.y() - height());
}

void MicrophoneChooseUI::retranslate() {
    ui_->retranslateUi(this);
    // retranslateUi has just put the default captions on the first radio of each group, so the
    // device names remembered by showWidget are written back.
    ui_->radioButton->setText(firstMicName_);
    ui_->radioButton_5->setText(firstSpeakerName_);
    setWindowTitle(QObject::tr("音频设置"));
}

void MicrophoneChooseUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FloatChildUi::changeEvent(event);
}
