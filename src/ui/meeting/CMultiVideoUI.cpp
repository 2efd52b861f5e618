/*
 * Lays out a meeting's video tiles in one grid and pages through those that do not fit. Adding a
 * tile creates its renderer and, for a remote participant, starts the media receive; freeing it
 * undoes both. Role and camera notices change the sort keys of tiles, and a relayout then drops
 * departed participants, sorts, lets the current mode choose cells, fills the grid and sets the
 * paging buttons. The tile list and the page index are shared by all these steps and belong to the
 * main thread, while the media callback works from a route snapshot instead. Adding a tile does
 * not arrange it: it stays hidden until the next relayout.
 */
#include "ui/meeting/CMultiVideoUI.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <sstream>

#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/IVideoRenderManager.h"
#include "platform/Probe.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CVideoUI.h"
#include "ui/meeting/ExtraVideoRoutes.h"
#include "ui/meeting/VideoImageManager.h"

namespace {

// The check exists only in builds with Qt's asserts enabled; elsewhere a call from another thread
// goes unnoticed, so callers must keep to the main thread themselves.
void assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CMultiVideoUI", "main thread only");
}

// The display mode the engine is given for every new tile.
constexpr int kTileDisplayMode = 3;
// Tiles in the strip of the normal arrangements, and cells of vertical 2.
constexpr int kStripTiles = 5;
// Also the number of background labels the constructor makes, so arrangeVertical2 can index a
// label by its cell number.
constexpr int kVerticalCells = 4;
// The strip's row; row 3 stays empty so that the large cell takes three quarters.
constexpr int kStripRow = 4;
const QColor kStripColour(40, 44, 54);

// `image` is a file name prefix: one arg() call fills every %1, so "PreVideo" yields
// PreVideoNormal.png, PreVideoHover.png and PreVideoPush.png.
QString pagingStyle(const char* image) {
    const QString base = QStringLiteral(":/new/prefix1/image/skin/") + QLatin1String(image);
    // The image is the whole button. Without a border and background of its own the style
    // would paint its bevel under it on every repaint, and the buttons repaint with each video
    // frame under them: each bevel, keyed by a palette made afresh per paint, fills the pixmap
    // cache up to its limit.
    return QStringLiteral(
               "QPushButton{border:none;background:transparent;image: url(%1Normal.png);}"
               "QPushButton:hover{image: url(%1Hover.png);}"
               "QPushButton:pressed{image: url(%1Push.png);}QToolTip{color:black; background-color:white;}")
        .arg(base);
}

}  // namespace

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerMeetingResources() {
    Q_INIT_RESOURCE(meeting);
}

CMultiVideoUI::CMultiVideoUI(QWidget* parent) : IMultiVideoUi(parent) {
    // The static initialiser registers the resources once per process, before the first style
    // sheet below names a picture in them.
    static const bool resources = (registerMeetingResources(), true);
    (void)resources;
    setObjectName(QStringLiteral("multiVideoUI"));
    m_pGridLayout = new QGridLayout;
    m_pGridLayout->setContentsMargins(1, 1, 1, 1);
    m_pGridLayout->setSpacing(2);
    setLayout(m_pGridLayout);

    // Made without a parent. The grid gives it one when place() first adds it; until then the
    // destructor has to delete it. The same holds for the labels below.
    m_pDataHolder = new QWidget;
    m_pDataHolder->setObjectName(QStringLiteral("videoDataHolder"));
    for (int i = 0; i < kVerticalCells; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("videoBgLabel%1").arg(i + 1));
        label->setStyleSheet(QStringLiteral("border:none;image: url(:/new/prefix1/image/skin/VideoBG1.bmp)"));
        // The picture must not make its cell larger than the others.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        m_vecBgLabel.append(label);
    }

    m_pPreBtn = makePagingButton("PreVideo", "videoPreBtn", 18, 38);
    m_pNextBtn = makePagingButton("NextVideo", "videoNextBtn", 18, 38);
    m_pUpBtn = makePagingButton("UpVideo", "videoUpBtn", 38, 18);
    m_pDownBtn = makePagingButton("DownVideo", "videoDownBtn", 38, 18);
    connect(m_pPreBtn, &QPushButton::clicked, this, &CMultiVideoUI::onPreBtnClicked);
    connect(m_pNextBtn, &QPushButton::clicked, this, &CMultiVideoUI::onNextBtnClicked);
    connect(m_pUpBtn, &QPushButton::clicked, this, &CMultiVideoUI::onUpBtnClicked);
    connect(m_pDownBtn, &QPushButton::clicked, this, &CMultiVideoUI::onDownBtnClicked);

    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Needs the four buttons to exist, since it sets their tooltips.
    retranslate();
    // The callback captures `this`, so the section must be removed before the area goes; the
    // destructor does that first.
    if (platform::Probe* probe = platform::Probe::instance())
        m_probeSection = probe->addSection("video_areas", [this] { return probeSection(); });
}

