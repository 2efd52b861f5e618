#include "ui/meeting/CVideoUI.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QThread>

#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoRect.h"
#include "platform/Clock.h"
#include "platform/Probe.h"
#include "t5/MeetingStator.h"
#include "ui/meeting/VideoImageManager.h"

namespace {

// A display name is taken as UTF-8 of at most this many bytes.
constexpr int kNameBytes = 1023;

void assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CVideoUI", "main thread only");
}

// The name as UTF-8 cut to kNameBytes at a character boundary.
QString boundedName(const std::wstring& name) {
    QByteArray utf8 = QString::fromStdWString(name).toUtf8();
    if (utf8.size() > kNameBytes) {
        int end = kNameBytes;
        while (end > 0 && (uint8_t(utf8[end]) & 0xC0) == 0x80) --end;
        utf8.truncate(end);
    }
    return QString::fromUtf8(utf8);
}

// The font the label's style sheet names.
QFont labelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

int g_enterCounter = 0;

}  // namespace

CVideoUI::CVideoUI(QWidget* parent) : IVideoUi(parent) {
    setStyleSheet(
        QStringLiteral("border-style: solid;border-width: 1px;border-color: black;background-color: black;"));
    m_nameLabel = new QLabel;
    m_nameLabel->setObjectName(QStringLiteral("videoNameLabel"));
    // Names come from the other participants: never read as markup.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setStyleSheet(
        QStringLiteral("font: 12px \"Arial\"; color:white; background-color: #30343E; border-style: solid;"
                       "border-width: 1px;border-color: #202229;"));
    m_nameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_nameLabel->setFixedSize(kNameLabelWidth, kNameLabelHeight);
    m_nameLabel->hide();
    // The tile paints every pixel itself: its picture and the bars around it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_notify =
        WBASELIB::MakeFunctionNotify(&CVideoUI::OnRenderNotify, kRenderNotifyMsg, uint64_t(uintptr_t(this)));
}

CVideoUI::~CVideoUI() {
    delete m_nameLabel.data();
}

WId CVideoUI::GetWindowId() {
    // The renderers draw nothing themselves, so no native window is made for a tile.
    return effectiveWinId();
}

bool CVideoUI::isLocalUser() const {
    IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr;
    return users && users->GetLocalUserID() == m_dwUserID;
}

bool CVideoUI::startRender() {
    m_dwRenderID = m_pRenderManager->AddRender(nullptr, &m_notify);
    if (m_dwRenderID == 0) return false;
    VideoImageManager* store = VideoImageManager::instance();
    VideoImageData* entry = store->addImageData(m_dwUserID, m_nMediaID);
    m_entry = entry;
    m_counts = entry->counts();
    store->setViewer(entry, this);
    store->setShown(entry, !isHidden());
    // A render that lends its pictures hands them over without a copy; the local preview's
    // renders give a copy through the raw-data callback.
    IVideoRenderPictures* pictures = nullptr;
    if (SUCCEEDED(m_pRenderManager->QueryInterface(IID_IVideoRenderPictures,
                                                   reinterpret_cast<void**>(&pictures))) &&
        pictures) {
        const bool lent =
            SUCCEEDED(pictures->SetPictureCallback(m_dwRenderID, entry, &VideoImageData::OnVideoPicture));
        pictures->Release();
        if (lent) return true;
    }
    m_pRenderManager->SetRawDataCallback(m_dwRenderID, entry, &VideoImageData::OnVideoRawData);
    return true;
}

bool CVideoUI::repaintsOnFrames() const {
    VideoImageData* e = entry();
    return e && e->viewer() == this;
}

VideoImageData* CVideoUI::entry() const {
    return m_dwRenderID != 0 ? m_entry : nullptr;
}

