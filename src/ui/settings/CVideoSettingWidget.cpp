/*
 * Runs the video page in its two modes, with the widgets and state held in a private object. On
 * this computer, active fills the lists, starts capture with the stored settings and opens a
 * render whose frames land in the image store; a timer repaints the label and the event filter
 * draws the latest frame there. In a device meeting, active loads the zoom picker instead, and
 * edits are collected as control ids that saveChangedData sends one by one. The mode is asked for
 * again at each step rather than stored. The render must be closed before the private object goes.
 */
#include "ui/settings/CVideoSettingWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/ConfParams.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/baselib/WNotify.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/main/UiMainShell.h"
#include "ui/meeting/VideoImageManager.h"
#include "ui/settings/T5ZoomDemo.h"
#include "uikit/OwnedStyle.h"

const uint32_t CVideoSettingWidget::g_videoSettingRenderId = 0xFFFFFFFFu;

namespace {

// One capture size the page can offer. The two frame limits are multiplied by the frame rate to
// give the bit rate range in checkBitrate.
struct VideoSizeItem {
    int32_t width;
    int32_t height;
    int32_t minFrameBits;
    int32_t maxFrameBits;
    QString text;
};

// Ids passed to controlChangeData and handed back to saveChangedData, which sends something for
// SizeId and ZoomId only.
enum ControlId { CameraId = 0, SizeId = 1, InputId = 2, ZoomId = 3 };

bool isDeviceMeeting() {
    return MeetingStator::instance()->isT5Meeting();
}

IConfDataContainer* container() {
    return uimain::container();
}

// Null when there is no container, so callers check it or go on with default records.
IConfConfig* config() {
    IConfDataContainer* c = container();
    return c ? c->GetConfConfig() : nullptr;
}

}  // namespace

// Widgets, preview state and helpers of the page. The widgets are children of the page or of its
// zoom container, so Qt deletes them and this object only points at them. Its own address is
// registered with the render, so it has to outlive that render.
class CVideoSettingWidgetPrivate {
public:
    explicit CVideoSettingWidgetPrivate(CVideoSettingWidget* q) : q(q) {}

    void initVideoSize();
    void initUI();
    void connectSignal();
    void loadConfig(VideoParam& v, uint8_t channel);
    void fillInputs(IVideoDevice* device, int selected);
    void checkBitrate(VideoParam& v);
    void checkVideoParam(Video_CapEnc_Param& p);
    void setVideoCapSize(VideoParam& v);
    void openRender(int channel);
    void closeRender();
    void onCameraChanged();
    void zoom(int delta);
    void checkZoomBtnState();
    // The render's notifications are not used here: frames come through the raw data callback, and
    // this just returns 1.
    static int OnRenderNotify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }

    CVideoSettingWidget* q;
    // Zero means no render is open. closeRender relies on this to skip the removal.
    uint32_t m_renderId = 0;
    IVideoRenderManager* m_renderManager = nullptr;
    // In ascending order, which keeps the rows of the size list equal to the indexes here after
    // initUI leaves out the large ones.
    std::vector<VideoSizeItem> m_sizes;
    // Zoom step from 0 to 100, moved by the two buttons and loaded from the picker in active.
    int32_t m_zoom = 0;
    // Repaints the preview label while a render is open.
    QTimer m_timer;

    QLabel* labelCamera = nullptr;
    QComboBox* camera = nullptr;
    QLabel* labelSize = nullptr;
    QComboBox* size = nullptr;
    QLabel* labelInput = nullptr;
    QComboBox* input = nullptr;
    QLabel* display = nullptr;
    QWidget* zoomContainer = nullptr;
    T5ZoomDemo* zoomPicker = nullptr;
    QSlider* slider = nullptr;
    QPushButton* zoomOut = nullptr;
    QPushButton* zoomIn = nullptr;
    // Keeps connectSignal from connecting twice when the page is activated again.
    bool signalsConnected = false;
    // Remembered so that retranslate can renew the message in the preview area.
    bool cameraMissing = false;
};