// Builds the JSON by hand: one object per tile in list order, with positions in global screen
// coordinates. The render and frame counts are optional keys, left out when the tile has none, so
// a reader must not expect them in every object.
std::string CMultiVideoUI::probeSection() const {
    std::ostringstream out;
    out << "{\"mode\":" << m_nLayoutMode << ",\"tiles\":[";
    bool first = true;
    for (CVideoUI* tile : m_vecVideoUi) {
        const QPoint at = tile->mapToGlobal(QPoint(0, 0));
        const QRect drawn = tile->drawRect();
        // The media id is cast to int because a uint8_t would be streamed as a character.
        out << (first ? "" : ",") << "{\"user\":" << tile->GetUserID()
            << ",\"media\":" << int(tile->GetMediaID()) << ",\"render\":" << tile->renderID()
            << ",\"visible\":" << (tile->isVisible() ? "true" : "false") << ",\"x\":" << at.x()
            << ",\"y\":" << at.y() << ",\"w\":" << tile->width() << ",\"h\":" << tile->height()
            << ",\"draw_w\":" << drawn.width() << ",\"draw_h\":" << drawn.height();
        VideoRender_Counts render{};
        if (tile->renderCounts(render))
            out << ",\"written\":" << render.Written << ",\"decoded\":" << render.Decoded
                << ",\"delivered\":" << render.Delivered;
        if (const std::shared_ptr<VideoFrameCounts>& counts = tile->frameCounts()) {
            out << ",\"stored\":" << counts->stored.load() << ",\"converted\":" << counts->converted.load()
                << ",\"shown\":" << counts->shown.load();
            out << ",\"shown_ms\":[";
            for (size_t i = 0; i < counts->shownAtMs.size(); ++i)
                out << (i ? "," : "") << counts->shownAtMs[i];
            out << "]";
        }
        out << "}";
        first = false;
    }
    out << "]}";
    return out.str();
}

// The button is a child of the area but not in its grid, so it can lie over the tiles;
// resetPreNextBtnPos places it and resetPagingButtons shows it.
QPushButton* CMultiVideoUI::makePagingButton(const char* image, const char* name, int w, int h) {
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(w, h);
    button->setStyleSheet(pagingStyle(image));
    button->hide();
    return button;
}

// Frees whatever Qt's parent ownership does not cover and ends the remote receives. Signals are
// blocked first because FreeDlgVideo emits videosChanged for each tile, which listeners should not
// get from a half-destroyed area. FreeDlgVideo also takes the tile out of the list, which is what
// ends the loop.
CMultiVideoUI::~CMultiVideoUI() {
    if (m_probeSection) platform::Probe::instance()->removeSection(m_probeSection);
    blockSignals(true);
    if (!m_pDataHolder->parent()) delete m_pDataHolder;
    while (!m_vecVideoUi.isEmpty()) FreeDlgVideo(m_vecVideoUi.first());
    for (QLabel* label : m_vecBgLabel)
        if (!label->parent()) delete label;
}

// The explicit QObject::tr looks the texts up in the "QObject" translation context, not in one
// named after this class.
void CMultiVideoUI::retranslate() {
    setWindowTitle(QObject::tr("视频窗体"));
    m_pPreBtn->setToolTip(QObject::tr("上一个"));
    m_pNextBtn->setToolTip(QObject::tr("下一个"));
    m_pUpBtn->setToolTip(QObject::tr("上一个"));
    m_pDownBtn->setToolTip(QObject::tr("下一个"));
}

void CMultiVideoUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Gives the id of the nearest native ancestor unless the area is native itself; it can be 0 while
// the widget has not been created yet.
WId CMultiVideoUI::GetWindowId() {
    // Nothing draws into a native window of the area, so none is made for it.
    return effectiveWinId();
}

// A tile is identified by user and media id together, as one participant may have several cameras.
CVideoUI* CMultiVideoUI::FindVideo(uint32_t userId, uint8_t mediaId) {
    for (CVideoUI* tile : m_vecVideoUi)
        if (tile->GetUserID() == userId && tile->GetMediaID() == mediaId) return tile;
    return nullptr;
}

