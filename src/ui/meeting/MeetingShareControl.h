// The meeting window's share control: this computer's own screen share, viewing another
// participant's screen in the share view with its viewer tool bar, the whiteboard view with the
// annotation tool bar, saving the whiteboard as a picture, and showing the shared data on
// another screen. Owned by the window's private part; main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>

#include "interfaces/IVncViewMP.h"
#include "ui/meeting/MeetingTypes.h"

class IMarkToolBar;
class MeetingUI;
class MeetingUIPrivate;
class QLabel;
class QTimer;
class QVBoxLayout;
class QWidget;
class ShareControlToolUi;
struct RoomWndState;

class MeetingShareControl {
public:
    MeetingShareControl(MeetingUI& window, MeetingUIPrivate& d);

    // The construction steps, in the order the window runs them: the share view over the
    // stage, the whiteboard view with the whiteboard's container view, and the notice label.
    void buildShareView();
    void buildWbView();
    void buildTip();

    int getCurShareState() const;
    uint32_t getCurShareHostID() const;
    bool isCurShareWB() const;

    void startVncHost();
    void stopVncHost();
    void startVncView();
    void stopVncView();
    void resizeShareView();
    void resizeWBView();
    // Re-sizes the data views in use after the stage changed.
    void resizeDataViews();
    // The viewer's rectangle becomes (0, 0) and the size of `widget`, while a share is viewed.
    void updateViewerRect(QWidget* widget);
    void setDisplayDataExtraScreen(int screen);
    int getCurDisplayDataExtralScreen() const;
    void setWbMarkToolVisible(bool show);
    void saveVideoLayout();
    void restoreVideoLayout();
    void setShareShowEvent(bool shown);
    void clientSaveWBBtnClicked();
    void resetShareParent();
    void setMarkToolBar(IMarkToolBar* markToolBar);

    // The share and whiteboard notifications.
    void OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState);
    void OnWndState(RoomWndState& state);
    void OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState);
    // No share is viewed and no whiteboard shown any more; the viewer tool bar starts afresh.
    void forgetShare();

    QWidget* getShareView() const;
    QWidget* getShareArea() const;
    ShareControlToolUi* getShareControl() const;
    QWidget* getWbView() const;
    QWidget* getWbUi() const;
    QLabel* getTipLabel() const;
    QString getSavedWbPath() const;
    const VNCViewConfig& getViewConfig() const;
    int getSavedLayoutMode() const;

private:
    // True while an extra-screen video window shows the shared data.
    bool extraScreenShowsData() const;
    // The height of a data view on a stage `stageHeight` high.
    int dataViewHeight(int stageHeight) const;
    // Makes `view` a frameless window covering screen `screen` and shows it.
    void moveToScreen(QWidget* view, int screen);
    // Gives `view` the stage as its parent again, hidden.
    void dockOnStage(QWidget* view);
    // The video area in `mode` (no change without one), re-laid out.
    void setVideoMode(int mode);
    // Remembers the video layout unless it is the data layout, then shows the data layout.
    void enterDataLayout();
    // The annotation tool bar at the middle of the primary screen's width, a fifth down.
    void placeMarkToolBar();
    void showTip(const QString& text, Qt::TextFormat format);

    MeetingUI& window;
    MeetingUIPrivate& d;
    int shareState = 0;
    bool wbShown = false;
    uint32_t shareHostId = 0;
    bool shareShowEvent = false;
    int extraScreen = 65535;
    int savedLayoutMode = 1;

    // The share view: the viewer tool bar above the area the viewer draws in.
    QWidget* shareView = nullptr;
    ShareControlToolUi* shareControl = nullptr;
    QWidget* shareArea = nullptr;
    VNCViewConfig viewConfig{};
    // The whiteboard view with the whiteboard's container view (from the panels' library).
    QWidget* wbView = nullptr;
    QVBoxLayout* wbLayout = nullptr;
    QPointer<QWidget> wbUi;
    IMarkToolBar* markToolBar = nullptr;
    QLabel* tipLabel = nullptr;
    QTimer* tipTimer = nullptr;
    QString savedWbPath;
};