void CVideoSettingWidgetPrivate::initVideoSize() {
    m_sizes = {
        {320, 240, 9600, 25600, QStringLiteral("320 * 240")},
        {352, 288, 12800, 30000, QStringLiteral("352 * 288")},
        {640, 480, 19200, 51200, QStringLiteral("640 * 480")},
        {704, 576, 25600, 76800, QStringLiteral("704 * 576")},
        {720, 576, 25600, 76800, QStringLiteral("720 * 576")},
        {1280, 720, 30000, 102400, QStringLiteral("1280 * 720")},
        {1920, 1080, 38400, 204800, QStringLiteral("1920 * 1080")},
    };
}

// Fills the lists for the current mode. active calls it before connectSignal, so on the first
// showing the filling does not run onCameraChanged.
void CVideoSettingWidgetPrivate::initUI() {
    if (isDeviceMeeting()) {
        size->clear();
        camera->clear();
        slider->setEnabled(false);
        camera->addItem(QObject::tr("Varlo摄像头"));
        // The device reports sizes such as "1920,1080;1280,720". They are shown as "1920*1080" and
        // "1280*720", and saveChangedData turns the sign back before sending.
        const QString text = QString::fromStdString(MeetingStator::instance()->t5Info().resolutions)
                                 .replace(QLatin1Char(','), QLatin1Char('*'));
        const QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        // Each part goes in at the top, so the list runs in the reverse of the reported order.
        for (const QString& part : parts) size->insertItem(0, part);
        const QString stored = zoomPicker->getCurResolution().replace(QLatin1Char(','), QLatin1Char('*'));
        int index = size->findText(stored);
        // When the stored size is not offered, the first size the device reported is selected. In
        // the example above that is "1920*1080", the last row of the list.
        if (index < 0) index = size->findText(parts.value(0));
        size->setCurrentIndex(index);
        return;
    }
    IConfDataContainer* c = container();
    IVideoDevice* device = c ? c->GetVideoDevice(0) : nullptr;
    if (device && device->GetCapDevicesCount() > 0) {
        // Zero-filled, so the name reads as empty if nothing is written into it.
        wchar_t name[256] = {};
        device->GetCapDeviceInfo(0, name, 256);
        camera->addItem(QString::fromWCharArray(name));
    }
    ClientConfig client;
    if (IConfConfig* cfg = config()) cfg->ReadClientConfig(client);
    for (const VideoSizeItem& row : m_sizes) {
        // A size is left out when both its sides exceed the limits. With limits of 1280 and 720,
        // only 1920 * 1080 goes. Neither side shrinks from one row to the next, so what remains is
        // an unbroken run from the first row and list rows still match m_sizes.
        if (uint32_t(row.width) > client.MaxVideoWidth && uint32_t(row.height) > client.MaxVideoHeight)
            continue;
        size->addItem(row.text);
    }
    // Without a camera nothing can be chosen or previewed: the page says so where the camera's
    // name and picture would be (the lists' placeholders), instead of blank lists and a black
    // square.
    cameraMissing = camera->count() == 0;
    for (QComboBox* box : {camera, size, input}) box->setEnabled(!cameraMissing);
    display->setText(cameraMissing ? CVideoSettingWidget::tr("未找到摄像头") : QString());
}

void CVideoSettingWidgetPrivate::connectSignal() {
    if (isDeviceMeeting() || signalsConnected) return;
    signalsConnected = true;
    QObject::connect(camera, QOverload<int>::of(&QComboBox::currentIndexChanged), q,
                     [this] { onCameraChanged(); });
    // A new resolution takes effect on OK only.
    QObject::connect(size, QOverload<int>::of(&QComboBox::currentIndexChanged), q, [] {});
}