// Gives 0 when there is no container or user manager.
uint32_t CMultiVideoUI::localUserId() const {
    IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr;
    return users ? users->GetLocalUserID() : 0;
}

// 0 stands for "no mixer known"; removeDepartedVideos tests for it before comparing ids.
uint32_t CMultiVideoUI::mixerUserId() const {
    uint32_t mixer = 0;
    IMultiAVMP* media = m_pConfDataContainer ? m_pConfDataContainer->GetMultiAVMP() : nullptr;
    if (media) media->GetMixerUserID(mixer);
    return mixer;
}

// --- tiles ------------------------------------------------------------------------------------

bool CMultiVideoUI::AddVideo(uint32_t userId, uint8_t mediaId) {
    assertMainThread();
    // A second request for the same camera succeeds without starting another receive or emitting
    // the signal.
    if (FindVideo(userId, mediaId)) return true;
    CVideoUI* tile = CreateVideo(userId, mediaId);
    if (!tile) return false;
    m_vecVideoUi.append(tile);
    emit videosChanged();
    return true;
}

// Returns a tile that is not yet in the list, or null with everything undone, so AddVideo has
// nothing to clean up after a failure.
CVideoUI* CMultiVideoUI::CreateVideo(uint32_t userId, uint8_t mediaId) {
    auto* tile = new CVideoUI(this);
    // Shown once an arrangement places it.
    tile->hide();
    tile->setContainer(m_pConfDataContainer);
    tile->SetUserID(userId);
    tile->SetMediaID(mediaId);
    if (!tile->BaseCreate(reinterpret_cast<void*>(GetWindowId()))) {
        tile->BaseDestroy();
        delete tile;
        return nullptr;
    }
    tile->SetVideoDisplayMode(kTileDisplayMode);
    IMultiAVMP* media = m_pConfDataContainer ? m_pConfDataContainer->GetMultiAVMP() : nullptr;
    // The local camera is not received from the server, so its tile gets neither a receive nor a
    // data sink. For the others the receive needs the tile's render id, hence BaseCreate comes
    // first.
    if (media && userId != localUserId()) {
        const HRESULT started =
            media->StartRecvMedia(userId, MULTIAV_MEDIATYPE_VIDEO, mediaId, tile->renderID());
        if (FAILED(started)) {
            // The stream's receiver (if one exists) belongs to someone else: its data sink is
            // left alone, or it would point at this area after the area is gone.
            qDebug() << "CMultiVideoUI::CreateVideo StartRecvMedia failed" << userId << int(mediaId)
                     << started;
            tile->BaseDestroy();
            delete tile;
            return nullptr;
        }
        // Reached only after a successful start; from here the stream's data comes to OnMediaData
        // of this area.
        media->SetDataSink(userId, 0, MULTIAV_MEDIATYPE_VIDEO, mediaId, this);
    }
    return tile;
}

// Takes the tile out of the grid and the list but does not delete it: the caller owns it and must
// pass it to FreeDlgVideo.
CVideoUI* CMultiVideoUI::FindAndEraseVideo(uint32_t userId, uint8_t mediaId, QVector<CVideoUI*>& list) {
    for (int i = 0; i < list.size(); ++i) {
        CVideoUI* tile = list[i];
        if (tile->GetUserID() != userId || tile->GetMediaID() != mediaId) continue;
        m_pGridLayout->removeWidget(tile);
        list.remove(i);
        return tile;
    }
    return nullptr;
}

// Accepts null and a tile already taken out of the list. The receive is stopped before the
// renderer is destroyed, so that the stream does not outlive its target. The signal comes last,
// when listeners already see the list without the tile. It does not relayout; callers do that.
void CMultiVideoUI::FreeDlgVideo(CVideoUI* tile) {
    if (!tile) return;
    m_vecVideoUi.removeAll(tile);
    m_pGridLayout->removeWidget(tile);
    const uint32_t userId = tile->GetUserID();
    const uint8_t mediaId = tile->GetMediaID();
    tile->ShowView(false);
    if (m_pConfDataContainer && userId != localUserId()) m_pConfDataContainer->StopRecvVideo(userId, mediaId);
    tile->BaseDestroy();
    delete tile;
    emit videosChanged();
}

