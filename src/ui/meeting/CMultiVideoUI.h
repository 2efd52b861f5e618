// The video area of a meeting: one widget holding a tile for every video channel on show (the
// local camera included), ordered by role and arranged in one of five arrangements with paging:
// 1 normal (a large tile over a strip of five), 2 tiled, 3 vertical 1 (one tile), 4 vertical 2
// (four cells in a column), 5 normal with data (the shared content above a strip); any other
// value is arranged as normal and paints no background. It starts and stops the reception of
// every remote tile's stream.
//
// Threads: the main thread, except OnMediaData, which the engine calls on the receive thread of
// a stream; it reads only the routes the main thread published (ExtraVideoRoutes).
#pragma once

#include <QPixmap>
#include <QVector>

#include <cstdint>
#include <string>

#include "core/container/ConfObject.h"
#include "interfaces/IMultiAVMP.h"
#include "ui/meeting/MeetingTypes.h"
#include "ui/meeting/VideoViews.h"
#include "uikit/ITranslator.h"

class MeetingSession;
class CVideoUI;
class QGridLayout;
class QLabel;
class QPushButton;
struct RoomUserInfo;

class CMultiVideoUI : public IMultiVideoUi, public CConfObject, public ITranslator, public IMediaDataSink {
    Q_OBJECT

public:
    // Arrangements (m_nLayoutMode).
    enum LayoutMode { Normal = 1, Tiled = 2, Vertical1 = 3, Vertical2 = 4, NormalData = 5 };
    // Sort ids: presenter, host, local user, everyone else.
    static constexpr int kSortPresenter = 1;
    static constexpr int kSortHost = 2;
    static constexpr int kSortLocal = 3;
    static constexpr int kSortNone = 65535;

    explicit CMultiVideoUI(QWidget* parent = nullptr);
    // Releases every tile (reception stopped, renderer and store entry removed).
    ~CMultiVideoUI() override;

    // The meeting's container; set before the first tile is added.
    void setContainer(IConfDataContainer* container) { m_pConfDataContainer = container; }
    IConfDataContainer* container() const { return m_pConfDataContainer; }
    // The manager whose local-video operations the device switch calls; may stay null.
    void setMeetingManager(MeetingSession* manager) { m_pManager = manager; }

    // IMultiVideoUi.
    CVideoUI* FindVideo(uint32_t userId, uint8_t mediaId) override;

    // IMultiVideoView: nothing of it is used by this area.
    WId GetWindowId() override;
    bool IsPollingVideo(int) override { return false; }
    void StartPollVideo(int) override {}
    bool VideoPollSetting(int&, signed char) override { return true; }
    void StopPollVideo(int) override {}
    bool IsShowVideoInfo() override { return false; }
    void ShowAllVideoInfo(signed char) override {}
    void OnSetVideoDispMode(int) override {}
    void OnOSDSettingChanged() override {}
    void OnFirstShowVideo(unsigned, unsigned char) override {}
    void OnDragVideoWnd(unsigned, unsigned char, const tagPOINT&) override {}
    void GetVideoPosList(std::list<RECORD_VIDEOITEMPOS>&) override {}
    void SetVideoPosList(const std::list<RECORD_VIDEOITEMPOS>&) override {}
    void OnContextMenu(const tagPOINT&) override {}
    void HighlightShowUserVideo(unsigned) override {}

    void retranslate() override;
    virtual bool OnInitDialog() { return true; }
    // IMediaDataSink, on a receive thread: the sample goes to the extra-screen tiles of the
    // sending user.
    void OnMediaData(uint8_t mediaType, uint8_t mediaId, uint8_t* data, uint32_t length, uint32_t userId,
                     uint64_t userValue) override;

