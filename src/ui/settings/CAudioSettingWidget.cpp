/*
 * Builds the audio form and runs it in one of two modes, chosen by deviceMode(). In computer mode
 * the lists hold the audio device's entries by index, slider drags go straight to that device, and
 * simpleSave() stores the whole record. In device mode the lists hold media type codes, tests are
 * requests answered later through slots, and saveChangedData() sends one control at a time. The
 * first active() calls init(), which connects the signals and fills the form. The private object
 * holds the widgets, timers, player and the volumes that reset() puts back.
 */
#include "ui/settings/CAudioSettingWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <memory>

#include "app/hub/KVSignaler.h"
#include "app/shell/KVErrorMessage.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/ConfParams.h"
#include "interfaces/IAudioDevice.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "ui/main/UiMainShell.h"
#include "ui/settings/wavplayer/KVPlayWav.h"
#include "uikit/OwnedStyle.h"

namespace {

// Audio engine parameters the microphone slider switches.
constexpr int kParamAgc = 4100;
constexpr int kParamCapVolumeAutoAdjust = 4103;
// Counted in 200 ms timer steps: 53 steps are about 10.6 seconds of speaker animation, and the 12
// for the microphone about 2.4 seconds.
constexpr int kSpeakerTicks = 53;
constexpr int kMicTicks = 12;
constexpr int kNameCapacity = 256;

bool deviceMode() {
    return MeetingStator::instance()->isT5Control();
}

IConfDataContainer* container() {
    return uimain::container();
}

// Null without a container. Callers then go on with a default-built record and skip the write.
IConfConfig* config() {
    IConfDataContainer* c = container();
    return c ? c->GetConfConfig() : nullptr;
}

IAudioDevice* audioDevice() {
    IConfDataContainer* c = container();
    return c ? c->GetAudioDevice() : nullptr;
}

// Codes 2 and 3 share one name, so two rows can read the same; the code kept as item data tells
// them apart. A negative code becomes a large unsigned value and takes the default name, as 4
// does.
QString micName(int code) {
    switch (unsigned(code)) {
        case 0:
            return QCoreApplication::translate("CAudioSettingWidget", "Varlo内置麦克风");
        case 1:
            return QStringLiteral("HDMI");
        case 2:
        case 3:
            return QCoreApplication::translate("CAudioSettingWidget", "USB外接麦克风");
        default:
            return QCoreApplication::translate("CAudioSettingWidget", "其他麦克风");
    }
}

QString speakerName(int code) {
    switch (unsigned(code)) {
        case 0:
            return QCoreApplication::translate("CAudioSettingWidget", "Varlo内置扬声器");
        case 1:
            return QStringLiteral("HDMI");
        case 2:
        case 3:
            return QCoreApplication::translate("CAudioSettingWidget", "USB外接扬声器");
        default:
            return QCoreApplication::translate("CAudioSettingWidget", "其他扬声器");
    }
}

// Fills `list` with the device's codes, the last code at the top, and selects `current`.
void fillDeviceList(QComboBox* list, const QVector<int>& codes, int current, QString (*name)(int)) {
    list->clear();
    // Inserting at row 0 reverses the order: codes {0, 2} give the rows 2, 0. The code travels as
    // item data, which saveChangedData() later reads back as the media type.
    for (int code : codes) list->insertItem(0, name(code), code);
    const int at = list->findData(current);
    // findData() gives -1 for a code not in the list, and setCurrentIndex(-1) would clear the
    // selection. The guard leaves it on the first code inserted.
    if (at >= 0) list->setCurrentIndex(at);
}

// The sliders are given no range here, so they keep Qt's default of 0 to 99. Sending the top
// position as 100 lets the user reach full volume: 98 goes out as 98, 99 as 100.
int deviceVolume(int sliderValue) {
    return sliderValue <= 98 ? sliderValue : 100;
}

}  // namespace