void CMultiVideoUI::RemoveVideoAndRelayWindow(uint32_t userId, uint8_t mediaId) {
    assertMainThread();
    if (CVideoUI* tile = FindAndEraseVideo(userId, mediaId, m_vecVideoUi)) {
        FreeDlgVideo(tile);
        const int n = m_vecVideoUi.size();
        // Returns to the first page once everything fits on it: in Normal one large tile plus five
        // in the strip, so 6 or fewer; in NormalData the five of the strip. The other modes are
        // left to their arrangements. The relayout below runs even when no tile was found.
        if ((m_nLayoutMode == Normal && n < kStripTiles + 2) ||
            (m_nLayoutMode == NormalData && n < kStripTiles + 1))
            m_nPageIndex = 1;
    }
    layoutChange();
}

bool CMultiVideoUI::RemoveUserVideosAndRelayWindow(uint32_t userId) {
    assertMainThread();
    bool removed = false;
    // The index stays put after a removal, because FreeDlgVideo shortens the list and the next
    // tile slides into the same slot. All of the user's cameras go before the single relayout.
    for (int i = 0; i < m_vecVideoUi.size();) {
        CVideoUI* tile = m_vecVideoUi[i];
        if (tile->GetUserID() != userId) {
            ++i;
            continue;
        }
        m_pGridLayout->removeWidget(tile);
        FreeDlgVideo(tile);
        removed = true;
    }
    if (removed) layoutChange();
    return removed;
}

// Called by layoutChange, so it must not start a relayout itself. Without a user manager nobody
// can be judged absent, and all tiles stay.
void CMultiVideoUI::removeDepartedVideos() {
    IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr;
    if (!users) return;
    // The server's mixed stream has no participant record, as the tile's set-up allows.
    const uint32_t mixer = mixerUserId();
    for (int i = 0; i < m_vecVideoUi.size();) {
        CVideoUI* tile = m_vecVideoUi[i];
        RoomUserInfo user;
        const uint32_t userId = tile->GetUserID();
        // A failed GetUser means the participant has no record any more. The mixer test needs its
        // non-zero guard, or an unknown mixer would keep a tile whose user id is 0.
        if ((mixer != 0 && userId == mixer) || users->GetUser(userId, user)) {
            ++i;
            continue;
        }
        m_pGridLayout->removeWidget(tile);
        m_vecVideoUi.remove(i);
        FreeDlgVideo(tile);
    }
}

// --- roles ------------------------------------------------------------------------------------

int CMultiVideoUI::rankOf(const RoomUserInfo& user, int otherwise) {
    // Presenting outranks hosting: a host who presents gets the presenter's rank.
    if (user.DataState == 2) return kSortPresenter;
    if (user.Right == 3) return kSortHost;
    return otherwise;
}

// Re-ranks the user's first tile in list order and relays out; a user without a tile changes
// nothing. The presenter test uses the state carried by the notice, while the host test reads the
// user's record.
void CMultiVideoUI::OnUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    assertMainThread();
    CVideoUI* tile = nullptr;
    for (CVideoUI* t : m_vecVideoUi)
        if (t->GetUserID() == dwStateUserID) {
            tile = t;
            break;
        }
    if (!tile) return;
    RoomUserInfo user;
    if (IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr)
        users->GetUser(dwStateUserID, user);
    int sort = kSortNone;
    if (bDataState == 2)
        sort = kSortPresenter;
    else if (user.Right == 3)
        sort = kSortHost;
    else if (dwStateUserID == localUserId())
        sort = kSortLocal;
    tile->setSortID(sort);
    layoutChange();
}

void CMultiVideoUI::OnUserVideoState(DWORD dwStateUserID, BYTE, BYTE bID) {
    assertMainThread();
    CVideoUI* tile = FindVideo(dwStateUserID, bID);
    if (!tile) {
        // With no such tile, only the page index is pulled back to the last full strip. With 8
        // tiles and index 5, 8 - 5 = 3 is at most 4, so the index becomes 8 - 5 = 3, and the strip
        // would hold tiles 3 to 7. Nothing is relaid out here.
        const int n = m_vecVideoUi.size();
        if (m_nPageIndex != 1 && n - m_nPageIndex <= kStripTiles - 1)
            m_nPageIndex = std::max(n - kStripTiles, 1);
        return;
    }
    RoomUserInfo user;
    if (IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr)
        users->GetUser(dwStateUserID, user);
    // The rank, the local mark and the enter key must be set before layoutChange, which sorts by
    // the keys and looks for the local tile by its mark.
    tile->setSortID(rankOf(user, kSortNone));
    if (dwStateUserID == localUserId()) tile->setLocal();
    tile->setSortEnterID();
    layoutChange();
}

