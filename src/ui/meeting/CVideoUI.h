// One tile of the video area: the video of one channel of one participant, the local camera
// included, with the participant's name in a label at its lower right corner. The tile sets up
// a renderer without a window in the engine; the renderer hands every decoded frame to the
// frame store, which converts it at the size the tile shows and has the tile repainted (many
// tiles' new pictures in one wake-up); the tile paints the newest one, fitted into a rectangle
// that keeps the picture's shape. A hidden tile has nothing converted for it.
//
// Threads: created, used and destroyed on the main thread. OnRenderNotify runs on the
// renderer's thread and touches nothing.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

#include "core/container/ConfObject.h"
#include "keystone/baselib/WNotify.h"
#include "ui/meeting/VideoViews.h"
#include "uikit/ITranslator.h"

class IVideoRenderManager;
class VideoImageData;
struct VideoFrameCounts;
struct VideoRender_Counts;

class CVideoUI : public IVideoUi, public CConfObject, public ITranslator {
    Q_OBJECT

public:
    // The label's size, and the widest prefix of a name that is cut (then "..." follows).
    static constexpr int kNameLabelWidth = 72;
    static constexpr int kNameLabelHeight = 24;
    static constexpr int kNameCutWidth = 59;
    // The message id of the renderer's notifications to the tile.
    static constexpr uint32_t kRenderNotifyMsg = 216;

    explicit CVideoUI(QWidget* parent = nullptr);
    // Releases nothing of the engine: the video area calls BaseDestroy first.
    ~CVideoUI() override;

    void setContainer(IConfDataContainer* container) { m_pConfDataContainer = container; }
    void setVisible(bool visible) override;

    // IBaseView, IVideoView.
    WId GetWindowId() override;
    bool BaseCreate(void* parentWindow) override;
    void BaseDestroy() override;
    void ShowView(bool show) override;
    void ViewReserved() override {}
    void PauseRecvVideo(int8_t pause) override;
    uint32_t GetUserID() override { return m_dwUserID; }
    uint8_t GetMediaID() override { return m_nMediaID; }
    void SetUserID(uint32_t userId) override { m_dwUserID = userId; }
    void SetMediaID(uint8_t mediaId) override { m_nMediaID = mediaId; }
    virtual bool OnCommand(uint64_t, int64_t) { return true; }

    // ITranslator: the tile shows no translated text.
    void retranslate() override {}

    // Places the name label over the tile's lower right corner and sizes the renderer.
    void RelayWindow();
    // A local tile without a renderer (a device meeting moved back to this computer) gets one
    // and starts its camera. Always 0.
    int showLocalVideo();
    void SetVideoDisplayMode(int mode);
    void setSortID(int id) { m_nSortID = id; }
    int getSortID() const { return m_nSortID; }
    void setLocal() { m_bLocal = true; }
    bool isLocal() const { return m_bLocal; }
    // Stamps the tile with the next value of the process-wide counter and returns it.
    int setSortEnterID();
    int getSortEnterID() const { return m_nSortEnterID; }
    void hideNameLabel(bool hide);
    // Paints the tile at once.
    void forceRepaint();

    static int OnRenderNotify(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                              uint64_t user);

    // What the video area and the tests read.
    uint32_t renderID() const { return m_dwRenderID; }
    QString userName() const { return m_strUserName; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QRect drawRect() const { return m_drawRect; }
    // Whether each new picture of the tile's channel repaints the tile.
    bool repaintsOnFrames() const;
    // The counts of the tile's channel in the frame store (null without a renderer), and of its
    // render (false when the renderer manager does not count).
    const std::shared_ptr<VideoFrameCounts>& frameCounts() const { return m_counts; }
    bool renderCounts(VideoRender_Counts& counts) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isLocalUser() const;
    // Adds a renderer with the frame callback and becomes its frame-store entry's viewer; false
    // when the renderer manager gives no render.
    bool startRender();
    // The frame store's entry of the tile's channel while the tile has a renderer, or null.
    VideoImageData* entry() const;
    // The label's text for the name: whole, or cut to kNameCutWidth and "...".
    QString labelText() const;
    // Recomputes the drawing rectangle when the frame size changed, and tells the frame store
    // the size to convert at.
    void updateDrawRect(bool always = false);
    void placeNameLabel();

    IVideoRenderManager* m_pRenderManager = nullptr;
    uint32_t m_dwRenderID = 0;
    uint32_t m_dwUserID = 0;
    uint8_t m_nMediaID = 0;
    QString m_strUserName;
    // A child of the video area once set up; the tile deletes it unless the area did.
    QPointer<QLabel> m_nameLabel;
    int m_nSortID = 65535;
    bool m_bLocal = false;
    int m_nSortEnterID = -1;
    QRect m_drawRect;
    WBASE_NOTIFY m_notify{};
    // The frame store's entry this tile added (alive while the tile holds it).
    VideoImageData* m_entry = nullptr;
    std::shared_ptr<VideoFrameCounts> m_counts;
    // The number of the last picture painted.
    uint64_t m_shownSerial = 0;
};