// State and helpers behind the page. The widgets and timers are Qt children of the page and die
// with it; the player is a plain member and dies with this object.
class CAudioSettingWidgetPrivate {
public:
    explicit CAudioSettingWidgetPrivate(CAudioSettingWidget* q)
        : q(q), speakerAnimation(new QTimer(q)), micAnimation(new QTimer(q)), micRetest(new QTimer(q)) {
        speakerAnimation->setInterval(200);
        micAnimation->setInterval(200);
        // A successful microphone test is repeated 20 seconds later. Single shot, because each
        // further round has to be started by a new answer from the device.
        micRetest->setInterval(20000);
        micRetest->setSingleShot(true);
    }

    void buildForm();
    void retranslateForm();
    void refreshSpeakerText();
    void connectSignals();
    void initDevices();
    void initByMeeting();
    void initUI();
    void initT5DeviceUi();
    void setCaptureVolume(int v);
    void speakerTest();
    void micTest();
    void tick(QTimer* timer, int& counter, int limit, QProgressBar* bar);
    void stopSound();
    void writeTestWizard();

    CAudioSettingWidget* q;
    KVPlayWav player;
    // -1 means that no volume was read. initByMeeting() fills both fields and slider moves leave
    // them alone, so they keep the levels found at that time for reset().
    int captureVolume = -1;
    int playVolume = -1;
    // Follows the test sound on this computer only. speakerTest() toggles it, while change() and
    // slot_playDown() clear it; the button's text is derived from it.
    bool playing = false;
    bool speakerTextRefreshed = false;
    int speakerCounter = 0;
    int micCounter = 0;
    QTimer* speakerAnimation;
    QTimer* micAnimation;
    QTimer* micRetest;
    // Kept so that the destructor can drop these two connections. They stay empty until init() has
    // run.
    QMetaObject::Connection flushConnection;
    QMetaObject::Connection digitalConnection;

    QLabel* micIcon = nullptr;
    QLabel* micLabel = nullptr;
    QComboBox* micList = nullptr;
    QLabel* micVolumeLabel = nullptr;
    QSlider* micSlider = nullptr;
    QPushButton* testMic = nullptr;
    QProgressBar* micBar = nullptr;
    QLabel* speakerIcon = nullptr;
    QLabel* speakerLabel = nullptr;
    QComboBox* speakerList = nullptr;
    QLabel* speakerVolumeLabel = nullptr;
    QSlider* speakerSlider = nullptr;
    QPushButton* testSpeaker = nullptr;
    QProgressBar* speakerBar = nullptr;
    QCheckBox* testCheck = nullptr;
};

namespace {

template <typename W>
W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    W* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

}  // namespace

void CAudioSettingWidgetPrivate::buildForm() {
    q->setObjectName(QStringLiteral("CAudioSettingWidget"));
    q->resize(520, 400);
    micIcon = make<QLabel>(q, "audio_setting_label_mic", 20, 20, 31, 20);
    micIcon->setProperty("type", QStringLiteral("audio"));
    micLabel = make<QLabel>(q, "label_microphone", 60, 20, 301, 20);
    micList = make<QComboBox>(q, "micDeviceCbBox", 20, 55, 450, 25);
    micVolumeLabel = make<QLabel>(q, "lbl_audiosetting_mic", 20, 95, 51, 20);
    micSlider = make<QSlider>(q, "slider_audiosetting_mic", 80, 95, 390, 20);
    micSlider->setOrientation(Qt::Horizontal);
    testMic = make<QPushButton>(q, "testMic", 20, 130, 100, 30);
    micBar = make<QProgressBar>(q, "micTestProBar", 130, 140, 341, 8);
    micBar->setValue(20);
    micBar->setTextVisible(false);
    speakerIcon = make<QLabel>(q, "audiosetting_label_speaker", 20, 190, 31, 20);
    speakerIcon->setProperty("type", QStringLiteral("sound"));
    speakerLabel = make<QLabel>(q, "label_speaker", 60, 190, 301, 20);
    speakerList = make<QComboBox>(q, "speakerDeviceCbBox", 20, 225, 450, 25);
    speakerVolumeLabel = make<QLabel>(q, "lbl_audiosetting_speaker", 20, 270, 51, 20);
    speakerSlider = make<QSlider>(q, "slider_audiosetting_speaker", 80, 270, 390, 20);
    speakerSlider->setOrientation(Qt::Horizontal);
    testSpeaker = make<QPushButton>(q, "testSpeaker", 20, 305, 100, 30);
    testSpeaker->setProperty("type", QStringLiteral("right"));
    speakerBar = make<QProgressBar>(q, "speakerTestProBar", 130, 316, 340, 8);
    speakerBar->setValue(0);
    speakerBar->setTextVisible(false);
    testCheck = make<QCheckBox>(q, "avTestCkBox", 20, 350, 171, 21);
    retranslateForm();
}