// --- media ------------------------------------------------------------------------------------

void CMultiVideoUI::OnMediaData(uint8_t, uint8_t, uint8_t* data, uint32_t length, uint32_t userId, uint64_t) {
    // Runs on the media receive threads, so it touches no widget and no member of the area. The
    // shared pointer keeps this route list alive during the loop even if a new one is published
    // meanwhile. A user with several routes gets the data written to each.
    const std::shared_ptr<const ExtraVideoRoutes::List> routes = ExtraVideoRoutes::instance().snapshot();
    for (const ExtraVideoRoute& route : *routes)
        if (route.userId == userId) route.renders->Write(route.renderId, data, length);
}

// --- device switches --------------------------------------------------------------------------

void CMultiVideoUI::videoSwitchFromT5ToLocal() {
    assertMainThread();
    const uint32_t local = localUserId();
    for (CVideoUI* tile : m_vecVideoUi) {
        if (tile->GetUserID() != local) continue;
        // Render id 0 marks a local tile without a renderer of its own; one that has a renderer
        // needs no relayout.
        if (tile->renderID() == 0) {
            tile->showLocalVideo();
            layoutChange();
        }
        // Leaving the loop here is required: layoutChange may have removed or reordered tiles,
        // which invalidates the loop's iterators.
        break;
    }
    VideoImageManager::instance()->reSetAllChangeRect();
    for (CVideoUI* tile : m_vecVideoUi)
        if (!tile->isHidden()) tile->forceRepaint();
}

void CMultiVideoUI::videoSwitchFromLocalToT5() {
    assertMainThread();
    const uint32_t local = localUserId();
    for (CVideoUI* tile : m_vecVideoUi) {
        if (tile->GetUserID() != local) continue;
        // Copied first, because the manager's removal takes this camera's tile out of the area.
        // The return below is needed for the same reason: the list has changed under the loop.
        const uint8_t mediaId = tile->GetMediaID();
        if (m_pManager) {
            m_pManager->RemoveLocalVideo(mediaId);
            m_pManager->AddLocalVideo(mediaId);
        }
        return;
    }
}

// --- relayout ---------------------------------------------------------------------------------

void CMultiVideoUI::RelayWindow() {
    layoutChange();
}

// The order matters. Departed tiles go first so that the arrangements count only what remains;
// sorting precedes arranging because cells are given by list position; the buttons come last
// because an arrangement may lower the page index.
void CMultiVideoUI::layoutChange() {
    assertMainThread();
    ++m_nLayoutCount;
    removeDepartedVideos();
    update();
    sortVideo();
    QVector<Placement> placed;
    switch (m_nLayoutMode) {
        case Tiled:
            placed = arrangeTiled();
            break;
        case Vertical1:
            placed = arrangeVertical1();
            break;
        case Vertical2:
            placed = arrangeVertical2();
            break;
        case NormalData:
            placed = arrangeNormalData();
            break;
        default:
            placed = arrangeNormal();
            break;
    }
    place(placed);
    for (CVideoUI* tile : m_vecVideoUi)
        if (!tile->isHidden()) tile->update();
    for (CVideoUI* tile : m_vecVideoUi)
        if (!tile->isHidden()) tile->RelayWindow();
    resetPagingButtons();
}

// The second sort is by rank and, being stable, keeps the enter order among equals. Tiles with
// (rank, enter) A(2,1), B(1,5), C(1,3) become A, C, B and then C, B, A.
void CMultiVideoUI::sortVideo() {
    std::stable_sort(m_vecVideoUi.begin(), m_vecVideoUi.end(),
                     [](CVideoUI* a, CVideoUI* b) { return a->getSortEnterID() < b->getSortEnterID(); });
    std::stable_sort(m_vecVideoUi.begin(), m_vecVideoUi.end(),
                     [](CVideoUI* a, CVideoUI* b) { return a->getSortID() < b->getSortID(); });
}

// The first local tile moves to `position`.
static void moveLocal(QVector<CVideoUI*>& tiles, int position) {
    // `position` must be valid in the list after the removal, that is, at most its old size minus
    // one. Without a local tile the list stays as it is.
    for (int i = 0; i < tiles.size(); ++i) {
        if (!tiles[i]->isLocal()) continue;
        CVideoUI* local = tiles[i];
        tiles.remove(i);
        tiles.insert(position, local);
        return;
    }
}

