/*
 * Shows a small pop-up with up to one visible camera entry and a settings button, and writes the
 * picked camera into the AV configuration. showWidget empties the rows and fills the first one
 * anew at each opening, so a changed device shows up the next time. A click on a row runs
 * onRadioBtnClicked, which compares the pick with the stored index and restarts the local video
 * when they differ. The configuration is read afresh in each step, and curCamera_ just remembers
 * the last pick.
 */
#include "ui/meeting/CameraChooseUI.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/actions/IConfMainAction.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "interfaces/IVideoDevice.h"
#include "t5/MeetingStator.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/DeviceChooserCommon.h"

namespace {
// The number of radio button members. The pointer tables in setupUi and radio() have exactly this
// many entries, so a larger value needs both tables and a new member.
constexpr int kSlots = 4;
// The engine is told this capacity, while showWidget's buffer holds one character more, index 256,
// for the terminator.
constexpr uint32_t kNameChars = 256;
}  // namespace

// The loop fills the members through a table of pointers to them. The object names it gives,
// radioButton_1 to radioButton_4, are what onRadioBtnClicked compares to find the row, so they
// must stay unique.
void Ui_CameraChooseUI::setupUi(QWidget* chooser) {
    chooser->setObjectName(QStringLiteral("CameraChooseUI"));
    chooser->resize(282, 179);
    chooser->setProperty("type", QStringLiteral("floatWidget"));
    verticalLayout = new QVBoxLayout(chooser);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    groupBox = new QGroupBox(chooser);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* layout = new QVBoxLayout(groupBox);
    layout->setContentsMargins(25, 19, 0, 0);
    QRadioButton** radios[] = {&radioButton_1, &radioButton_2, &radioButton_3, &radioButton_4};
    for (int i = 0; i < kSlots; ++i) {
        *radios[i] = new QRadioButton(groupBox);
        (*radios[i])->setObjectName(QStringLiteral("radioButton_%1").arg(i + 1));
        layout->addWidget(*radios[i]);
    }
    verticalLayout->addWidget(groupBox);
    const devicechooser::SettingsRow row = devicechooser::addSettingsRow(chooser, verticalLayout);
    widget = row.widget;
    horizontalLayout = row.layout;
    settingBtn = row.button;
    label = row.label;
    // Comes last, because it sets texts on the group box, the radio buttons, and the button and
    // label that addSettingsRow has just made.
    retranslateUi(chooser);
}

// Gives the radio buttons general captions; showWidget clears them before it puts in a device
// name. The window title is blanked here, so a caller that wants one sets it afterwards.
void Ui_CameraChooseUI::retranslateUi(QWidget* chooser) {
    chooser->setWindowTitle(QString());
    groupBox->setTitle(QCoreApplication::translate("CameraChooseUI", "摄像头"));
    radioButton_1->setText(QCoreApplication::translate("CameraChooseUI", "摄像头1"));
    radioButton_2->setText(QCoreApplication::translate("CameraChooseUI", "摄像头2"));
    radioButton_3->setText(QCoreApplication::translate("CameraChooseUI", "摄像头3"));
    radioButton_4->setText(QCoreApplication::translate("CameraChooseUI", "摄像头4"));
    settingBtn->setText(QCoreApplication::translate("CameraChooseUI", "摄像头设置"));
    label->setText(QString());
}

// Maps 0 to 3 to the buttons and gives null for any other index. The loops in this class stay
// below kSlots and so use the result unchecked.
QRadioButton* Ui_CameraChooseUI::radio(int index) const {
    QRadioButton* const all[] = {radioButton_1, radioButton_2, radioButton_3, radioButton_4};
    return index >= 0 && index < kSlots ? all[index] : nullptr;
}

CameraChooseUI::CameraChooseUI(QWidget* parent) : FloatChildUi(parent), ui_(new Ui_CameraChooseUI) {
    ui_->setupUi(this);
    setWindowTitle(QObject::tr("摄像头设置"));
    // The clicked signal comes from the user or an explicit emit, not from setChecked. Checking a
    // button in the constructor or in showWidget therefore does not restart the video.
    for (int i = 0; i < kSlots; ++i)
        connect(ui_->radio(i), &QRadioButton::clicked, this, &CameraChooseUI::onRadioBtnClicked);
    connect(ui_->settingBtn, &QPushButton::clicked, this, &CameraChooseUI::onSettingBtnClicked);
    ui_->radioButton_1->setChecked(true);
    curCamera_ = 0;
}

CameraChooseUI::~CameraChooseUI() {
    delete ui_;
}