void CAudioSettingWidgetPrivate::retranslateForm() {
    const char* ctx = "CAudioSettingWidget";
    micLabel->setText(QCoreApplication::translate(ctx, "麦克风："));
    micVolumeLabel->setText(QCoreApplication::translate(ctx, "音量"));
    testMic->setText(QCoreApplication::translate(ctx, "测试麦克风"));
    speakerLabel->setText(QCoreApplication::translate(ctx, "扬声器："));
    speakerVolumeLabel->setText(QCoreApplication::translate(ctx, "音量"));
    testSpeaker->setText(QCoreApplication::translate(ctx, "测试扬声器"));
    testCheck->setText(QCoreApplication::translate(ctx, "默认测试音频"));
}

void CAudioSettingWidgetPrivate::refreshSpeakerText() {
    speakerTextRefreshed = true;
    testSpeaker->setText(playing ? QObject::tr("停止播放音") : QObject::tr("测试播放音"));
}

// Leaves the playing flag and the button's text as they are; change() and slot_playDown() update
// those before they call this.
void CAudioSettingWidgetPrivate::stopSound() {
    player.Stop();
    speakerBar->setValue(0);
}

void CAudioSettingWidgetPrivate::writeTestWizard() {
    IConfConfig* cfg = config();
    if (!cfg) return;
    UIConfig ui;
    // Reads the whole record first, so that writing it back changes the one field and keeps the
    // others.
    cfg->ReadUIConfig(ui);
    ui.ShowAVTestWizard = testCheck->isChecked() ? 1 : 0;
    cfg->WriteUIConfig(ui);
}

// Must run once per page. The lambda connections cannot be made unique, so a second run would call
// speakerTest() twice for one click, starting the sound and stopping it at once. active() guards
// this with isActive(). The same handlers serve both modes, which is why they ask for the mode
// themselves.
void CAudioSettingWidgetPrivate::connectSignals() {
    QObject::connect(testSpeaker, &QPushButton::clicked, q, [this] { speakerTest(); });
    QObject::connect(testMic, &QPushButton::clicked, q, [this] { micTest(); });
    // sliderMoved comes from a drag and not from setValue(), so filling the slider from code does
    // not write the value back to the audio device.
    QObject::connect(micSlider, &QSlider::sliderMoved, q, [this](int v) {
        if (deviceMode()) return;
        qDebug() << v;
        setCaptureVolume(v);
    });
    QObject::connect(speakerSlider, &QSlider::sliderMoved, q, [this](int v) {
        if (deviceMode()) return;
        qDebug() << v;
        if (IAudioDevice* device = audioDevice()) device->SetPlayVolume(v);
    });
    flushConnection = QObject::connect(MeetingStator::instance(), &MeetingStator::sig_flushT5DeviceInfo, q,
                                       &CAudioSettingWidget::slot_flushT5DeviceInfo);
    digitalConnection = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_microphoneSoundDigital, q,
                                         &CAudioSettingWidget::slot_microphoneSoundDigital);
    QObject::connect(q, &CAudioSettingWidget::powerInfoChanged, q,
                     &CAudioSettingWidget::slot_powerInfoChanged, Qt::QueuedConnection);
    // Queued, so that the slot, which calls player.Stop(), runs from the page's event loop and not
    // inside the player's own call to PlayDoneEvent().
    QObject::connect(q, &CAudioSettingWidget::playerDoneNotify, q, &CAudioSettingWidget::slot_playDown,
                     Qt::QueuedConnection);
    QObject::connect(speakerAnimation, &QTimer::timeout, q,
                     [this] { tick(speakerAnimation, speakerCounter, kSpeakerTicks, speakerBar); });
    QObject::connect(micAnimation, &QTimer::timeout, q,
                     [this] { tick(micAnimation, micCounter, kMicTicks, micBar); });
    // The click runs micTest() again, and a successful answer restarts this timer. The test
    // therefore repeats until an answer fails or device mode ends.
    QObject::connect(micRetest, &QTimer::timeout, q, [this] { testMic->click(); });
}