// Switches capture to the picked camera at once, before OK, but only where several video channels
// are supported and the channel has a device. The list index serves as the channel number.
void CVideoSettingWidgetPrivate::onCameraChanged() {
    const int index = camera->currentIndex();
    if (index < 0) return;
    IConfDataContainer* c = container();
    IConfConfig* cfg = config();
    if (!c || !cfg) return;
    ClientConfig client;
    cfg->ReadClientConfig(client);
    if (!client.SupportMultiVideoChannel || !c->GetVideoDevice(index)) return;
    VideoParam v;
    cfg->ReadVideoParam(v, uint8_t(index));
    setVideoCapSize(v);
    cfg->WriteVideoParam(v, uint8_t(v.VideoCapture));
    loadConfig(v, uint8_t(index));
}

// Rebuilds the input list from the device. A null device or one without inputs leaves the list
// empty and disabled. A selection outside the list falls back to the first input, so 3 with two
// inputs selects row 0.
void CVideoSettingWidgetPrivate::fillInputs(IVideoDevice* device, int selected) {
    input->clear();
    const int count = device ? device->GetVideoInputCount() : 0;
    for (int i = 0; i < count; ++i) {
        wchar_t name[256] = {};
        int value = 0;
        device->GetVideoInputInfo(i, name, 256, &value);
        input->addItem(QString::fromWCharArray(name), value);
    }
    if (input->count() > 0) input->setCurrentIndex(selected >= 0 && selected < input->count() ? selected : 0);
    input->setEnabled(input->count() > 0);
}

// Shows a stored record in the lists, and changes nothing when the channel has no device. Once the
// signals are connected, moving the camera list to another row here also runs onCameraChanged.
void CVideoSettingWidgetPrivate::loadConfig(VideoParam& v, uint8_t channel) {
    IConfDataContainer* c = container();
    IVideoDevice* device = c ? c->GetVideoDevice(channel) : nullptr;
    if (!device) return;
    if (camera->count() > 0)
        camera->setCurrentIndex(v.VideoCapture >= 0 && v.VideoCapture < camera->count() ? v.VideoCapture : 0);
    // Sizes are matched by width alone, which is unique in the table. An unknown width takes row
    // 4, 720 * 576, and a row beyond the list takes the last one. A stored width of 1920 is row 6;
    // if the list holds six rows, it becomes row 5, 1280 * 720.
    int row = -1;
    for (int i = 0; i < int(m_sizes.size()); ++i)
        if (uint32_t(m_sizes[size_t(i)].width) == v.VideoWidth) row = i;
    if (row < 0) row = 4;
    if (row >= size->count()) row = size->count() - 1;
    size->setCurrentIndex(row);
    fillInputs(device, v.VideoInput);
}

// Brings the bit rate into the range for the selected size and the record's frame rate. At 1280 *
// 720 and 15 frames a second the range is 450000 to 1536000. The record stays as it is when no
// size or camera is selected.
void CVideoSettingWidgetPrivate::checkBitrate(VideoParam& v) {
    const int row = size->currentIndex();
    if (row < 0 || row >= int(m_sizes.size()) || camera->currentIndex() < 0) return;
    const VideoSizeItem& r = m_sizes[size_t(row)];
    // 64-bit products: a stored 3072000 bit/s times 1000 does not fit 32 bits.
    const int64_t low = int64_t(v.FrameRate) * r.minFrameBits;
    const int64_t high = int64_t(v.FrameRate) * r.maxFrameBits;
    const int64_t asked = int64_t(v.Bitrate) * 1000;
    v.Bitrate = int32_t(std::max(low, std::min(high, asked)));
}