void CMultiVideoUI::sortNormalVideo() {
    // Position 0 is the large cell, so the local tile goes to the head of the strip and leaves the
    // large cell to someone else: local, A, B becomes A, local, B. A lone tile has no position 1
    // to move to.
    if (m_vecVideoUi.size() >= 2) moveLocal(m_vecVideoUi, 1);
}

void CMultiVideoUI::sortNormalDataVideo() {
    if (!m_vecVideoUi.isEmpty()) moveLocal(m_vecVideoUi, 0);
}

// Rebuilds the grid from the chosen cells. What is not in `placed` is hidden but remains a child
// of the area, so it can be placed again later.
void CMultiVideoUI::place(const QVector<Placement>& placed) {
    // Widgets that stay on show are not hidden and shown again: the result is the same as
    // clearing everything first, without the events.
    for (CVideoUI* tile : m_vecVideoUi) m_pGridLayout->removeWidget(tile);
    m_pGridLayout->removeWidget(m_pDataHolder);
    for (QLabel* label : m_vecBgLabel) m_pGridLayout->removeWidget(label);
    QSet<QWidget*> shown;
    for (const Placement& p : placed) {
        // Adding also makes the area the widget's parent, which hands the data holder and the
        // labels over to Qt's ownership.
        m_pGridLayout->addWidget(p.widget, p.row, p.column, p.rowSpan, p.columnSpan);
        shown.insert(p.widget);
    }
    for (CVideoUI* tile : m_vecVideoUi)
        if (!shown.contains(tile)) {
            tile->hide();
            tile->hideNameLabel(true);
        }
    if (!shown.contains(m_pDataHolder)) m_pDataHolder->hide();
    for (QLabel* label : m_vecBgLabel)
        if (!shown.contains(label)) label->hide();
    for (const Placement& p : placed) p.widget->show();
    // The tiles' name labels and renderers follow the cells just given.
    m_pGridLayout->activate();
}

// Tile 0 takes the large cell, and the page index is the list index of the first strip tile, at
// least 1. The loop lowers it until the strip is full or the index is 1: 8 tiles with index 5 end
// at 3, showing tiles 3 to 7.
QVector<CMultiVideoUI::Placement> CMultiVideoUI::arrangeNormal() {
    const int n = m_vecVideoUi.size();
    if (n == 0) return {};
    if (n == 1) return {{m_vecVideoUi[0], 0, 0, 1, 1}};
    while (m_nPageIndex != 1 && n - m_nPageIndex <= kStripTiles - 1) --m_nPageIndex;
    sortNormalVideo();
    QVector<Placement> placed{{m_vecVideoUi[0], 0, 0, 3, 10}};
    // Each strip tile spans two of ten columns, so starting at column 5 - k centres the strip.
    // With 3 tiles k is 2, and they start at columns 3 and 5.
    const int k = n - m_nPageIndex > kStripTiles - 1 ? kStripTiles : n - 1;
    for (int j = 0; j < k; ++j)
        placed.append({m_vecVideoUi[m_nPageIndex + j], kStripRow, (kStripTiles - k) + 2 * j, 1, 2});
    return placed;
}

// The data holder takes the large cell, so every tile belongs to the strip, and the page index
// counts from 1: the strip starts at list index page - 1. With 7 tiles and index 4, only 4 would
// remain, so the index drops to 3 and tiles 2 to 6 are shown. Without tiles the data holder is
// hidden too.
QVector<CMultiVideoUI::Placement> CMultiVideoUI::arrangeNormalData() {
    sortNormalDataVideo();
    const int n = m_vecVideoUi.size();
    if (n == 0) return {};
    QVector<Placement> placed{{m_pDataHolder, 0, 0, 3, 10}};
    while (m_nPageIndex > 1 && n - (m_nPageIndex - 1) < kStripTiles) --m_nPageIndex;
    const int m = std::min(n, kStripTiles);
    for (int j = 0; j < m; ++j)
        placed.append({m_vecVideoUi[m_nPageIndex - 1 + j], kStripRow, (kStripTiles - m) + 2 * j, 1, 2});
    return placed;
}