// Adds the devices in index order, so a row number equals the device's index. active() and
// simpleSave() rely on this when they load and store the choice as a row number; sorting or
// skipping entries would select the wrong device.
void CAudioSettingWidgetPrivate::initDevices() {
    qDebug() << "initDevices";
    IAudioDevice* device = audioDevice();
    if (!device) return;
    wchar_t name[kNameCapacity] = {};
    auto add = [&](QComboBox* list, int index, bool cap) {
        if (cap)
            device->GetCapDeviceInfo(index, name, kNameCapacity);
        else
            device->GetPlayDeviceInfo(index, name, kNameCapacity);
        // The buffer is reused for each device and fromWCharArray() reads up to a terminator, so
        // the last element is forced to zero in case a long name fills it.
        name[kNameCapacity - 1] = 0;
        QString text = QString::fromWCharArray(name);
        // Closes a name whose end was cut off: "Speakers (USB" becomes "Speakers (USB)". A name
        // that already ends in a bracket stays as it is.
        if (!text.endsWith(QLatin1Char(')'))) text += QLatin1Char(')');
        list->addItem(text);
    };
    const int caps = device->GetCapDevicesCount();
    if (caps >= 1) qDebug() << "have audio device " << caps;
    for (int i = 0; i < caps; ++i) add(micList, i, true);
    const int plays = device->GetPlayDevicesCount();
    for (int i = 0; i < plays; ++i) add(speakerList, i, false);
}

// Lets the volume sliders work only during a meeting. Outside one they are disabled, their handles
// are hidden and no volume is read, so both stored volumes stay at -1.
void CAudioSettingWidgetPrivate::initByMeeting() {
    qDebug() << "void CAudioSettingWidgetPrivate::initByMeeting() begin ";
    IConfDataContainer* c = container();
    const bool inMeeting = c && c->IsInMeeting();
    for (QSlider* s : {micSlider, speakerSlider}) {
        s->setEnabled(inMeeting);
        s->setTracking(inMeeting);
    }
    if (!inMeeting) {
        for (QSlider* s : {micSlider, speakerSlider})
            s->setStyleSheet(QStringLiteral("QSlider::handle:horizontal {border: 0px; width: 0px}"));
        return;
    }
    if (IAudioDevice* device = audioDevice()) {
        // Starting from -1 shows whether the call delivered a volume: if the value is still -1,
        // the slider and the stored volume are left alone. It is set again before the second call,
        // so the microphone's reading cannot pass for the speaker's.
        int volume = -1, max = 100, min = 0;
        device->GetCapVolume(&volume, &max, &min);
        if (volume != -1) {
            captureVolume = volume;
            micSlider->setValue(volume);
        }
        volume = -1, max = 100, min = 0;
        device->GetPlayVolume(&volume, &max, &min);
        if (volume != -1) {
            playVolume = volume;
            speakerSlider->setValue(volume);
        }
    }
    qDebug() << "void CAudioSettingWidgetPrivate::initByMeeting() end ";
}