// Lowers capture parameters to the client's limits and leaves lower values alone. Without a
// configuration the limits are the defaults of ClientConfig.
void CVideoSettingWidgetPrivate::checkVideoParam(Video_CapEnc_Param& p) {
    ClientConfig client;
    if (IConfConfig* cfg = config()) cfg->ReadClientConfig(client);
    const uint64_t maxBitrate = uint64_t(client.MaxVideoBitrate) * 1000;
    // Compared as unsigned, so a negative bit rate counts as huge and is replaced by the limit.
    if (uint64_t(uint32_t(p.Encoder.Bitrate)) > maxBitrate) p.Encoder.Bitrate = int32_t(maxBitrate);
    // The encoder's rate and key frame interval shrink in proportion, which keeps the time between
    // key frames. With a limit of 15, rates of 30 and an interval of 60 become 15, 15 and 30. A
    // capture rate of zero never gets in here, so the division by it cannot happen.
    if (uint32_t(p.FrameRate) > client.MaxFrameRate) {
        const double oldCapture = p.FrameRate;
        const double oldEncoder = p.Encoder.FrameRate;
        p.FrameRate = int32_t(client.MaxFrameRate);
        p.Encoder.FrameRate = int32_t(double(client.MaxFrameRate) * oldEncoder / oldCapture);
        if (oldEncoder != 0)
            p.Encoder.KeyFrameInterval =
                int32_t(double(p.Encoder.FrameRate) * p.Encoder.KeyFrameInterval / oldEncoder);
    }
    // Mode 1 is kept and every other value becomes 2.
    p.Encoder.EncoderMode = p.Encoder.EncoderMode == 1 ? 1 : 2;
}

// Starts capture on the record's camera. The limits are applied to the local copy in p, so v is
// unchanged and callers that write it back store the unlimited values.
void CVideoSettingWidgetPrivate::setVideoCapSize(VideoParam& v) {
    Video_CapEnc_Param p{};
    p.DevIndex = v.VideoCapture;
    p.Width = int32_t(v.VideoWidth);
    p.Height = int32_t(v.VideoHeight);
    p.FrameRate = v.FrameRate;
    p.VideoInput = v.VideoInput;
    p.VideoStandard = v.VideoStandand;
    p.Denoise = v.Denoise;
    p.VSlip = v.VSlip;
    p.Encoder.CodecType = v.VideoEncoder;
    p.Encoder.EncoderMode = v.EncoderMode;
    p.Encoder.FrameRate = v.FrameRate;
    p.Encoder.Quality = v.VBRQuality;
    p.Encoder.Quality2 = 100;
    p.Encoder.Bitrate = v.Bitrate;
    p.Encoder.KeyFrameInterval = v.KeyFrameInterval;
    checkVideoParam(p);
    IConfDataContainer* c = container();
    if (IVideoDevice* device = c ? c->GetVideoDevice(v.VideoCapture) : nullptr) device->StartCapture(&p);
}

// Starts the preview of a channel, or leaves it closed when the channel has no render manager. The
// store entry is made before the callback is set, because the callback writes frames into it.
void CVideoSettingWidgetPrivate::openRender(int channel) {
    IConfDataContainer* c = container();
    m_renderManager = c ? c->GetLocalVideoRender(channel) : nullptr;
    if (!m_renderManager) return;
    WBASE_NOTIFY notify{};
    notify.mode = 5;
    // Both the function and this object travel as 64-bit integers, so nothing in the types ties
    // their lifetime to the render; closeRender has to end it.
    notify.target = uint64_t(reinterpret_cast<uintptr_t>(&CVideoSettingWidgetPrivate::OnRenderNotify));
    notify.msgId = 216;
    notify.user = uint64_t(reinterpret_cast<uintptr_t>(this));
    m_renderId = m_renderManager->AddRender(nullptr, &notify);
    VideoImageData* entry =
        VideoImageManager::instance()->addImageData(CVideoSettingWidget::g_videoSettingRenderId);
    m_renderManager->SetRawDataCallback(m_renderId, entry, &VideoImageData::OnVideoRawData);
    // Ten repaints a second at most, independent of how fast frames arrive.
    m_timer.start(100);
}

// Takes the preview down in the reverse order of openRender: callback, render, then store entry.
// With no render open it just stops the timer and clears the two members.
void CVideoSettingWidgetPrivate::closeRender() {
    m_timer.stop();
    if (m_renderId && m_renderManager) {
        // Returns only after a frame callback in flight has ended: the entry is no longer
        // written once this is done.
        m_renderManager->SetRawDataCallback(m_renderId, nullptr, nullptr);
        m_renderManager->RemoveRender(m_renderId);
        VideoImageManager::instance()->removeImageData(CVideoSettingWidget::g_videoSettingRenderId);
    }
    m_renderId = 0;
    m_renderManager = nullptr;
}