    // Adds a tile unless the pair has one (true) or its set-up fails (false). No relayout: the
    // caller follows a true result with layoutChange().
    bool AddVideo(uint32_t userId, uint8_t mediaId);
    // Removes the pair's tile if it has one, then relayouts in every case.
    void RemoveVideoAndRelayWindow(uint32_t userId, uint8_t mediaId);
    // Removes every tile of the user; true (and a relayout) when at least one went.
    bool RemoveUserVideosAndRelayWindow(uint32_t userId);
    void RelayWindow();
    void layoutChange();
    // How many relayouts the area has run since it was made.
    int layoutCount() const { return m_nLayoutCount; }
    int getVideoCount() const { return m_vecVideoUi.size(); }
    // Setting does not relayout; callers follow with layoutChange().
    void setCurLayoutMode(int mode) { m_nLayoutMode = mode; }
    int getCurLayoutMode() const { return m_nLayoutMode; }
    void setCurExtraScreenMode(int mode) { m_nExtraScreenMode = mode; }
    int getCurExtraScreenMode() const { return m_nExtraScreenMode; }
    void setCurExtraVideo(QVector<long>) {}
    QVector<long> getCurDisplayUserID() const { return {}; }
    // The meeting moved off a meeting-room device back to this computer, or onto one.
    void videoSwitchFromT5ToLocal();
    void videoSwitchFromLocalToT5();

    // What the windows and the tests read: the tiles in display order, the page, the parts.
    const QVector<CVideoUI*>& videos() const { return m_vecVideoUi; }
    int pageIndex() const { return m_nPageIndex; }
    QGridLayout* gridLayout() const { return m_pGridLayout; }
    QWidget* dataHolder() const { return m_pDataHolder; }
    const QVector<QLabel*>& backgroundLabels() const { return m_vecBgLabel; }
    QPushButton* preButton() const { return m_pPreBtn; }
    QPushButton* nextButton() const { return m_pNextBtn; }
    QPushButton* upButton() const { return m_pUpBtn; }
    QPushButton* downButton() const { return m_pDownBtn; }

signals:
    // A tile was added or released (main thread).
    void videosChanged();

public slots:
    void OnUserDataState(DWORD dwStateUserID, BYTE bDataState);
    void OnUserVideoState(DWORD dwStateUserID, BYTE bState, BYTE bID);
    void OnUserVNCState(DWORD, BYTE) {}
    void OnWndState(RoomWndState&, VideoItemPosList, BOOL) {}
    void onPreBtnClicked();
    void onNextBtnClicked();
    void onUpBtnClicked();
    void onDownBtnClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Placement {
        QWidget* widget;
        int row, column, rowSpan, columnSpan;
    };

    CVideoUI* CreateVideo(uint32_t userId, uint8_t mediaId);
    CVideoUI* FindAndEraseVideo(uint32_t userId, uint8_t mediaId, QVector<CVideoUI*>& list);
    void FreeDlgVideo(CVideoUI* tile);
    void removeDepartedVideos();
    uint32_t localUserId() const;
    uint32_t mixerUserId() const;
    // The user's rank from the record: presenter, host, else `otherwise`.
    static int rankOf(const RoomUserInfo& user, int otherwise);

    void sortVideo();
    void sortNormalVideo();
    void sortNormalDataVideo();
    // Takes every tile, the data holder and the background labels out of the grid, then puts
    // `placed` in and shows it; everything not placed is hidden, tiles with their name labels.
    void place(const QVector<Placement>& placed);
    QVector<Placement> arrangeNormal();
    QVector<Placement> arrangeNormalData();
    QVector<Placement> arrangeTiled();
    QVector<Placement> arrangeVertical1();
    QVector<Placement> arrangeVertical2();
    void resetPagingButtons();
    void resetPreNextBtnPos();
    QPushButton* makePagingButton(const char* image, const char* name, int w, int h);
    // The development probe's view of the tiles: each tile's channel, place on the screen and
    // frame counts, as JSON.
    std::string probeSection() const;

    QVector<CVideoUI*> m_vecVideoUi;
    QGridLayout* m_pGridLayout = nullptr;
    QWidget* m_pDataHolder = nullptr;
    QVector<QLabel*> m_vecBgLabel;
    QPushButton* m_pPreBtn = nullptr;
    QPushButton* m_pNextBtn = nullptr;
    QPushButton* m_pUpBtn = nullptr;
    QPushButton* m_pDownBtn = nullptr;
    QPixmap m_defaultPicture;
    int m_nPageIndex = 1;
    int m_nLayoutMode = Normal;
    int m_nExtraScreenMode = 0;
    int m_nLayoutCount = 0;
    MeetingSession* m_pManager = nullptr;
    int m_probeSection = 0;
};