bool CVideoUI::BaseCreate(void*) {
    assertMainThread();
    if (!m_pConfDataContainer) return false;
    const bool local = isLocalUser();
    m_pRenderManager = local ? m_pConfDataContainer->GetLocalVideoRender(m_nMediaID)
                             : m_pConfDataContainer->GetVideoRenderManager();
    if (!m_pRenderManager) return false;

    uint32_t mixer = 0;
    if (IMultiAVMP* media = m_pConfDataContainer->GetMultiAVMP()) media->GetMixerUserID(mixer);
    const bool isMixer = mixer != 0 && mixer == m_dwUserID;
    RoomUserInfo user;
    if (!isMixer) {
        IUserManager* users = m_pConfDataContainer->GetUserManager();
        if (!users || !users->GetUser(m_dwUserID, user)) return false;
    }

    // In a device meeting the device sends the local video; the tile waits for showLocalVideo.
    if (!(local && MeetingStator::instance()->isT5Meeting()) && !startRender()) return false;

    if (!isMixer) m_strUserName = boundedName(user.DisplayName);
    m_nameLabel->setText(labelText());
    m_nameLabel->setParent(parentWidget());
    m_nameLabel->hide();
    return true;
}

QString CVideoUI::labelText() const {
    const QFontMetrics metrics(labelFont());
    if (metrics.horizontalAdvance(m_strUserName) <= kNameLabelWidth) return m_strUserName;
    for (int length = m_strUserName.size() - 1; length > 0; --length) {
        // Never split a surrogate pair.
        if (m_strUserName.at(length - 1).isHighSurrogate()) continue;
        const QString prefix = m_strUserName.left(length);
        if (metrics.horizontalAdvance(prefix) <= kNameCutWidth) return prefix + QStringLiteral("...");
    }
    return QStringLiteral("...");
}

void CVideoUI::BaseDestroy() {
    assertMainThread();
    const bool held = m_dwRenderID != 0;
    VideoImageData* mine = held ? entry() : nullptr;
    if (m_pRenderManager && m_dwRenderID != 0) {
        // The renderer stops handing frames to the entry before the entry goes.
        IVideoRenderPictures* pictures = nullptr;
        if (SUCCEEDED(m_pRenderManager->QueryInterface(IID_IVideoRenderPictures,
                                                       reinterpret_cast<void**>(&pictures))) &&
            pictures) {
            pictures->SetPictureCallback(m_dwRenderID, nullptr, nullptr);
            pictures->Release();
        }
        m_pRenderManager->SetRawDataCallback(m_dwRenderID, nullptr, nullptr);
        m_pRenderManager->RemoveRender(m_dwRenderID);
        m_dwRenderID = 0;
    }
    m_pRenderManager = nullptr;
    // Only the entry this tile added: another tile of the same channel may still hold it.
    if (held) {
        VideoImageManager* store = VideoImageManager::instance();
        if (mine && mine->viewer() == this) store->setViewer(mine, nullptr);
        m_entry = nullptr;
        store->removeImageData(m_dwUserID, m_nMediaID);
    }
}

void CVideoUI::ShowView(bool show) {
    setVisible(show);
}

void CVideoUI::PauseRecvVideo(int8_t pause) {
    if (!m_pConfDataContainer || isLocalUser()) return;
    if (IMultiAVMP* media = m_pConfDataContainer->GetMultiAVMP())
        media->PauseRecvMedia(m_dwUserID, MULTIAV_MEDIATYPE_VIDEO, m_nMediaID, pause);
}

int CVideoUI::showLocalVideo() {
    assertMainThread();
    if (!m_pRenderManager || m_dwRenderID != 0) return 0;
    if (!startRender()) return 0;
    update();
    if (m_pConfDataContainer) m_pConfDataContainer->StartVideoDevices(m_nMediaID);
    return 0;
}

bool CVideoUI::renderCounts(VideoRender_Counts& counts) const {
    if (!m_pRenderManager || m_dwRenderID == 0) return false;
    IVideoRenderPictures* stats = nullptr;
    if (FAILED(
            m_pRenderManager->QueryInterface(IID_IVideoRenderPictures, reinterpret_cast<void**>(&stats))) ||
        !stats)
        return false;
    const bool ok = SUCCEEDED(stats->GetCounts(m_dwRenderID, &counts));
    stats->Release();
    return ok;
}