// Moves the zoom by one button press and stops at the ends: 95 plus 10 gives 100. The slider and
// picker signals raised on the way can record ZoomId as changed.
void CVideoSettingWidgetPrivate::zoom(int delta) {
    m_zoom = std::max(0, std::min(100, m_zoom + delta));
    slider->setValue(m_zoom);
    zoomPicker->setCurZoom(m_zoom);
    checkZoomBtnState();
}

// Enables both buttons first, so leaving an end of the range brings its button back, then disables
// the one that could go no further.
void CVideoSettingWidgetPrivate::checkZoomBtnState() {
    zoomOut->setEnabled(true);
    zoomIn->setEnabled(true);
    if (m_zoom == 100)
        zoomIn->setEnabled(false);
    else if (m_zoom == 0)
        zoomOut->setEnabled(false);
}

CVideoSettingWidget::CVideoSettingWidget(VideoType, QWidget* parent)
    : QWidget(parent), d(new CVideoSettingWidgetPrivate(this)) {
    setObjectName(QStringLiteral("CVideoSettingWidget"));
    resize(520, 400);
    setWindowTitle(QString());
    auto label = [this](const char* name, QRect geometry) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        return l;
    };
    auto combo = [this](const char* name, QRect geometry) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(geometry);
        return box;
    };
    // Fixed places on the 520 by 400 page: preview on the left, lists on the right.
    d->labelCamera = label("label_camera", QRect(290, 20, 180, 20));
    d->camera = combo("videoCapDeviceCbBox", QRect(290, 50, 180, 25));
    d->labelSize = label("label_resolution", QRect(290, 90, 180, 20));
    d->size = combo("videoCapSizeCbBox", QRect(290, 120, 180, 25));
    d->labelInput = label("label_videoInputDevice", QRect(290, 160, 180, 20));
    d->input = combo("videoInputCbBox", QRect(290, 190, 180, 25));
    d->display = label("videoDisplayLbl", QRect(20, 20, 230, 230));
    d->display->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);"));
    d->display->setAlignment(Qt::AlignCenter);
    d->zoomContainer = new QWidget(this);
    d->zoomContainer->setObjectName(QStringLiteral("t5VideoZoomContainer"));
    // With the picker at 10, 10 inside, the picker covers the page area from 20, 20 at 230 by 230,
    // exactly where the preview label lies. The container is created later and so sits above the
    // label while it is shown.
    d->zoomContainer->setGeometry(10, 10, 261, 291);
    d->zoomPicker = new T5ZoomDemo(d->zoomContainer);
    d->zoomPicker->setObjectName(QStringLiteral("t5VideoZoom"));
    d->zoomPicker->setGeometry(10, 10, 230, 230);
    d->zoomPicker->setStyleSheet(QString());
    d->slider = new QSlider(Qt::Horizontal, d->zoomContainer);
    d->slider->setObjectName(QStringLiteral("t5VideoZoomSlider"));
    d->slider->setGeometry(35, 251, 180, 20);
    d->zoomOut = new QPushButton(d->zoomContainer);
    d->zoomOut->setObjectName(QStringLiteral("blowDownBtn"));
    d->zoomOut->setGeometry(6, 250, 24, 24);
    d->zoomIn = new QPushButton(d->zoomContainer);
    d->zoomIn->setObjectName(QStringLiteral("blowUpBtn"));
    d->zoomIn->setGeometry(221, 250, 24, 24);
    d->zoomContainer->hide();

    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->initVideoSize();
    for (QComboBox* box : {d->camera, d->size, d->input}) {
        connect(box, QOverload<int>::of(&QComboBox::activated), box, [box] { box->clearFocus(); });
        kvuicommon::setOwnedStyle(box, QStringLiteral("Windows"));
    }
    connect(d->zoomOut, &QPushButton::clicked, this, [this] { d->zoom(-10); });
    connect(d->zoomIn, &QPushButton::clicked, this, [this] { d->zoom(10); });
    // The timer asks for a repaint, and the resulting paint event reaches eventFilter, where the
    // frame is drawn.
    connect(&d->m_timer, &QTimer::timeout, d->display, QOverload<>::of(&QWidget::update));
    d->display->installEventFilter(this);
    // The changed controls, each recorded once in the order of its first change.
    connect(d->camera, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { controlChangeData(CameraId); });
    connect(d->size, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { controlChangeData(SizeId); });
    connect(d->input, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { controlChangeData(InputId); });
    connect(d->slider, &QSlider::valueChanged, this, [this] { controlChangeData(ZoomId); });
    connect(d->zoomPicker, &T5ZoomDemo::moved, this, [this] { controlChangeData(ZoomId); });
    retranslate();
}