// Shows all tiles in a near-square grid and ignores the page index. The loop finds the smallest b
// for which neither b nor b + 1 columns need more full rows than columns, or stops at n.
QVector<CMultiVideoUI::Placement> CMultiVideoUI::arrangeTiled() {
    const int n = m_vecVideoUi.size();
    if (n == 0) return {};
    int b = 1;
    for (;;) {
        if (n / b <= b && n / (b + 1) <= b + 1) break;
        ++b;
        if (b >= n) break;
    }
    const int q = n / b;
    const int r = n % b;
    int cols = b;
    int rows = q;
    // Left-over tiles widen a square grid but lengthen any other. 5 tiles give b = 2, q = 2, r = 1
    // and so 3 columns by 2 rows; 7 give b = 3, q = 2, r = 1 and so 3 by 3.
    if (r > 0 && q == b) {
        cols = b + 1;
        rows = q;
    } else if (r > 0) {
        cols = b;
        rows = q + 1;
    }
    sortNormalDataVideo();
    QVector<Placement> placed;
    const int full = n / cols;
    for (int i = 0; i < full; ++i)
        for (int k = 0; k < cols; ++k) placed.append({m_vecVideoUi[i * cols + k], i, 2 * k, 1, 2});
    // Tiles span two grid columns so that a short last row can be shifted by half a tile and
    // centred. For 5 tiles the last row has 2, starting at columns 1 and 3 of 6.
    const int rest = n - full * cols;
    for (int k = 0; k < rest; ++k)
        placed.append({m_vecVideoUi[full * cols + k], rows - 1, cols - rest + 2 * k, 1, 2});
    return placed;
}

// Shows the first tile of the sort order; the local one gets no special place here.
QVector<CMultiVideoUI::Placement> CMultiVideoUI::arrangeVertical1() {
    if (m_vecVideoUi.isEmpty()) return {{m_vecBgLabel[0], 0, 0, 1, 1}};
    return {{m_vecVideoUi[0], 0, 0, 1, 1}};
}

// The page index counts from 1. With 6 tiles and index 4 only 3 would remain, so it drops to 3 and
// tiles 2 to 5 are shown. Below four tiles the index ends at 1, which keeps the tile lookup in
// range, and labels fill the lower cells.
QVector<CMultiVideoUI::Placement> CMultiVideoUI::arrangeVertical2() {
    const int n = m_vecVideoUi.size();
    while (m_nPageIndex > 1 && n - (m_nPageIndex - 1) < kVerticalCells) --m_nPageIndex;
    QVector<Placement> placed;
    for (int i = 0; i < kVerticalCells; ++i) {
        if (i < n)
            placed.append({m_vecVideoUi[m_nPageIndex - 1 + i], i, 0, 1, 1});
        else
            placed.append({m_vecBgLabel[i], i, 0, 1, 1});
    }
    return placed;
}

// --- paging -----------------------------------------------------------------------------------

void CMultiVideoUI::resetPagingButtons() {
    // Buttons appear only when a mode has more tiles than one page holds. In Normal with 7 tiles,
    // index 1 shows "next" (1 + 5 < 7) and index 2 shows only "previous". The other two modes
    // subtract one more because their index counts from 1: NormalData with 6 tiles ends at index
    // 2, as 2 + 4 is not below 6.
    const int n = m_vecVideoUi.size();
    bool pre = false;
    bool next = false;
    bool up = false;
    bool down = false;
    if (m_nLayoutMode == Normal && n >= kStripTiles + 2) {
        pre = m_nPageIndex >= 2;
        next = m_nPageIndex + kStripTiles < n;
    } else if (m_nLayoutMode == NormalData && n >= kStripTiles + 1) {
        pre = m_nPageIndex >= 2;
        next = m_nPageIndex + kStripTiles - 1 < n;
    } else if (m_nLayoutMode == Vertical2 && n >= kVerticalCells + 1) {
        up = m_nPageIndex >= 2;
        down = m_nPageIndex + kVerticalCells - 1 < n;
    }
    const std::pair<QPushButton*, bool> buttons[] = {
        {m_pPreBtn, pre}, {m_pNextBtn, next}, {m_pUpBtn, up}, {m_pDownBtn, down}};
    for (const auto& [button, visible] : buttons) {
        // A shown button lies above the tiles.
        if (visible) button->raise();
        button->setVisible(visible);
    }
}

// A click moves the strip by one tile, not by a whole page. The mode and count are tested again
// here, so a click that no longer fits them does nothing.
void CMultiVideoUI::onPreBtnClicked() {
    const int n = m_vecVideoUi.size();
    if (!((m_nLayoutMode == Normal && n >= kStripTiles + 2) ||
          (m_nLayoutMode == NormalData && n >= kStripTiles + 1)))
        return;
    if (m_nPageIndex > 1) {
        --m_nPageIndex;
        layoutChange();
    } else {
        m_nPageIndex = 1;
    }
}