void CVideoUI::SetVideoDisplayMode(int mode) {
    if (m_pRenderManager && m_dwRenderID != 0) m_pRenderManager->SetDisplayMode(m_dwRenderID, mode);
}

int CVideoUI::setSortEnterID() {
    m_nSortEnterID = ++g_enterCounter;
    return m_nSortEnterID;
}

void CVideoUI::hideNameLabel(bool hide) {
    if (m_nameLabel) m_nameLabel->setVisible(!hide);
}

void CVideoUI::placeNameLabel() {
    if (m_nameLabel && m_nameLabel->parentWidget() == parentWidget())
        m_nameLabel->move(x() + width() - m_nameLabel->width() - 2,
                          y() + height() - m_nameLabel->height() - 1);
}

void CVideoUI::RelayWindow() {
    if (m_nameLabel) {
        QWidget* parent = parentWidget();
        if (m_nameLabel->parentWidget() != parent) m_nameLabel->setParent(parent);
        m_nameLabel->raise();
        placeNameLabel();
        m_nameLabel->setVisible(parent && !isHidden());
    }
    if (m_pRenderManager && m_dwRenderID != 0) {
        tagRECT rect;
        rect.right = width();
        rect.bottom = height();
        m_pRenderManager->SetRenderPos(m_dwRenderID, &rect);
    }
}

void CVideoUI::forceRepaint() {
    repaint();
}

int CVideoUI::OnRenderNotify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

void CVideoUI::updateDrawRect(bool always) {
    VideoImageData* e = entry();
    if (!e) return;
    if ((always || e->isRectChanged()) && e->getRenderRect(this, m_drawRect)) e->resetChangeRectValue(false);
    VideoImageManager::instance()->setViewSize(e, m_drawRect.size());
}

void CVideoUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_dwRenderID == 0 || !entry()) {
        // Nothing to show (WA_OpaquePaintEvent: the tile must cover its pixels all the same).
        painter.fillRect(rect(), Qt::black);
        return;
    }
    updateDrawRect();
    uint64_t serial = 0;
    const QImage picture = VideoImageManager::instance()->getImage(m_dwUserID, m_nMediaID, serial);
    // Black where the picture does not go: the bars, or all of the tile before the first frame.
    const QRegion bars = picture.isNull() ? QRegion(rect()) : QRegion(rect()).subtracted(m_drawRect);
    for (const QRect& bar : bars) painter.fillRect(bar, Qt::black);
    if (picture.isNull()) return;
    // The store converts a small tile's picture at the rectangle's size; others (more than half
    // the frame, or a tile just resized) are scaled here.
    if (picture.size() == m_drawRect.size())
        painter.drawImage(m_drawRect.topLeft(), picture);
    else
        painter.drawImage(m_drawRect, picture);
    if (serial != m_shownSerial && m_counts) {
        m_shownSerial = serial;
        m_counts->shown.fetch_add(1, std::memory_order_relaxed);
        if (platform::Probe::instance() && m_counts->shownAtMs.size() < VideoFrameCounts::kShownTimesKept)
            m_counts->shownAtMs.push_back(platform::clock().monotonicMs());
    }
}

void CVideoUI::moveEvent(QMoveEvent* event) {
    placeNameLabel();
    QWidget::moveEvent(event);
}

void CVideoUI::resizeEvent(QResizeEvent* event) {
    // The label keeps to the corner when the area's layout gives the tile a new cell.
    placeNameLabel();
    updateDrawRect(true);
    QWidget::resizeEvent(event);
}

void CVideoUI::setVisible(bool visible) {
    // The area hides the tiles off its page: their streams are still decoded, nothing converted.
    VideoImageManager::instance()->setShown(entry(), visible);
    IVideoUi::setVisible(visible);
}

void CVideoUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