CVideoSettingWidget::~CVideoSettingWidget() {
    // Must come before the delete: the render holds the address of d, and its callback writes into
    // the store entry.
    d->closeRender();
    delete d;
}

void CVideoSettingWidget::retranslate() {
    d->labelCamera->setText(tr("摄像头："));
    d->labelSize->setText(tr("分辨率："));
    d->labelInput->setText(tr("视频输入设备："));
    d->zoomOut->setToolTip(tr("缩小"));
    d->zoomIn->setToolTip(tr("放大"));
    // Shown only while a list has nothing to show.
    d->camera->setPlaceholderText(tr("未找到摄像头"));
    d->input->setPlaceholderText(tr("无视频输入设备"));
    if (d->cameraMissing) d->display->setText(tr("未找到摄像头"));
}

// Runs at every showing. The lists are filled and the preview opened only on the change to active,
// while on this computer the stored settings are loaded and capture is started again each time,
// which replaces choices not yet saved.
void CVideoSettingWidget::active() {
    const bool device = isDeviceMeeting();
    if (device) {
        // The picker is loaded before initUI, which asks it for the stored resolution.
        d->zoomPicker->initData();
        d->m_zoom = d->zoomPicker->getCurZoom();
        d->slider->setValue(d->m_zoom);
        d->zoomContainer->show();
        d->checkZoomBtnState();
    }
    if (!isActive()) {
        d->initUI();
        init();
        setActive(true);
        if (device) {
            // Filling the controls has recorded them as changed. Clearing the record here leaves
            // only the user's own edits to be sent on OK.
            resetControlChangeDatas();
            return;
        }
        d->openRender(0);
    }
    if (device) {
        resetControlChangeDatas();
        return;
    }
    IConfConfig* cfg = config();
    if (!cfg) return;
    AVParam av;
    cfg->ReadAVParam(av);
    VideoParam v;
    cfg->ReadVideoParam(v, uint8_t(av.DefaultVideoCapIndex));
    d->setVideoCapSize(v);
    cfg->WriteVideoParam(v, uint8_t(v.VideoCapture));
    d->loadConfig(v, uint8_t(av.DefaultVideoCapIndex));
    d->zoomContainer->hide();
}

bool CVideoSettingWidget::init() {
    d->connectSignal();
    return true;
}

// Selects the path that save takes: the whole page through simpleSave on this computer, the
// changed controls one by one in a device meeting.
bool CVideoSettingWidget::isSmipleSave() const {
    return !isDeviceMeeting();
}