// Puts the controls in their starting state. The sliders go to 0, so a real volume has to be set
// after this part, as initT5DeviceUi() and initByMeeting() do.
void CAudioSettingWidgetPrivate::initUI() {
    micSlider->setEnabled(true);
    micList->setEnabled(true);
    micSlider->setValue(0);
    speakerSlider->setValue(0);
    micBar->setValue(0);
    speakerBar->setValue(0);
    UIConfig ui;
    if (IConfConfig* cfg = config()) cfg->ReadUIConfig(ui);
    if (deviceMode()) {
        micList->clear();
        speakerList->clear();
        micList->addItem(QObject::tr("Varlo内置麦克风"));
        speakerList->addItem(QObject::tr("Varlo扬声器"));
        initT5DeviceUi();
        testCheck->setChecked(ui.ShowAVTestWizard == 1);
        return;
    }
    testCheck->setChecked(ui.ShowAVTestWizard == 1);
    micList->setCurrentIndex(0);
    speakerList->setCurrentIndex(0);
}

// Fills the form from the device's current state. These setters fire the signals that call
// controlChangeData(), so active() and slot_flushT5DeviceInfo() call resetControlChangeDatas()
// afterwards; without it, filling the form would look like the user's changes.
void CAudioSettingWidgetPrivate::initT5DeviceUi() {
    MeetingStator* stator = MeetingStator::instance();
    const T5::T5DeviceInfoList lists = stator->getCurT5DeviceList();
    const T5::T5DeviceInfo info = stator->t5Info();
    micSlider->setEnabled(false);
    // The microphone cannot be adjusted in this mode. The slider is disabled and stands at its
    // end, since 100 is clamped to the default maximum of 99.
    micSlider->setValue(100);
    micList->setEnabled(false);
    // A device volume of 100 is shown as 99 for the same reason, and deviceVolume() turns 99 back
    // into 100 when it is sent.
    speakerSlider->setValue(info.volume);
    fillDeviceList(micList, lists.microphone, info.audioinput, &micName);
    fillDeviceList(speakerList, lists.sound, info.audiooutput, &speakerName);
}

// Position 0 switches off both gain control and automatic adjustment, and any other position
// switches both on: 0 gives 0 and 0, 35 gives 1 and 1. The flags are set on the device before the
// volume, and the record is written at each drag step.
void CAudioSettingWidgetPrivate::setCaptureVolume(int v) {
    IConfConfig* cfg = config();
    AudioParam param;
    if (cfg) cfg->ReadAudioParam(param);
    param.AGC = v != 0 ? 1 : 0;
    param.CapVolumeAutoAdjust = v != 0 ? 1 : 0;
    if (IAudioDevice* device = audioDevice()) {
        // Copies of exact width, because SetParam() gets a bare pointer and a byte count: 4 bytes
        // for the int32_t, 1 for the int8_t. Type and count must change together.
        int32_t agc = param.AGC;
        int8_t adjust = param.CapVolumeAutoAdjust;
        device->SetParam(kParamAgc, &agc, 4);
        device->SetParam(kParamCapVolumeAutoAdjust, &adjust, 1);
        device->SetCapVolume(v);
    }
    param.CaptureVolume = v;
    if (cfg) cfg->WriteAudioParam(param);
}

// In device mode this only sends a request; the bar starts moving when slot_testT5deviceAudio()
// receives the answer. The BUILTIN type marks the speaker test here, and USB marks the microphone
// test in micTest(). In computer mode each click toggles the local sound.
void CAudioSettingWidgetPrivate::speakerTest() {
    if (deviceMode()) {
        T5::T5BizService::instance()->testT5deviceAudio(
            MeetingStator::widen(MeetingStator::instance()->t5id()), T5::T5_MEDIA_TYPE_BUILTIN);
    } else {
        playing = !playing;
        if (playing)
            player.Start();
        else
            player.Stop();
        speakerBar->setValue(0);
    }
    refreshSpeakerText();
}