// `shown` is the distance from the last allowed index to the tile count. 9 tiles in Normal allow
// an index up to 9 - 5 = 4; 6 in NormalData allow up to 6 - 4 = 2. At the end the index is only
// pinned, without a relayout.
void CMultiVideoUI::onNextBtnClicked() {
    const int n = m_vecVideoUi.size();
    int shown = 0;
    if (m_nLayoutMode == Normal && n >= kStripTiles + 2)
        shown = kStripTiles;
    else if (m_nLayoutMode == NormalData && n >= kStripTiles + 1)
        shown = kStripTiles - 1;
    else
        return;
    if (m_nPageIndex + shown < n) {
        ++m_nPageIndex;
        layoutChange();
    } else {
        m_nPageIndex = n - shown;
    }
}

void CMultiVideoUI::onUpBtnClicked() {
    const int n = m_vecVideoUi.size();
    if (!(m_nLayoutMode == Vertical2 && n >= kVerticalCells + 1)) return;
    if (m_nPageIndex > 1) {
        --m_nPageIndex;
        layoutChange();
    } else {
        m_nPageIndex = 1;
    }
}

void CMultiVideoUI::onDownBtnClicked() {
    const int n = m_vecVideoUi.size();
    if (!(m_nLayoutMode == Vertical2 && n >= kVerticalCells + 1)) return;
    if (m_nPageIndex + kVerticalCells - 1 < n) {
        ++m_nPageIndex;
        layoutChange();
    } else {
        // The last index whose four cells are all filled: 5 tiles give 5 - 3 = 2, which shows list
        // indexes 1 to 4.
        m_nPageIndex = n - (kVerticalCells - 1);
    }
}

// Centres the side buttons on the strip, the lowest quarter of the area, whose middle lies at
// 0.875 of the height: at a height of 800 a 38 pixel button starts at 600 + 100 - 19 = 681. One
// button of each pair is measured for both, as they are made in equal sizes.
void CMultiVideoUI::resetPreNextBtnPos() {
    const double W = width();
    const double H = height();
    const int stripY = int(0.75 * H + 0.125 * H - 0.5 * m_pPreBtn->height());
    m_pPreBtn->move(0, stripY);
    m_pNextBtn->move(int(W - m_pPreBtn->width()), stripY);
    const int bottomY = int(H - m_pUpBtn->height());
    m_pUpBtn->move(int(0.2 * W - 0.5 * m_pUpBtn->width()), bottomY);
    m_pDownBtn->move(int(0.5 * W - 0.5 * m_pUpBtn->width()), bottomY);
}

void CMultiVideoUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The buttons are outside the grid, so no layout moves them when the size changes.
    resetPreNextBtnPos();
}

// --- background -------------------------------------------------------------------------------

void CMultiVideoUI::paintEvent(QPaintEvent*) {
    const int n = m_vecVideoUi.size();
    const int W = width();
    const int H = height();
    QPainter painter(this);
    // The picture is loaded at the first paint that needs it and then kept; it is stretched over
    // the whole area.
    const auto defaultPicture = [&] {
        if (m_defaultPicture.isNull())
            m_defaultPicture = QPixmap(QStringLiteral(":/new/prefix1/image/skin/VideoDefault.png"));
        painter.drawPixmap(rect(), m_defaultPicture);
    };
    switch (m_nLayoutMode) {
        case Normal:
        case NormalData:
            if (n == 0) {
                defaultPicture();
            } else if (n == 1 && m_nLayoutMode == Normal) {
                painter.fillRect(rect(), Qt::black);
            } else {
                // The same three-quarter split as the grid's rows: black behind the large cell,
                // the strip colour below. At a height of 800 the strip starts at 600.
                const int line = int(0.75 * H);
                painter.fillRect(QRect(0, 0, W, line), Qt::black);
                painter.fillRect(QRect(0, line, W, int(0.25 * H)), kStripColour);
            }
            break;
        case Tiled:
            if (n == 0)
                defaultPicture();
            else
                painter.fillRect(rect(), kStripColour);
            break;
        case Vertical1:
        case Vertical2:
            painter.fillRect(rect(), kStripColour);
            break;
        default:
            break;
    }
}