// Stores the chosen camera, size and input, makes that camera the default and applies the result.
// It returns false before writing anything when the configuration, video device 0 or a selected
// camera is absent.
bool CVideoSettingWidget::simpleSave() {
    IConfDataContainer* c = container();
    IConfConfig* cfg = config();
    if (!c || !cfg || !c->GetVideoDevice(0)) return false;
    const int index = d->camera->currentIndex();
    if (index < 0) return false;
    VideoParam v;
    // Read first so that fields this page does not show keep their stored values.
    cfg->ReadVideoParam(v, uint8_t(index));
    v.VideoCapture = index;
    const int row = d->size->currentIndex();
    if (row >= 0 && row < int(d->m_sizes.size())) {
        v.VideoWidth = uint32_t(d->m_sizes[size_t(row)].width);
        v.VideoHeight = uint32_t(d->m_sizes[size_t(row)].height);
    }
    // With no inputs listed, the stored input is kept. The row must be read before the list is
    // cleared below.
    if (d->input->count() > 0) v.VideoInput = d->input->currentIndex();
    // A key frame every two seconds: 30 frames apart at a rate of 15.
    v.KeyFrameInterval = 2 * v.FrameRate;
    v.AutoAdjust = 1;
    // Needs the frame rate in the record and the selected size row, so it runs before the write.
    d->checkBitrate(v);
    cfg->WriteVideoParam(v, uint8_t(v.VideoCapture));
    // The list stays empty and disabled unless the settings are applied, and is then filled again
    // from the chosen device.
    d->input->clear();
    d->input->setEnabled(false);
    AVParam av;
    cfg->ReadAVParam(av);
    av.DefaultVideoCapIndex = index;
    cfg->WriteAVParam(av);
    if (c->ApplyVideoParam(v)) d->fillInputs(c->GetVideoDevice(index), v.VideoInput);
    return true;
}

// Runs once before the changed controls are sent, so that the picker holds the current step and
// size when saveChangedData reads from it.
void CVideoSettingWidget::doBeforeSaveChangeDatas() {
    d->zoomPicker->saveData(d->m_zoom, d->size->currentText());
}

// Sends one changed control to the meeting's device. The camera and input ids need no message and
// count as saved.
bool CVideoSettingWidget::saveChangedData(int controlId) {
    MeetingStator* stator = MeetingStator::instance();
    const uint64_t id = MeetingStator::widen(stator->t5id());
    if (controlId == ZoomId) {
        T5::T5BizService::instance()->setT5ZoomCamera(id, d->zoomPicker->getZoom(),
                                                      d->zoomPicker->getCurRelativePosX(),
                                                      d->zoomPicker->getCurRelativePosY(), 0, 0);
    } else if (controlId == SizeId) {
        const QString text = d->size->currentText();
        d->zoomPicker->saveData(d->m_zoom, text);
        // Back to the device's form: "1280*720" is sent as "1280,720".
        T5::T5BizService::instance()->setT5Resolution(
            id, QString(text).replace(QLatin1Char('*'), QLatin1Char(',')));
    }
    return true;
}

// Draws the stored frame when the preview label is painted. Before the first frame the image is
// null and nothing is drawn.
bool CVideoSettingWidget::eventFilter(QObject* watched, QEvent* event) {
    if (isActive() && watched == d->display && event->type() == QEvent::Paint) {
        VideoImageManager* store = VideoImageManager::instance();
        if (VideoImageData* entry = store->getImageData(g_videoSettingRenderId)) {
            const QImage image = store->getImage(g_videoSettingRenderId);
            QRect target;
            entry->getRenderRect(d->display, target);
            if (!image.isNull()) {
                QPainter painter(d->display);
                // The whole image is scaled into the rectangle that the store entry works out for
                // the label.
                painter.drawImage(target, image, image.rect());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CVideoSettingWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

QComboBox* CVideoSettingWidget::cameraBox() const {
    return d->camera;
}
QComboBox* CVideoSettingWidget::sizeBox() const {
    return d->size;
}
QComboBox* CVideoSettingWidget::inputBox() const {
    return d->input;
}
QLabel* CVideoSettingWidget::displayLabel() const {
    return d->display;
}
QWidget* CVideoSettingWidget::zoomContainer() const {
    return d->zoomContainer;
}
T5ZoomDemo* CVideoSettingWidget::zoomPicker() const {
    return d->zoomPicker;
}
QSlider* CVideoSettingWidget::zoomSlider() const {
    return d->slider;
}
QPushButton* CVideoSettingWidget::zoomOutButton() const {
    return d->zoomOut;
}
QPushButton* CVideoSettingWidget::zoomInButton() const {
    return d->zoomIn;
}
int CVideoSettingWidget::zoomStep() const {
    return d->m_zoom;
}
uint32_t CVideoSettingWidget::renderId() const {
    return d->m_renderId;
}