void CAudioSettingWidgetPrivate::micTest() {
    if (!deviceMode()) return;
    // Clears what is left of an earlier animation, so the next sound report starts again from the
    // first step. The animation itself is started by slot_microphoneSoundDigital().
    micAnimation->stop();
    micCounter = 0;
    micBar->setValue(0);
    T5::T5BizService::instance()->testT5deviceAudio(MeetingStator::widen(MeetingStator::instance()->t5id()),
                                                    T5::T5_MEDIA_TYPE_USB);
}

// Moves a bar without measuring anything: the height is |sin(counter)| * 50, cut to a whole
// number, so steps 1, 2 and 3 show 42, 45 and 7. The limit is tested before counting, so with a
// limit of 12 the bar moves 12 times and the 13th timeout stops the timer and empties it.
void CAudioSettingWidgetPrivate::tick(QTimer* timer, int& counter, int limit, QProgressBar* bar) {
    if (counter == limit) {
        timer->stop();
        counter = 0;
        bar->setValue(0);
        return;
    }
    ++counter;
    qDebug() << counter;
    bar->setValue(int(std::fabs(std::sin(double(counter)) * 50)));
}

CAudioSettingWidget::CAudioSettingWidget(QWidget* parent)
    : QWidget(parent), d(new CAudioSettingWidgetPrivate(this)) {
    d->buildForm();
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // activated is emitted for a choice made by the user, not for setCurrentIndex(), so filling
    // the lists does not disturb the focus.
    for (QComboBox* list : {d->micList, d->speakerList})
        connect(list, QOverload<int>::of(&QComboBox::activated), list, [list] { list->clearFocus(); });
    T5::T5BizService* t5 = T5::T5BizService::instance();
    connect(t5, &T5::T5BizService::signal_testT5deviceAudio, this,
            &CAudioSettingWidget::slot_testT5deviceAudio);
    connect(d->micList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { controlChangeData(MicListId); });
    connect(d->micSlider, &QSlider::valueChanged, this, [this] { controlChangeData(MicVolumeId); });
    connect(d->speakerList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { controlChangeData(SpeakerListId); });
    connect(d->speakerSlider, &QSlider::valueChanged, this, [this] { controlChangeData(SpeakerVolumeId); });

    AVParam av;
    if (IConfConfig* cfg = config()) cfg->ReadAVParam(av);
    const QString path = QString::fromStdWString(av.TestSoundAudioPath);
    qDebug() << "sound audio path:" << path;
    d->player.SetDelegate(this);
    d->player.SetFilePath(path.toUtf8().toStdString());

    for (QComboBox* list : {d->micList, d->speakerList})
        kvuicommon::setOwnedStyle(list, QStringLiteral("Windows"));
}

CAudioSettingWidget::~CAudioSettingWidget() {
    // QObject would drop these connections too, but only after d is gone, and the slots use d.
    // They are cut first for that reason.
    disconnect(T5::T5BizService::instance(), &T5::T5BizService::signal_testT5deviceAudio, this,
               &CAudioSettingWidget::slot_testT5deviceAudio);
    if (d->flushConnection) disconnect(d->flushConnection);
    if (d->digitalConnection) disconnect(d->digitalConnection);
    // The player first: it joins its threads, so no report reaches a half-destroyed page.
    d->player.SetDelegate(nullptr);
    delete d;
    d = nullptr;
}

void CAudioSettingWidget::retranslate() {
    // The order matters: retranslateForm() gives the speaker button its idle text, and
    // refreshSpeakerText() then restores the stop text if the sound is playing.
    d->retranslateForm();
    d->refreshSpeakerText();
}