// The session is not owned here. Until it is set, container() gives null and a pick changes no
// configuration.
void CameraChooseUI::setMeetingManager(MeetingSession* manager) {
    manager_ = manager;
}

IConfDataContainer* CameraChooseUI::container() const {
    return manager_ ? manager_->container() : nullptr;
}

// Without a configuration object the index is the one a freshly built AVParam holds.
IVideoDevice* CameraChooseUI::getVideoDevice() {
    IConfDataContainer* box = container();
    if (!box) return nullptr;
    AVParam param;
    if (IConfConfig* config = box->GetConfConfig()) config->ReadAVParam(param);
    return box->GetVideoDevice(param.DefaultVideoCapIndex);
}

void CameraChooseUI::clearUi() {
    for (int i = 0; i < kSlots; ++i) {
        ui_->radio(i)->setText(QString());
        ui_->radio(i)->hide();
    }
}

void CameraChooseUI::showWidget() {
    qDebug() << "CameraChooseUI::showWidget";
    clearUi();
    // In a device meeting this computer's cameras are not asked at all. The single row is
    // information: onRadioBtnClicked returns early in such a meeting.
    if (MeetingStator::instance()->isT5Meeting()) {
        ui_->radioButton_1->setText(tr("Varlo摄像头"));
        ui_->radioButton_1->show();
        FloatChildUi::showWidget();
        return;
    }
    IVideoDevice* video = getVideoDevice();
    AVParam param;
    IConfDataContainer* box = container();
    if (IConfConfig* config = box ? box->GetConfConfig() : nullptr) config->ReadAVParam(param);
    // Only the first camera is listed; the others are chosen in the settings dialog.
    if (video && video->GetCapDevicesCount() > 0) {
        // Zeroed first, so the text is empty if the call writes nothing, and ended by hand below
        // in case the name fills all 256 characters.
        wchar_t name[kNameChars + 1] = {};
        video->GetCapDeviceInfo(0, name, kNameChars);
        name[kNameChars] = L'\0';
        ui_->radioButton_1->setText(devicechooser::deviceName(name, kNameChars));
        ui_->radioButton_1->show();
        // With another index stored, the check mark stays as it was.
        if (param.DefaultVideoCapIndex == 0) ui_->radioButton_1->setChecked(true);
    }
    FloatChildUi::showWidget();
}

// Needs a signal sender, so a direct call does nothing. Example: with index 1 stored, a click on
// the first row gives index 0, switches the video to 0, stores 0 and switches the video to 2. With
// 0 already stored the pop-up just closes.
void CameraChooseUI::onRadioBtnClicked(bool on) {
    QObject* from = sender();
    if (!on || !from || MeetingStator::instance()->isT5Meeting()) return;
    int index = -1;
    for (int i = 0; i < kSlots; ++i)
        if (ui_->radio(i)->objectName() == from->objectName()) index = i;
    if (index < 0) return;
    curCamera_ = index;
    IConfDataContainer* box = container();
    IConfConfig* config = box ? box->GetConfConfig() : nullptr;
    AVParam param;
    // The whole record is read before one field is changed, so that writing it back keeps the
    // other AV settings.
    if (config) config->ReadAVParam(param);
    if (config && param.DefaultVideoCapIndex != curCamera_) {
        IConfMainAction* action = manager_ ? manager_->getMainAction() : nullptr;
        // The video is stopped while the old index is still stored, and started again after the
        // new one is written. Without a main action the choice is stored all the same.
        if (action) action->DoSwitchVideoState(0);
        param.DefaultVideoCapIndex = curCamera_;
        config->WriteAVParam(param);
        // The new camera starts also when the video was off before the pick.
        if (action) action->DoSwitchVideoState(2);
    }
    FloatChildUi::hide();
}

void CameraChooseUI::onSettingBtnClicked() {
    IVideoDevice* video = getVideoDevice();
    // With a single camera the settings button also counts as picking it. The emit runs
    // onRadioBtnClicked at once with radioButton_1 as the sender, so a stored index other than 0
    // is put right before the dialog opens.
    if (video && video->GetCapDevicesCount() == 1) emit ui_->radioButton_1->clicked(true);
    // Hidden before runSettings, which may block in a modal dialog until the user closes it.
    FloatChildUi::hide();
    devicechooser::runSettings(manager_ ? manager_->context().hooks : nullptr, 4, nullptr);
}

void CameraChooseUI::retranslate() {
    ui_->retranslateUi(this);
    // Must follow retranslateUi, which has just emptied the title.
    setWindowTitle(QObject::tr("摄像头设置"));
}

void CameraChooseUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FloatChildUi::changeEvent(event);
}