bool CAudioSettingWidget::init() {
    d->connectSignals();
    if (deviceMode()) {
        d->initUI();
    } else {
        // The order is fixed. initUI() selects row 0, so the lists must be filled before it. It
        // also enables the microphone slider and zeroes both sliders, so initByMeeting() must come
        // last or its volumes and disabled state would be lost.
        d->initDevices();
        d->initUI();
        d->initByMeeting();
    }
    return true;
}

// Initialises on the first call only, but reloads the saved device choice on each call in computer
// mode.
void CAudioSettingWidget::active() {
    if (!isActive()) {
        init();
        setActive(true);
    }
    d->micLabel->setFocus(Qt::OtherFocusReason);
    if (deviceMode()) {
        resetControlChangeDatas();
        return;
    }
    AudioParam param;
    if (IConfConfig* cfg = config()) cfg->ReadAudioParam(param);
    auto select = [](QComboBox* list, int index) {
        if (list->count() == 0) return;
        // A saved index can exceed the devices present now: index 3 with two devices selects row
        // 0. An empty list is left without a selection.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : 0);
    };
    select(d->micList, param.AudioCapture);
    select(d->speakerList, param.AudioPlayer);
    d->player.Stop();
    d->micBar->setValue(0);
}

void CAudioSettingWidget::change() {
    if (!isActive()) return;
    // Cleared before the text is refreshed, since the button's text is chosen from this flag.
    d->playing = false;
    d->refreshSpeakerText();
    d->stopSound();
}

// Puts back the volumes found at initialisation: opened at 40 and dragged to 70, the device gets
// 40 again. A volume that was never read is not sent. Nothing happens in device mode, where slider
// drags are not sent on.
void CAudioSettingWidget::reset() {
    if (deviceMode()) return;
    d->stopSound();
    if (!isActive()) return;
    IAudioDevice* device = audioDevice();
    if (!device) return;
    if (d->captureVolume != -1) device->SetCapVolume(d->captureVolume);
    if (d->playVolume != -1) device->SetPlayVolume(d->playVolume);
}

bool CAudioSettingWidget::isSmipleSave() const {
    return !deviceMode();
}

bool CAudioSettingWidget::simpleSave() {
    d->stopSound();
    IConfDataContainer* c = container();
    IConfConfig* cfg = config();
    AudioParam param;
    if (cfg) cfg->ReadAudioParam(param);
    // An empty list has the current index -1. The test keeps the saved choice from being
    // overwritten with it when no device was found.
    if (d->micList->count() > 0) param.AudioCapture = d->micList->currentIndex();
    if (d->speakerList->count() > 0) param.AudioPlayer = d->speakerList->currentIndex();
    param.AutoAdjust = 1;
    // Outside a meeting initByMeeting() reads no volumes and the sliders stay at the 0 set by
    // initUI(). Storing them would replace the saved volumes with silence.
    if (c && c->IsInMeeting()) {
        param.CaptureVolume = d->micSlider->value();
        param.PlayerVolume = d->speakerSlider->value();
    }
    bool ok = true;
    if (c && !c->ApplyAudioParam(param)) {
        // The caller learns of the failure; the user's check box choice is kept all the same.
        ok = false;
        qWarning().noquote() << "ApplyAudioParam failed:"
                             << KVErrorMessage::ClientErrorToMsg(c->GetLastError());
    }
    d->writeTestWizard();
    return ok;
}

// Sends one changed control to the device. The microphone ids do nothing and still report success,
// as both microphone controls are disabled in this mode.
bool CAudioSettingWidget::saveChangedData(int controlId) {
    MeetingStator* stator = MeetingStator::instance();
    const uint64_t id = MeetingStator::widen(stator->t5id());
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (controlId == SpeakerVolumeId) {
        t5->setVolumn(id, uint(deviceVolume(d->speakerSlider->value())));
    } else if (controlId == SpeakerListId) {
        // The call takes both devices together, so the microphone's current code goes along even
        // though only the speaker changed.
        t5->setT5audioDevice(id, T5::T5MediaType(d->micList->currentData().toInt()),
                             T5::T5MediaType(d->speakerList->currentData().toInt()));
    }
    return true;
}

// The check box has no ControlId and so cannot pass through saveChangedData(); its value is
// written here.
void CAudioSettingWidget::doBeforeSaveChangeDatas() {
    d->writeTestWizard();
}

int CAudioSettingWidget::loudnessToBar(float level) {
    // NaN fails comparison with itself. It must be caught first, because it would pass both range
    // tests below and converting it to int is undefined.
    if (!(level == level)) return 0;
    // -37.5 gives 62.5 and so 62, -120 gives -20 and so 0, and +3 is held at 100.
    const float v = 100.0f + level;
    if (v <= 0) return 0;
    if (v >= 100) return 100;
    return int(v);
}

void CAudioSettingWidget::PowerInfoEvent(float level) {
    qDebug() << "power:" << level;
    emit powerInfoChanged(level);
}

void CAudioSettingWidget::PlayDoneEvent() {
    qDebug() << "PlayDoneEvent";
    emit playerDoneNotify();
}

void CAudioSettingWidget::slot_powerInfoChanged(float level) {
    d->speakerBar->setValue(loudnessToBar(level));
}

void CAudioSettingWidget::slot_playDown() {
    // A report may still be queued when the user stops the sound by hand. The flag is already
    // false then, and the late report is ignored.
    if (!d->playing) return;
    d->playing = false;
    d->refreshSpeakerText();
    d->stopSound();
}

// The answer to a test request. A failed one is dropped, so neither the speaker animation nor the
// next microphone round starts.
void CAudioSettingWidget::slot_testT5deviceAudio(bool ok, T5::T5MediaType type) {
    qDebug() << "void CAudioSettingWidget::slot_testT5deviceAudio(bool success, T5::T5MediaType deviceType):"
             << (ok ? "true" : "false") << int(type);
    if (!ok) return;
    if (type == T5::T5_MEDIA_TYPE_BUILTIN)
        d->speakerAnimation->start();
    else if (type == T5::T5_MEDIA_TYPE_USB)
        d->micRetest->start();
}

// The reported level is not used; a report only starts the animation, which draws its own heights.
void CAudioSettingWidget::slot_microphoneSoundDigital(uint64_t, uint32_t) {
    d->micAnimation->start();
}

// Refills the controls from the device's state, replacing a choice that has not been saved yet.
void CAudioSettingWidget::slot_flushT5DeviceInfo() {
    d->initT5DeviceUi();
    resetControlChangeDatas();
}

void CAudioSettingWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

QComboBox* CAudioSettingWidget::micList() const {
    return d->micList;
}
QComboBox* CAudioSettingWidget::speakerList() const {
    return d->speakerList;
}
QSlider* CAudioSettingWidget::micSlider() const {
    return d->micSlider;
}
QSlider* CAudioSettingWidget::speakerSlider() const {
    return d->speakerSlider;
}
QPushButton* CAudioSettingWidget::testMicButton() const {
    return d->testMic;
}
QPushButton* CAudioSettingWidget::testSpeakerButton() const {
    return d->testSpeaker;
}
QProgressBar* CAudioSettingWidget::micBar() const {
    return d->micBar;
}
QProgressBar* CAudioSettingWidget::speakerBar() const {
    return d->speakerBar;
}
QCheckBox* CAudioSettingWidget::testCheckBox() const {
    return d->testCheck;
}
// Covers the sound played on this computer; a test running on the device does not set it.
bool CAudioSettingWidget::isPlaying() const {
    return d->playing;
}
QTimer* CAudioSettingWidget::speakerAnimation() const {
    return d->speakerAnimation;
}
QTimer* CAudioSettingWidget::micAnimation() const {
    return d->micAnimation;
}
QTimer* CAudioSettingWidget::micRetest() const {
    return d->micRetest;
}
